#pragma once

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "call.h"
#include "dataset/dataset.h"
#include "db/binding.h"

namespace quorvi::module {

// A value the server writes itself instead of taking it from the received row.
using ServerValue = std::function<db::Value(const Call&)>;

// One column a batch member writes: its name in the table and in the received rows, and how
// the value is bound.
struct Binding {
    std::string column;
    db::BindingType type = db::BindingType::Text;
    ServerValue server = {};  // set when the server supplies the value
};

// Values the server supplies: the same value on every row, or its own clock read once per call
// as local time (the clients' dates are the shop's local dates).
ServerValue constant(db::Value v);
db::Value server_date(const Call& call);
db::Value server_date_time(const Call& call);

// A code of a member's own beyond "I", "A", "D": an update of its own columns found by its
// own key.
struct UpdateCode {
    std::string code;
    std::vector<std::string> key;
    std::vector<Binding> columns;
};

enum class BatchResult {
    Text,     // "Registro Atualizado" or the failure's message as the result
    Boolean,  // false on success; failures are the call's error
};

// A batch-write member: rows received in one dataset applied to one table by the operation
// code `Tipo`.
struct BatchSpec {
    std::string list = "ds";  // the name of the list parameter
    std::string table = {};
    std::vector<std::string> key = {};  // "A" and "D" find their row by these columns
    std::vector<Binding> columns = {};  // what "I" inserts and "A" sets (key columns excluded)
    std::string codes = "IAD";          // the codes the member handles
    BatchResult result = BatchResult::Text;
    // Each row its own statement rather than one multi-row insert.
    bool row_by_row = false;
    // A key column "I" numbers itself instead of taking it from the received rows: one more
    // than the highest stored, the rows of one call consecutively. Held under a lock until the
    // insert is done, so two calls never compute the same key.
    std::string computed_key = {};
    // Columns "I" writes and "A" never changes (the owner of a child row).
    std::vector<std::string> insert_only = {};
    // Codes of the member's own, each an update (an unknown code still fails).
    std::vector<UpdateCode> updates = {};
    // Asked for every row, with its key values, before anything is deleted; a text refuses
    // that row. One refused row cancels the whole delete and the last refusal is the answer.
    // A check that throws refuses the delete with its error.
    std::function<std::optional<std::string>(Call&, const std::vector<db::Value>&)> refuse_delete =
        {};
    // Columns that hold passwords: "I" and "A" store them sealed by the server's password
    // cipher, and refuse to when no key is configured.
    std::vector<std::string> secrets = {};
    // Runs for each row just before its delete (the removal of its dependent rows). The
    // deletes then run in one transaction, so a failure anywhere leaves every row in place.
    std::function<void(Call&, const std::vector<db::Value>&)> before_delete = {};
};

// The list did not hold exactly one dataset. Its message gives the check's place in the
// source, as "Assertion failure (file, line n)".
class AssertionFailure : public std::runtime_error {
  public:
    AssertionFailure(const char* file, int line);
};

// The text answered when every row was applied.
inline constexpr const char* kRecordUpdated = "Registro Atualizado";

// Applies `datasets` (the received list) by code `tipo`; throws on any failure, with what was
// applied before it left applied.
void apply_batch(Call& call, const BatchSpec& decl, const std::string& tipo,
                 const std::vector<dataset::Dataset>& datasets);
// The same for one dataset already taken from its list.
void apply_batch(Call& call, const BatchSpec& decl, const std::string& tipo,
                 const dataset::Dataset& ds);

// The one dataset of the list parameter `list`; any other count fails with AssertionFailure.
// Members that receive two lists take each through this before writing anything.
const dataset::Dataset& single_dataset(const Call& call, std::string_view list);

// The received row's values for `bindings`, each converted by its binding type: the current
// version where the row has one, else the original. A column missing from the dataset fails.
std::vector<db::Value> bound_values(const dataset::Dataset& ds, std::size_t row,
                                    const std::vector<Binding>& bindings);
// The same with the values the server supplies filled in.
std::vector<db::Value> bound_values(const Call& call, const dataset::Dataset& ds, std::size_t row,
                                    const std::vector<Binding>& bindings);

// Seals, in `values` bound by `bindings`, the texts of the columns named in `secrets`.
void seal_secrets(const PasswordCipher& passwords, const std::vector<std::string>& secrets,
                  const std::vector<Binding>& bindings, std::span<db::Value> values);

// The same as named parameters, one per binding, named after its column.
db::Params bound_params(const dataset::Dataset& ds, std::size_t row,
                        const std::vector<Binding>& bindings);

}  // namespace quorvi::module
