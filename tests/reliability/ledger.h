#pragma once

// The database side of a load run: the start balances it relies on, and the check that what
// the terminals were told is stored is stored exactly once, whole, with its effects.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "module/db/settings.h"

namespace quorvi::reliability {

// Removes what an earlier run with this tag stored, and sets every product and lot balance of
// the run to kStartBalance. Throws db::Error, or std::runtime_error when the tag's products are
// taken by another tag.
void prepare(const db::ConnectionSettings& db, const std::string& tag);

// A sale a terminal finished (every call acknowledged), or gave up on (`abandoned`).
struct SentSale {
    int terminal = 0;
    std::int64_t number = 0;
    bool abandoned = false;
};

// One line per sale: "<terminal> <sale>" when acknowledged, "- <terminal> <sale>" when given
// up before it was.
void write_sent(const std::filesystem::path& file, const std::vector<SentSale>& sales);
std::vector<SentSale> read_sent(const std::filesystem::path& file);

struct CheckFigures {
    std::size_t acknowledged = 0;
    std::size_t abandoned = 0;
    std::size_t stored_sales = 0;
    std::size_t stored_items = 0;
    std::size_t stored_payments = 0;
    std::size_t stored_receivables = 0;
    std::vector<std::string> mismatches;
};

// Reads the ledger of the run and compares it with what the terminals sent.
CheckFigures check(const db::ConnectionSettings& db, const std::string& tag,
                   const std::vector<SentSale>& sent);

}  // namespace quorvi::reliability
