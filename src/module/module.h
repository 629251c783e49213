#pragma once

// Where methods are declared.
//
// A method is a declaration in the shape of its pattern, in the domain file that owns it:
//
//   m.batch("GetInsDelSecao", {.table = "secao",
//                              .key = {"CODSEC"},
//                              .columns = {{"CODSEC", Int}, {"NMESEC", Text},
//                                          {"PERCVD", Float}, {"PERCES", Float}}});
//
// - Columns are written {"NAME", Type}, with one of the short binding types below; a column
//   received under another name adds received_as("NAME"), and a value the server writes adds
//   a ServerValue (constant("S"), server_date, server_date_time, server_time, ...).
// - Parameters are written {"name", ParamType::X} in the order of the published signature, and
//   are bound into SQL by the same name (:name); `Call::params()` gives them all.
// - Patterns: `query`/`queries` (read methods answering dataset lists), `scalar` (one value
//   read), `batch` (the operation codes of Tipo over one table, see BatchSpec), `row_recording`
//   (rows stored once each with their effects, see RowRecordingSpec). A variant of a pattern is
//   an option of its declaration, not a loop written again.
// - `recording` and `method` are for logic of a method's own: SQL as named constants at the top
//   of the file, rows read by column name (RowValues), never by position. A method that still
//   switches on Tipo by hand says in one line why.
// - What a call does to the database (MethodKind) comes from the pattern: query, queries and
//   scalar read, batch, row_recording and recording write; `method` states it.
// - Declaration files say `using namespace module::notation;` and spell nothing of transport.

#include <functional>
#include <string>
#include <vector>

#include "module/batch_engine.h"
#include "module/binding_variants.h"
#include "module/call.h"
#include "module/named_lock.h"
#include "module/query_result.h"
#include "module/received_rows.h"
#include "module/row_recording.h"
#include "module/services.h"
#include "transport/registry.h"

namespace quorvi::module {

using transport::Arguments;
using transport::Currency;
using transport::MethodKind;
using transport::NoResult;
using transport::NullResult;
using transport::Param;
using transport::ParamType;
using transport::Result;
using transport::ResultType;

// The short names of declarations.
namespace notation {
inline constexpr db::BindingType Text = db::BindingType::Text;
inline constexpr db::BindingType Int = db::BindingType::Integer;  // 32-bit
inline constexpr db::BindingType Int64 = db::BindingType::Int64;
inline constexpr db::BindingType Float = db::BindingType::Float;
inline constexpr db::BindingType Extended = db::BindingType::Extended;
inline constexpr db::BindingType Money = db::BindingType::Currency;  // four decimals, exact
inline constexpr db::BindingType Date = db::BindingType::Date;
inline constexpr db::BindingType DateTime = db::BindingType::DateTime;
inline constexpr db::BindingType Time = db::BindingType::Time;
inline constexpr db::BindingType Blob = db::BindingType::Blob;
inline constexpr db::BindingType Bytes = db::BindingType::Bytes;  // Windows-1252 text as bytes
inline constexpr db::BindingType Variant = db::BindingType::Variant;

using module::Arguments;
using module::BatchResult;
using module::Bindings;
using module::Call;
using module::constant;
using module::containing;
using module::MethodKind;
using module::NullResult;
using module::Param;
using module::ParamType;
using module::Query;
using module::QueryBuilder;
using module::received_as;
using module::Result;
using module::ResultType;
using module::server_date;
using module::server_date_time;
using module::server_time;
using module::server_time_text;
using module::starting_with;
using module::trimmed;
using module::variant_of;
}  // namespace notation

class Module {
  public:
    Module(transport::Registry& registry, Services& services)
        : registry_(registry), services_(services) {}

    // A read method of one dataset, named "Q" unless the builder names it.
    using QueryFn = std::function<void(QueryBuilder&, const Arguments&)>;
    void query(std::string name, std::vector<Param> params, QueryFn fn);

    // A read method of several datasets, or of queries that need the connection to build;
    // `kind` for one whose statements are not all its own to know.
    using QueriesFn = std::function<std::vector<Query>(Call&)>;
    void queries(std::string name, std::vector<Param> params, QueriesFn fn,
                 MethodKind kind = MethodKind::Read);

    // A read of one value by `sql`, the arguments bound by their names. Boolean answers whether
    // a row is found; Integer, Int64 and Double the first column of the first row, 0 when there
    // is none or it is null.
    void scalar(std::string name, std::vector<Param> params, ResultType result, std::string sql);

    // A batch-write member: parameters `Tipo` and the list, preceded by `leading`.
    void batch(std::string name, BatchSpec decl, std::vector<Param> leading = {});

    // Rows recorded once each; answered as the batch members answer.
    void row_recording(std::string name, RowRecordingSpec decl);

    // A write of its own making answered as the batch members answer: "Registro Atualizado"
    // when `fn` returns, the failure's message as the result text when it throws.
    using RecordingFn = std::function<void(Call&)>;
    void recording(std::string name, std::vector<Param> params, RecordingFn fn);

    // Anything else: a function over the call, with what it does to the database.
    using MethodFn = std::function<Result(Call&)>;
    void method(std::string name, MethodKind kind, std::vector<Param> params, ResultType result,
                MethodFn fn);

    Services& services() { return services_; }
    // For methods that need no database and no dataset lists (they also serve without one).
    transport::Registry& registry() { return registry_; }

  private:
    transport::Registry& registry_;
    Services& services_;
};

// The answer of a read method: its queries, run when the answer is encoded.
Result dataset_list(Call& call, std::vector<Query> queries);

}  // namespace quorvi::module
