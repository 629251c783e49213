#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "call.h"
#include "dataset/dataset.h"
#include "db/binding.h"

namespace quorvi::module {

// One column a batch member writes: its name in the table and in the received rows, and how
// the received value is bound.
struct Binding {
    std::string column;
    db::BindingType type = db::BindingType::Text;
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
    // Checked before each delete, with the row's key values; a text refuses the delete and
    // becomes the answer.
    std::function<std::optional<std::string>(Call&, const std::vector<db::Value>&)> refuse_delete =
        {};
    // Columns that hold passwords: "I" and "A" store them sealed by the server's password
    // cipher, and refuse to when no key is configured.
    std::vector<std::string> secrets = {};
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

// Seals, in `values` bound by `bindings`, the texts of the columns named in `secrets`.
void seal_secrets(const PasswordCipher& passwords, const std::vector<std::string>& secrets,
                  const std::vector<Binding>& bindings, std::vector<db::Value>& values);

}  // namespace quorvi::module
