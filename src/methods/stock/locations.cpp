#include "locations.h"

namespace quorvi::methods::stock {

using module::ParamType;

void register_locations(module::Module& m) {
    m.query("GetBuscaLocal", {{"sCampo", ParamType::String}, {"sTesto", ParamType::String}},
            [](module::QueryBuilder& q, const transport::Arguments& a) {
                q.sql("SELECT * FROM cadloc WHERE CODLOC > 0");
                if (!a.text("sTesto").empty())
                    q.sql("AND DSCLOC LIKE :sTesto", "sTesto",
                          module::containing(a.text("sTesto")));
                // A code selects that location only: "1" must not also find 10 and 21.
                if (!a.text("sCampo").empty())
                    q.sql("AND CAST(CODLOC AS CHAR) = :sCampo", "sCampo", a.text("sCampo"));
                q.sql("ORDER BY DSCLOC");
            });

    m.method("UltimoLocal", {}, module::ResultType::Integer,
             [](module::Call& c) -> transport::Result {
                 const db::Value v = c.db().scalar("SELECT COALESCE(MAX(CODLOC), 0) FROM CADLOC");
                 return static_cast<std::int32_t>(*v.get_if<std::int64_t>());
             });
}

}  // namespace quorvi::methods::stock
