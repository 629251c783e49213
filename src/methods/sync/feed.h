#pragma once

// The synchronisation feeds: read-only queries through which terminals and the sales-force app
// copy master data. A feed is a source (the columns, the table or join, the conditions it
// always keeps) read with one of a few row choices; feeds.cpp declares all of them.

#include <span>
#include <string>
#include <vector>

#include "module/module.h"

namespace quorvi::methods::sync {

// How a feed chooses its rows. On top of any choice, a feed that takes a branch (idFilial, or
// idGrupo in the one feed that names it so) keeps only that branch's rows.
enum class Rows {
    Every,
    ChangedSince,  // the changed-at column at or after DataHoraSinc (the boundary included)
    Flagged,       // the changed flag is "S"; nothing ever clears it
    Dates,         // the date column from DataInicial to DataFinal, times of day ignored
    // idCliente above 0: that key, and the dates are not used; otherwise Dates.
    KeyOrDates,
    // idProduto above 0: that key; exactly 0: Dates; below 0: every row.
    KeyDatesOrAll,
    // idProduto above 0: that key; otherwise every row.
    KeyOrAll,
};

// A table or join as the feeds of one family read it. Columns in conditions are qualified
// where the source joins.
struct Source {
    std::string select;       // "SELECT <columns> FROM <table or join>"
    std::string where = {};   // conditions every feed of the source keeps
    std::string branch = {};  // the branch column
    std::string key = {};     // the column a key selects
    std::string dates = {};   // the column a date range selects
    std::string changed = "DTHR_ALTERACAO";
    std::string flagged = "ATUALIZADO";
    std::vector<std::string> secrets = {};  // stored sealed, sent opened
};

struct Feed {
    std::string name;
    const Source* source;
    Rows rows;
    std::vector<module::Param> params = {};  // as published
    std::string order = {};                  // "" for the database's order
};

// Registers each feed as a read method; throws std::logic_error for a feed whose row choice
// needs a parameter it does not take, or a column its source does not name.
void register_feeds(module::Module& m, std::span<const Feed> feeds);

}  // namespace quorvi::methods::sync
