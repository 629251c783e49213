#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataset/dataset.h"
#include "module/call.h"
#include "module/received_rows.h"

namespace quorvi::module {

// A code of a member's own beyond "I", "A", "D": an update of its own columns found by its
// own key. A key column is bound as the code's or the member's columns bind it.
struct UpdateCode {
    std::string code;
    std::vector<std::string> key;
    Bindings columns;
};

// A code of a member's own that deletes the rows found by another key. With no key, one
// received row or more empties the table.
struct DeleteCode {
    std::string code;
    Bindings key;
};

// A table whose rows point to a member's row: `column` holds the row's first key column and
// `more_columns` its further key columns, in key order.
struct Dependent {
    std::string table;
    std::string column;
    std::string message;
    // A refusal that names the row reads `message`, the row's `named_by`, then `after`. The
    // name is read only once a dependent is found: from the received row, or from the stored
    // row when the client sent the key alone, as a delete may.
    std::string named_by = {};
    std::string after = {};
    std::vector<std::string> more_columns = {};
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
    Bindings columns = {};              // what "I" inserts and "A" sets (key columns excluded)
    std::string codes = "IAD";          // the codes the member handles
    // Codes that stand for another, as {"DI", "D"}.
    std::vector<std::pair<std::string, std::string>> aliases = {};
    BatchResult result = BatchResult::Text;
    // Each row its own statement rather than one insert of them all.
    bool row_by_row = false;
    // "I" corrects rows sent again: when the first row's key is stored already, every row is
    // applied as "A" instead.
    bool resend_updates = false;
    // A key column "I" numbers itself instead of taking it from the received rows: one more
    // than the highest stored, the rows of one call consecutively. Held under a named lock
    // until the insert is done, so two calls never compute the same key.
    std::string computed_key = {};
    // Completes each row "I" inserts, after its received and server values are read (values
    // that depend on other tables).
    std::function<void(Call&, RowValues&)> complete_row = {};
    // Columns "I" writes and "A" never changes (the owner of a child row).
    std::vector<std::string> insert_only = {};
    // Codes of the member's own (an unknown code still fails).
    std::vector<UpdateCode> updates = {};
    std::vector<DeleteCode> deletes = {};
    // Documents that keep a row: its delete is refused, with the message of the first table
    // that points to it, while any does. Every row is checked first: one refused row cancels
    // the whole delete and the last refusal is the answer. A check that fails refuses the
    // delete with its error.
    std::vector<Dependent> kept_by = {};
    // Columns that hold passwords: "I" and "A" store them sealed by the server's password
    // cipher, and refuse to when no key is configured.
    std::vector<std::string> secrets = {};
    // Rows that go with a deleted row, removed before it; a failure answers the table's message.
    std::vector<Dependent> removed_with = {};
    // Runs for each row just before its delete, after `removed_with`. With either, the deletes
    // run in one transaction, so a failure anywhere leaves every row in place.
    std::function<void(Call&, const std::vector<db::Value>&)> before_delete = {};
    // The answer to a dataset without rows, where it is not "Registro Atualizado".
    std::optional<std::string> empty_answer = {};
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

// Fails as a member fails for a code it has no statement for.
[[noreturn]] void no_statement(const std::string& tipo, const std::string& table);

}  // namespace quorvi::module
