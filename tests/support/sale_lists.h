#pragma once

// Dataset lists of sale headers, items and payments as terminals send them: every column the
// recording methods read, each cell given as text or left null.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorvi::test {

using Cells = std::map<std::string, std::string>;

enum class SalePart { Header, Item, Payment };

// The dataset list of `rows` with the columns of `part`; columns a row does not name are null.
// `omit` drops a column from the dataset, as an older terminal would.
std::string sale_list(SalePart part, const std::vector<Cells>& rows, const std::string& omit = {});

// The columns of `part` in the order sent: name and type letter (T text, I integer, L 64-bit,
// F floating point, D date-time).
std::vector<std::pair<std::string, char>> sale_columns(SalePart part);

// The POST body of a recording method: its one dataset-list parameter.
std::string list_body(const std::string& list_json);

// Typical rows of one sale, identified by terminal key and sale number.
Cells header_row(const std::string& chave, std::int64_t sale, int store = 1, int customer = 7);
Cells item_row(const std::string& chave, std::int64_t sale, int seq, int product,
               const std::string& quantity, int store = 1, int location = 1);
Cells payment_row(const std::string& chave, std::int64_t sale, int seq, const std::string& form,
                  const std::string& value, int store = 1, int customer = 7);

}  // namespace quorvi::test
