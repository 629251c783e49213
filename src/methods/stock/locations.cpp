/*
 * Registers a search of the stock locations by description or code, and a lookup of the highest
 * location code.
 */
#include "methods/stock/locations.h"

namespace quorvi::methods::stock {

using namespace module::notation;

void register_locations(module::Module& m) {
    m.query("GetBuscaLocal", {{"sCampo", ParamType::String}, {"sTesto", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                // This condition is always present, so the optional ones can each start with AND.
                // With both arguments empty, all locations with a positive code are returned.
                q.sql("SELECT * FROM cadloc WHERE CODLOC > 0");
                if (!a.text("sTesto").empty())
                    q.sql("AND DSCLOC LIKE :sTesto", "sTesto",
                          module::containing(a.text("sTesto")));
                // A code selects that location only: "1" must not also find 10 and 21.
                if (!a.text("sCampo").empty())
                    q.sql("AND CAST(CODLOC AS CHAR) = :sCampo", "sCampo", a.text("sCampo"));
                q.sql("ORDER BY DSCLOC");
            });

    m.scalar("UltimoLocal", {}, ResultType::Integer, "SELECT MAX(CODLOC) FROM CADLOC");
}

}  // namespace quorvi::methods::stock
