#include "stock_moves.h"

#include "server_clock.h"

namespace quorvi::methods::stock {
namespace {

// The signed change a move makes to a balance.
db::Decimal signed_quantity(const StockMove& move) {
    std::string text = move.quantity.text;
    if (!move.out) return {text};
    if (text.starts_with('-')) return {text.substr(1)};
    return {"-" + text};
}

}  // namespace

void move_balance(db::Connection& conn, const StockMove& move, const db::DateTime& now) {
    conn.execute(
        "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, DATA_ESTOQUE, "
        "DTHR_ALTERACAO, ATUALIZADO) VALUES (:produto, :filial, :local, :quantidade, :hoje, "
        ":agora, 'S') ON DUPLICATE KEY UPDATE QNTPRD = QNTPRD + VALUES(QNTPRD), "
        "DATA_ESTOQUE = VALUES(DATA_ESTOQUE), DTHR_ALTERACAO = VALUES(DTHR_ALTERACAO), "
        "ATUALIZADO = 'S'",
        {{"produto", move.product},
         {"filial", move.branch},
         {"local", move.location},
         {"quantidade", signed_quantity(move)},
         {"hoje", module::midnight_of(now).date},
         {"agora", now}});
}

void move_lot_balance(db::Connection& conn, const StockMove& move, const std::string& lot,
                      const db::DateTime& now) {
    conn.execute(
        "INSERT INTO controlados (CODPRD, CODFIL, CODLOC, LOTEME, SALDOP, DTHR_ALTERACAO, "
        "ATUALIZADO) VALUES (:produto, :filial, :local, :lote, :quantidade, :agora, 'S') "
        "ON DUPLICATE KEY UPDATE SALDOP = SALDOP + VALUES(SALDOP), "
        "DTHR_ALTERACAO = VALUES(DTHR_ALTERACAO), ATUALIZADO = 'S'",
        {{"produto", move.product},
         {"filial", move.branch},
         {"local", move.location},
         {"lote", lot},
         {"quantidade", signed_quantity(move)},
         {"agora", now}});
}

}  // namespace quorvi::methods::stock
