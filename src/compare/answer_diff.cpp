/*
 * Compares the answers of two servers and lists where they differ in meaning rather than in bytes.
 * compare_answers parses both bodies and pairs the elements of their "result" arrays;
 * compare_result_value tries each pair as dataset lists and falls back to plain JSON when either
 * side is not one. Datasets are compared by columns, row count, row state and cells, JSON by a
 * recursive walk. Findings go into one Collector, which builds the Comparison returned. The path
 * grows on the way down, as in "result[0].CLIENTES.NOME", and becomes the field name of a
 * difference.
 */
#include "compare/answer_diff.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <optional>

#include <nlohmann/json.hpp>

#include "dataset/dataset.h"
#include "dataset/dataset_list.h"
#include "text/ascii.h"

namespace quorvi::compare {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kShownChars = 200;
constexpr double kRelativeTolerance = 1e-12;

std::string shown(std::string s) {
    if (s.size() > kShownChars) {
        s.resize(kShownChars);
        s += "...";
    }
    return s;
}

// The allowed gap grows with the larger value: about 1e-6 at 1000000 and next to nothing near
// zero, so 0 and 1e-20 differ. NaN matches NaN here, unlike with ==, or a NaN cell on both sides
// would count as a difference.
bool close_enough(double a, double b) {
    if (a == b) return true;
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= kRelativeTolerance * std::max(std::fabs(a), std::fabs(b));
}

// The shortest text that reads back as the same double.
std::string double_text(double v) {
    char buf[40];
    // 0.1 reads back at 15 digits and stops there; 0.1 + 0.2 needs all 17, as 0.30000000000000004.
    // A NaN equals nothing, so it runs through to the end.
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

// "12.5000" and "12.5" are the same amount.
std::string canonical_decimal(std::string s) {
    // Zeros go only when there is a point, or "100" would become "1". "-0.00" shrinks to "-0" and
    // then becomes "0".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0" || s.empty()) s = "0";
    return s;
}

// Gathers the differences of one comparison. The list stops at max_differences, while fields still
// takes the names of differing fields past that limit. The rules are held by reference, so they
// must outlive the collector.
class Collector {
  public:
    explicit Collector(const CompareRules& rules) : rules_(rules) {}

    void add(std::string field, std::string where, std::string primary, std::string candidate) {
        // Done before anything is stored. The last part of the path decides:
        // "result[0].CLIENTES.SENHA" is tested as "SENHA".
        if (is_secret_name(last_segment(field))) primary = candidate = "***";
        if (out_.differences.size() < rules_.max_differences) {
            out_.differences.push_back(
                {field, std::move(where), shown(std::move(primary)), shown(std::move(candidate))});
        }
        out_.fields.insert(std::move(field));
    }
    const CompareRules& rules() const { return rules_; }
    // Moves the result out, so this is the last call to make on a collector.
    Comparison take() { return std::move(out_); }

  private:
    static std::string_view last_segment(std::string_view field) {
        const auto dot = field.rfind('.');
        return dot == std::string_view::npos ? field : field.substr(dot + 1);
    }

    const CompareRules& rules_;
    Comparison out_;
};

// --- plain JSON ---

void compare_json(const Json& a, const Json& b, const std::string& path, Collector& out) {
    if (a.is_number() && b.is_number()) {
        // Two integers are compared exactly, because a double cannot tell 9007199254740993 from
        // 9007199254740992. Once either side is a float both go through double, so 5 and 5.0 are
        // the same.
        const bool exact = !a.is_number_float() && !b.is_number_float();
        const bool same = exact ? a == b : close_enough(a.get<double>(), b.get<double>());
        if (!same) out.add(path, "", a.dump(), b.dump());
        return;
    }
    if (a.type() != b.type()) return out.add(path, "", a.dump(), b.dump());
    if (a.is_array()) {
        if (a.size() != b.size())
            out.add(path + ".length", "", std::to_string(a.size()), std::to_string(b.size()));
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            compare_json(a[i], b[i], path + "[" + std::to_string(i) + "]", out);
        return;
    }
    if (a.is_object()) {
        // Members are looked up by name, so their order does not matter. This loop finds those
        // missing in b, the next one those missing in a.
        for (const auto& [key, value] : a.items()) {
            const auto it = b.find(key);
            if (it == b.end())
                out.add(path + "." + key, "", value.dump(), "(absent)");
            else
                compare_json(value, *it, path + "." + key, out);
        }
        for (const auto& [key, value] : b.items()) {
            if (!a.contains(key)) out.add(path + "." + key, "", "(absent)", value.dump());
        }
        return;
    }
    if (a != b) out.add(path, "", a.dump(), b.dump());
}

// --- datasets ---

std::string two_digits(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", v);
    return buf;
}

std::string date_text(const dataset::Date& d) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, d.month, d.day);
    return buf;
}

std::string time_text(const dataset::TimeOfDay& t) {
    std::string s = two_digits(t.hour) + ":" + two_digits(t.minute) + ":" + two_digits(t.second);
    if (t.millisecond != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03u", t.millisecond);
        s += buf;
    }
    return s;
}

std::string hex_text(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s = "0x";
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 32); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    if (bytes.size() > 32) s += "... (" + std::to_string(bytes.size()) + " bytes)";
    return s;
}

bool exact_number(dataset::CellKind k) {
    using K = dataset::CellKind;
    return k == K::Int || k == K::UInt || k == K::Currency || k == K::Decimal;
}

// Serves the report, the sort key of row_key and, for kinds that same_cell does not treat itself,
// equality. Changing a text here can therefore change which cells count as the same.
std::string cell_text(const dataset::Value& v) {
    using K = dataset::CellKind;
    switch (v.kind()) {
        case K::Null:
            return "null";
        case K::Bool:
            return v.as_bool() ? "true" : "false";
        case K::Int:
            return std::to_string(v.as_int64());
        case K::UInt:
            return std::to_string(v.as_uint64());
        case K::Double:
            return double_text(v.as_double());
        case K::Currency:
        case K::Decimal:
            return canonical_decimal(v.decimal_text());
        case K::Date:
            return date_text(v.date());
        case K::Time:
            return time_text(v.time());
        case K::DateTime: {
            const auto dt = v.date_time();
            return date_text(dt.date) + " " + time_text(dt.time);
        }
        case K::Text:
            return "\"" + std::string(v.text()) + "\"";
        case K::Bytes:
            return hex_text(v.bytes());
    }
    return "?";
}

// Number kinds may differ between the sides: a Currency 12.5000 and a Decimal 12.5 both become
// "12.5" and match. When either side is Double, both are compared as doubles with the tolerance.
// Other kinds must be the same, so a null does not match an empty text.
bool same_cell(const dataset::Value& a, const dataset::Value& b) {
    using K = dataset::CellKind;
    const bool a_num = exact_number(a.kind()) || a.kind() == K::Double;
    const bool b_num = exact_number(b.kind()) || b.kind() == K::Double;
    if (a_num && b_num) {
        if (exact_number(a.kind()) && exact_number(b.kind()))
            return canonical_decimal(a.decimal_text()) == canonical_decimal(b.decimal_text());
        return close_enough(a.as_double(), b.as_double());
    }
    if (a.kind() != b.kind()) return false;
    if (a.kind() == K::Text || a.kind() == K::Bytes) return a.bytes() == b.bytes();
    return cell_text(a) == cell_text(b);
}

std::string column_text(const dataset::Column& c) {
    std::string s = c.name + " " + std::string(dataset::data_type_identifier(c.type));
    if (c.size != 0) s += " size " + std::to_string(c.size);
    s += " flags " + std::to_string(c.attributes.bits());
    return s;
}

bool same_column(const dataset::Column& a, const dataset::Column& b) {
    return text::iequals(a.name, b.name) && a.type == b.type && a.size == b.size &&
           a.attributes == b.attributes;
}

// The row as one text, to sort rows that come in no order.
std::string row_key(const dataset::Dataset& ds, std::size_t r) {
    const auto values = ds.row(r).values();
    std::string key;
    for (std::size_t c = 0; c < values.size(); ++c) {
        key += cell_text(values[c]);
        // Keeps cells apart: without it the numbers 1, 23 and 12, 3 would both give "123".
        key += '\x1f';
    }
    return key;
}

// Gives row positions and leaves the rows where they are: keys b, a, c give 1, 0, 2. Keys sort as
// text, so 10 comes before 9; that is enough for pairing, as both sides are sorted the same way.
// Rows with equal keys keep the order they came in.
std::vector<std::size_t> row_order(const dataset::Dataset& ds, bool sorted) {
    std::vector<std::size_t> order(ds.row_count());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (sorted) {
        std::vector<std::string> keys(ds.row_count());
        for (std::size_t r = 0; r < ds.row_count(); ++r) keys[r] = row_key(ds, r);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
    }
    return order;
}

// Columns are matched by position, cells by column name. Rows are paired by the place row_order
// gives them, and those beyond the shorter side show only in the row count.
void compare_dataset(const dataset::Dataset& a, const dataset::Dataset& b, const std::string& path,
                     Collector& out) {
    const std::size_t common_columns = std::min(a.columns.size(), b.columns.size());
    for (std::size_t c = 0; c < common_columns; ++c) {
        if (!same_column(a.columns[c], b.columns[c]))
            out.add(path + ".columns", "column " + std::to_string(c + 1), column_text(a.columns[c]),
                    column_text(b.columns[c]));
    }
    if (a.columns.size() != b.columns.size()) {
        std::string pa, pb;
        for (std::size_t c = common_columns; c < a.columns.size(); ++c)
            pa += column_text(a.columns[c]) + "; ";
        for (std::size_t c = common_columns; c < b.columns.size(); ++c)
            pb += column_text(b.columns[c]) + "; ";
        out.add(path + ".columns",
                "count " + std::to_string(a.columns.size()) + " and " +
                    std::to_string(b.columns.size()),
                pa.empty() ? "(none more)" : pa, pb.empty() ? "(none more)" : pb);
    }
    if (a.row_count() != b.row_count())
        out.add(path + ".rows", "", std::to_string(a.row_count()), std::to_string(b.row_count()));

    // Values go by column name, so one column out of place is reported once, above.
    std::vector<std::optional<std::size_t>> in_b(a.columns.size());
    // Holds nothing for a column that b lacks; its cells are skipped below, since the column
    // report has already shown the mismatch.
    for (std::size_t c = 0; c < a.columns.size(); ++c) in_b[c] = b.column_index(a.columns[c].name);

    const bool unordered = out.rules().rows_unordered;
    const auto order_a = row_order(a, unordered);
    const auto order_b = row_order(b, unordered);
    const std::size_t common_rows = std::min(a.row_count(), b.row_count());
    for (std::size_t i = 0; i < common_rows; ++i) {
        const auto ra = a.row(order_a[i]);
        const auto rb = b.row(order_b[i]);
        // The row number is the one in the primary answer, counted from 1, not the place after
        // sorting.
        const std::string where = "row " + std::to_string(order_a[i] + 1);
        if (ra.state() != rb.state())
            out.add(path + ".rowstate", where,
                    std::string(dataset::row_state_identifier(ra.state())),
                    std::string(dataset::row_state_identifier(rb.state())));
        const auto va = ra.values();
        const auto vb = rb.values();
        for (std::size_t c = 0; c < a.columns.size(); ++c) {
            if (!in_b[c] || !va.present() || !vb.present()) continue;
            const auto x = va[c];
            const auto y = vb[*in_b[c]];
            if (!same_cell(x, y))
                out.add(path + "." + a.columns[c].name, where, cell_text(x), cell_text(y));
        }
    }
}

// Gives nothing when v does not decode as a dataset list, which sends the caller to the plain JSON
// comparison. An object that has members but yields no items is not taken for a list. kind may be
// set even when decoding then fails, so read it only when a list is returned.
std::optional<std::vector<dataset::Dataset>> decoded_list(const Json& v, dataset::ListKind& kind) {
    if (!v.is_object()) return std::nullopt;
    try {
        const auto list = dataset::read_dataset_list(v);
        if (list.items.empty() && !v.empty()) return std::nullopt;
        kind = list.kind;
        // The loop below matches datasets to items by index, so it relies on one dataset for each
        // item, in the same order.
        auto datasets = dataset::decode_datasets(list);
        // The entries' names: the decoded datasets keep their table names, the list its own.
        for (std::size_t i = 0; i < datasets.size(); ++i)
            datasets[i].table.name = list.items[i].name;
        return datasets;
    } catch (const dataset::Error&) {
        return std::nullopt;
    }
}

// Both sides must decode, or the pair is compared as plain JSON. Datasets are paired by position
// and the path takes the primary's name, so a changed order shows in the names and then in the
// contents too.
void compare_result_value(const Json& a, const Json& b, const std::string& path, Collector& out) {
    dataset::ListKind ka{}, kb{};
    auto la = decoded_list(a, ka);
    auto lb = decoded_list(b, kb);
    if (!la || !lb) return compare_json(a, b, path, out);
    if (ka != kb)
        out.add(path + ".kind", "", std::string(dataset::list_class_name(ka)),
                std::string(dataset::list_class_name(kb)));
    auto names = [](const std::vector<dataset::Dataset>& l) {
        std::string s;
        for (const auto& d : l) s += (s.empty() ? "" : ", ") + d.table.name;
        return s;
    };
    if (names(*la) != names(*lb)) out.add(path + ".datasets", "", names(*la), names(*lb));
    for (std::size_t i = 0; i < std::min(la->size(), lb->size()); ++i)
        compare_dataset((*la)[i], (*lb)[i], path + "." + (*la)[i].table.name, out);
}

}  // namespace

// Finds the words anywhere in the name and in any case: "SenhaAtual" and "USER_PWD" both count.
bool is_secret_name(std::string_view name) {
    const std::string n = text::lower_ascii(name);
    for (const char* word : {"senha", "password", "passwd", "pwd"}) {
        if (n.find(word) != std::string::npos) return true;
    }
    return false;
}

// A known opening is enough, and the rest is then not checked as JSON. Other spacing, as in {
// "result": [] }, takes the full parse. Text that is not JSON gives a discarded value there, which
// is not an object, so the answer is false.
bool is_method_answer(std::string_view body) {
    // The servers' own envelopes, without parsing them whole.
    const std::string_view head = text::trim_space(body.substr(0, 32));
    for (std::string_view start : {"{\"result\":", "{\"error\":", "{\"SessionExpired\":"}) {
        if (head.starts_with(start)) return true;
    }
    const Json v = Json::parse(body, nullptr, false);
    return v.is_object() &&
           (v.contains("result") || v.contains("error") || v.contains("SessionExpired"));
}

Comparison compare_answers(const AnswerView& primary, const AnswerView& candidate,
                           const CompareRules& rules) {
    // The same bytes mean the same; most answers of two servers over the same rows are.
    if (primary.status == candidate.status && primary.body == candidate.body) return {};
    Collector out(rules);
    if (primary.status != candidate.status)
        out.add("status", "", std::to_string(primary.status), std::to_string(candidate.status));
    // With exceptions turned off, a body that is not JSON gives a discarded value, and the bodies
    // are then compared as plain text.
    const Json a = Json::parse(primary.body, nullptr, false);
    const Json b = Json::parse(candidate.body, nullptr, false);
    if (a.is_discarded() || b.is_discarded()) {
        if (primary.body != candidate.body)
            out.add("body", "", std::string(primary.body), std::string(candidate.body));
        return out.take();
    }
    const auto ra = a.find("result");
    const auto rb = b.find("result");
    // Elements are tried as dataset lists only when both answers carry a result array; other
    // members then take no part. Anything else, such as an error on one side, is compared whole by
    // compare_json under "answer".
    if (a.is_object() && b.is_object() && ra != a.end() && rb != b.end() && ra->is_array() &&
        rb->is_array()) {
        if (ra->size() != rb->size())
            out.add("result.length", "", std::to_string(ra->size()), std::to_string(rb->size()));
        for (std::size_t i = 0; i < std::min(ra->size(), rb->size()); ++i)
            compare_result_value((*ra)[i], (*rb)[i], "result[" + std::to_string(i) + "]", out);
        return out.take();
    }
    compare_json(a, b, "answer", out);
    return out.take();
}

}  // namespace quorvi::compare
