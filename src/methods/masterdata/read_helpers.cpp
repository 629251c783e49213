/*
 * Two independent helpers without shared state: one strips the ends of a text, the other reads one
 * integer from the database.
 */
#include "read_helpers.h"

#include "db/error.h"

namespace quorvi::methods::masterdata {

std::string trimmed(std::string_view text) {
    // Blanks and control characters, as clients trim.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::int32_t highest(db::Connection& conn, const std::string& sql, const db::Params& params) {
    // MAX over no rows still yields one row holding NULL, so the empty case arrives as a null
    // value.
    const db::Value v = conn.scalar(sql, params);
    if (v.is_null()) return 0;
    if (const auto* i = v.get_if<std::int64_t>()) return static_cast<std::int32_t>(*i);
    throw db::Error("The highest code is not an integer");
}

}  // namespace quorvi::methods::masterdata
