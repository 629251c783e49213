#include "methods/bar/tables.h"

#include "module/db/error.h"

namespace quorvi::methods::bar {
namespace {

using namespace module::notation;

// The delivery and cover charges go back to 0 on every recomputation.
constexpr const char* kSumOrder =
    "UPDATE pedidos P, (SELECT COALESCE(SUM(VALOR_TOTAL), 0) AS TOTAL, "
    "COALESCE(SUM(DESCONTO), 0) AS DESCONTO, COALESCE(SUM(VALOR_LIQUIDO), 0) AS LIQUIDO, "
    "COALESCE(SUM(VALOR_TAXA), 0) AS TAXA FROM itenspedido WHERE CODIGOPEDIDO = :pid) S "
    "SET P.VALORTOTALITENS = S.TOTAL, P.TOTALDESCONTO = S.DESCONTO, P.SUBTOTALPAGO = S.LIQUIDO, "
    "P.TOTALSERVICO = S.TAXA, P.VALORENTREGA = 0, P.VALOR_COUVERT = 0 WHERE P.CODIGO = :pid";

constexpr const char* kMoveTable =
    "UPDATE pedidos SET NUMERO = :pMesaDestino WHERE NUMERO = :pMesaOrigem AND TAG = 'A'";

// Both orders locked in key order, so that joins crossing each other wait instead of
// deadlocking.
constexpr const char* kLockOrders =
    "SELECT CODIGO FROM pedidos WHERE CODIGO IN (:pId, :pIdDestino) ORDER BY CODIGO FOR UPDATE";
constexpr const char* kItemsToMove =
    "SELECT CODIGO FROM itenspedido WHERE CODIGOPEDIDO = :pId ORDER BY ITEM, CODIGO FOR UPDATE";
constexpr const char* kLastItem =
    "SELECT MAX(ITEM) FROM itenspedido WHERE CODIGOPEDIDO = :pIdDestino FOR UPDATE";
constexpr const char* kMoveItem =
    "UPDATE itenspedido SET CODIGOPEDIDO = :pIdDestino, ITEM = :item, ITEM_COMP = :item, "
    "JUNCAOMESA = 'S' WHERE CODIGO = :codigo";
constexpr const char* kRemoveOrder = "DELETE FROM pedidos WHERE CODIGO = :pId";

// Moves every item of order pId to the end of order pIdDestino, totals the destination and
// removes pId: all of it or nothing.
void join_orders(Call& c) {
    const std::int32_t source = c.args().integer("pId");
    const std::int32_t destination = c.args().integer("pIdDestino");
    if (source == destination)
        throw db::Error("Pedido " + std::to_string(source) + " não pode ser juntado a ele mesmo");
    db::Connection& conn = c.db();
    db::Params p = c.params();
    db::Transaction unit(conn);
    const auto locked = conn.fetch_all(kLockOrders, p);
    bool found = false;
    for (std::size_t i = 0; i < locked.rows.size(); ++i)
        found = found || locked.at(i, "CODIGO").int64_or(0) == destination;
    // Items moved to a missing order would be lost with the source.
    if (!found) throw db::Error("Pedido " + std::to_string(destination) + " não encontrado");
    const auto items = conn.fetch_all(kItemsToMove, p);
    std::int64_t next = conn.scalar(kLastItem, p).int64_or(0) + 1;
    for (std::size_t i = 0; i < items.rows.size(); ++i) {
        p.set("item", next++).set("codigo", items.at(i, "CODIGO"));
        conn.execute(kMoveItem, p);
    }
    sum_order(conn, destination);
    conn.execute(kRemoveOrder, p);
    unit.commit();
}

}  // namespace

void sum_order(db::Connection& conn, std::int32_t pid) {
    conn.execute(kSumOrder, {{"pid", pid}});
}

void register_tables(module::Module& m) {
    m.method("SomaPedidoBar", MethodKind::Write, {{"pid", ParamType::Integer}}, ResultType::None,
             [](Call& c) -> Result {
                 sum_order(c.db(), c.args().integer("pid"));
                 return module::NoResult{};
             });

    // Another open order on the destination table is left as it is.
    m.method("AlterarMesaBar", MethodKind::Write,
             {{"pMesaOrigem", ParamType::Integer}, {"pMesaDestino", ParamType::Integer}},
             ResultType::None, [](Call& c) -> Result {
                 c.db().execute(kMoveTable, c.params());
                 return module::NoResult{};
             });

    m.method("JuntarMesaBar", MethodKind::Write,
             {{"pId", ParamType::Integer}, {"pIdDestino", ParamType::Integer}}, ResultType::None,
             [](Call& c) -> Result {
                 join_orders(c);
                 return module::NoResult{};
             });
}

}  // namespace quorvi::methods::bar
