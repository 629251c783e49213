/*
 * Applies one stock move to a product's balance or to a lot's balance. Both functions turn the
 * move into a signed quantity and let the database add it to the stored value, so no balance is
 * read first.
 */
#include "methods/stock/stock_moves.h"

namespace quorvi::methods::stock {
namespace {

// One statement, so that two sessions moving a missing row at once never create it twice.
constexpr const char* kMoveBalance =
    "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, DATA_ESTOQUE, "
    "DTHR_ALTERACAO, ATUALIZADO) VALUES (:ID_PRODUTO, :ID_CODFIL, :ID_CODLOC, :QNTPRD, "
    ":DATA_ESTOQUE, :DTHR_ALTERACAO, 'S') ON DUPLICATE KEY UPDATE "
    "QNTPRD = QNTPRD + VALUES(QNTPRD), DATA_ESTOQUE = VALUES(DATA_ESTOQUE), "
    "DTHR_ALTERACAO = VALUES(DTHR_ALTERACAO), ATUALIZADO = 'S'";
// A lot without a row starts at the move itself: taking 3 out creates it with -3. Finding the
// existing row relies on a unique key of controlados.
constexpr const char* kMoveLotBalance =
    "INSERT INTO controlados (CODPRD, CODFIL, CODLOC, LOTEME, SALDOP, DTHR_ALTERACAO, "
    "ATUALIZADO) VALUES (:CODPRD, :CODFIL, :CODLOC, :LOTEME, :SALDOP, :DTHR_ALTERACAO, 'S') "
    "ON DUPLICATE KEY UPDATE SALDOP = SALDOP + VALUES(SALDOP), "
    "DTHR_ALTERACAO = VALUES(DTHR_ALTERACAO), ATUALIZADO = 'S'";

// The signed change a move makes to a balance.
db::Decimal signed_quantity(const StockMove& move) {
    // The sign is changed in the text, which keeps the decimal exact. An outgoing "3.5" becomes
    // "-3.5" and an outgoing "-2" becomes "2"; incoming quantities pass unchanged.
    std::string text = move.quantity.text;
    if (!move.out) return {text};
    if (text.starts_with('-')) return {text.substr(1)};
    return {"-" + text};
}

}  // namespace

void move_balance(db::Connection& conn, const StockMove& move, const db::DateTime& now) {
    conn.execute(kMoveBalance, {{"ID_PRODUTO", move.product},
                                {"ID_CODFIL", move.branch},
                                {"ID_CODLOC", move.location},
                                {"QNTPRD", signed_quantity(move)},
                                {"DATA_ESTOQUE", now.date},
                                {"DTHR_ALTERACAO", now}});
}

// Changes controlados alone; the product's balance in estoque needs its own move_balance.
void move_lot_balance(db::Connection& conn, const StockMove& move, const std::string& lot,
                      const db::DateTime& now) {
    conn.execute(kMoveLotBalance, {{"CODPRD", move.product},
                                   {"CODFIL", move.branch},
                                   {"CODLOC", move.location},
                                   {"LOTEME", lot},
                                   {"SALDOP", signed_quantity(move)},
                                   {"DTHR_ALTERACAO", now}});
}

}  // namespace quorvi::methods::stock
