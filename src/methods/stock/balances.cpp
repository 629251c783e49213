/*
 * Registers the calls that read and write stock balances. The reads are SQL statements filtered by
 * product, branch and location. The writes come in two kinds: a sale's move adds a signed quantity
 * to what is stored, through move_balance or move_lot_balance, while counts and adjustments
 * overwrite the balance, through set_balance or kApplyCount. The overwriting statements insert the
 * row when it is missing, so a caller needs no earlier read. The dates and times written come from
 * the Call, not from the client's arguments.
 */
#include "methods/stock/balances.h"

#include "methods/stock/stock_moves.h"
#include "module/wire_values.h"

namespace quorvi::methods::stock {
namespace {

using namespace module::notation;

// SUM over no rows is NULL, which COALESCE turns into 0, so a product without a balance row reads
// as 0. Adding 0e0 makes the exact decimal a floating-point value, to match the Double result that
// QtdEstoque declares.
constexpr const char* kBalance =
    "SELECT COALESCE(SUM(QNTPRD), 0) + 0e0 FROM estoque WHERE ID_CODFIL = :IdFilial AND "
    "ID_CODLOC = :idLocal AND ID_PRODUTO = :idProduto";

// Counts and adjustments replace the balance: a move recorded meanwhile is overwritten, as
// clients expect of a count.
constexpr const char* kSetBalance =
    "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, SLDANT, ULTAJU, DTHRAJU) "
    "VALUES (:ID_PRODUTO, :ID_CODFIL, :ID_CODLOC, :QNTPRD, :SLDANT, :ULTAJU, :DTHRAJU) "
    "ON DUPLICATE KEY UPDATE QNTPRD = VALUES(QNTPRD), SLDANT = VALUES(SLDANT), "
    "ULTAJU = VALUES(ULTAJU), DTHRAJU = VALUES(DTHRAJU)";
// Run by set_balance after the balance is written, so that setting a balance also dates the
// product's own row.
constexpr const char* kProductChanged =
    "UPDATE produto SET DTALTERACAO = :DTALTERACAO WHERE CODI = :CODI";

// The user is found by name; an unknown one is recorded as 0.
constexpr const char* kInsertAdjustment =
    "INSERT INTO ajuste_estoque (DATAMOV, HORAMOV, TIPO_DOC, ID_FILIAL, ID_LOCAL, ID_PRODUTO, "
    "SALDOSIST, SALDOFISICO, DIFERENCA, ajuCONTRO, ID_USUARIO) VALUES (:hoje, :hora, :tipo, "
    ":idFilial, :idEstoque, :idProduto, :SaldoSist, :SaldoFisico, :Diferenca, :Controlado, "
    "COALESCE((SELECT CODI FROM usu WHERE USUARIO = :Usuario LIMIT 1), 0))";

// The month counters hold only the count's difference afterwards.
constexpr const char* kApplyCount =
    "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, SLDANT, ENTMES, SAIMES, "
    "ULTAJU, DTHRAJU, DATA_ESTOQUE, DTHR_ALTERACAO) VALUES (:ProdutoID, :LojaID, :LocalID, "
    ":Quantidade, :SLDANT, :entradas, :saidas, :hoje, :agora, :hoje, :agora) "
    "ON DUPLICATE KEY UPDATE QNTPRD = VALUES(QNTPRD), SLDANT = VALUES(SLDANT), "
    "ENTMES = VALUES(ENTMES), SAIMES = VALUES(SAIMES), ULTAJU = VALUES(ULTAJU), "
    "DTHRAJU = VALUES(DTHRAJU), DATA_ESTOQUE = VALUES(DATA_ESTOQUE), "
    "DTHR_ALTERACAO = VALUES(DTHR_ALTERACAO)";

// Shared by GetAtualizaEst and GetAtualizaEstoque. The new balance replaces QNTPRD whatever was
// stored, and the earlier one goes to SLDANT as given, without being compared with the stored
// balance. On an existing row, columns that kSetBalance does not name, such as RESERVA, keep their
// values.
void set_balance(Call& c, std::int32_t branch, std::int32_t location, std::int32_t product,
                 db::Decimal balance, db::Decimal before) {
    // Read once, so that ULTAJU, DTHRAJU and the product's DTALTERACAO cannot fall on different
    // days around midnight.
    const db::DateTime now = c.local_now();
    c.db().execute(kSetBalance, {{"ID_PRODUTO", product},
                                 {"ID_CODFIL", branch},
                                 {"ID_CODLOC", location},
                                 {"QNTPRD", std::move(balance)},
                                 {"SLDANT", std::move(before)},
                                 {"ULTAJU", now.date},
                                 {"DTHRAJU", now}});
    c.db().execute(kProductChanged, {{"DTALTERACAO", now.date}, {"CODI", product}});
}

void register_reads(module::Module& m) {
    m.scalar("QtdEstoque",
             {{"IdFilial", ParamType::Integer},
              {"idLocal", ParamType::Integer},
              {"idProduto", ParamType::Integer}},
             ResultType::Double, kBalance);

    m.query("GetEstoque",
            {{"idFilial", ParamType::Integer},
             {"idLocal", ParamType::Integer},
             {"idProduto", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                // A NULL status would make NOT IN yield NULL and drop the order, so it is read as
                // 0 and counted; a NULL CANCELADO likewise counts as not 'S'. ReservaOS is summed
                // per product with no branch condition, so the rows of a result repeat the same
                // figure. The joins to filial and cadloc drop balances whose branch or location
                // has no record, whereas a missing product leaves DESCRICAO NULL.
                q.sql(
                    "SELECT e.ID_CODFIL, f.NMEFANT, e.ID_CODLOC, l.DSCLOC, e.ID_PRODUTO, "
                    "p.DESCRICAO, e.QNTPRD, e.RESERVA, "
                    "(SELECT COALESCE(SUM(d.QTD_TOT), 0) FROM os_detalhe d "
                    "JOIN os_cabecalho o ON o.ID = d.ID_CABECALHO "
                    "WHERE d.ID_PRODUTO = e.ID_PRODUTO AND COALESCE(o.ID_STATUS, 0) NOT IN (6, 3) "
                    "AND COALESCE(d.CANCELADO, '') <> 'S') AS ReservaOS "
                    "FROM estoque e JOIN filial f ON f.CODFIL = e.ID_CODFIL "
                    "JOIN cadloc l ON l.CODLOC = e.ID_CODLOC "
                    "LEFT JOIN produto p ON p.CODI = e.ID_PRODUTO");
                q.sql("WHERE e.ID_PRODUTO = :idProduto", "idProduto", a.integer("idProduto"));
                // A branch or location of 0 or less leaves its condition out and so selects all of
                // them; the product condition above always applies.
                if (a.integer("idFilial") > 0)
                    q.sql("AND e.ID_CODFIL = :idFilial", "idFilial", a.integer("idFilial"));
                if (a.integer("idLocal") > 0)
                    q.sql("AND e.ID_CODLOC = :idLocal", "idLocal", a.integer("idLocal"));
                q.sql("ORDER BY e.ID_CODFIL");
            });

    // Both filters always apply: unlike in GetEstoque, an idLoja of 0 does not mean all branches.
    // Lots without a product record are left out by the join.
    m.query("GetEstoquelote", {{"idProduto", ParamType::Integer}, {"idLoja", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(
                    "SELECT c.CODPRD, p.CODALT, p.DESCRICAO, p.LINHA, p.REGISTROMS, p.APLICPRD, "
                    "c.CODLOC, c.LOTEME, c.MESVEN, c.ANOVEN, c.SALDOP, c.CODFIL "
                    "FROM controlados c JOIN produto p ON p.CODI = c.CODPRD");
                q.sql("WHERE c.CODPRD = :idProduto", "idProduto", a.integer("idProduto"));
                q.sql("AND c.CODFIL = :idLoja", "idLoja", a.integer("idLoja"));
                q.sql("ORDER BY c.ANOVEN, c.MESVEN");
            });
}

void register_writes(module::Module& m) {
    m.method("GetAtualizaEstVenda", MethodKind::Write,
             {{"Estoque", ParamType::String},
              {"EntSai", ParamType::String},
              {"sLote", ParamType::String},
              {"idFilial", ParamType::Integer},
              {"idEstoque", ParamType::Integer},
              {"idProduto", ParamType::Integer},
              {"Saldo", ParamType::Currency}},
             ResultType::String, [](Call& c) -> Result {
                 const auto& a = c.args();
                 // The exact text "S" makes the move an outgoing one, and any other value makes it
                 // incoming. With a Saldo of 3, "S" changes the balance by -3 and "E" by 3.
                 const StockMove move{.branch = a.integer("idFilial"),
                                      .location = a.integer("idEstoque"),
                                      .product = a.integer("idProduto"),
                                      .quantity = module::to_decimal(a.currency("Saldo")),
                                      .out = a.text("EntSai") == "S"};
                 const std::string which = a.text("Estoque");
                 // "E" moves the balance in estoque and "C" moves the lot sLote in controlados, so
                 // one call changes one of the two. Another code changes nothing, and the empty
                 // answer does not tell the cases apart.
                 if (which == "E") move_balance(c.db(), move, c.local_now());
                 if (which == "C") move_lot_balance(c.db(), move, a.text("sLote"), c.local_now());
                 return std::string();
             });

    m.recording("GetAtualizaEst",
                {{"idFilial", ParamType::Integer},
                 {"idEstoque", ParamType::Integer},
                 {"idProduto", ParamType::Integer},
                 {"Saldo", ParamType::Currency}},
                [](Call& c) {
                    const auto& a = c.args();
                    // Saldo is the new balance, not a change to it. The call receives no earlier
                    // balance, so SLDANT is written as 0.
                    set_balance(c, a.integer("idFilial"), a.integer("idEstoque"),
                                a.integer("idProduto"), module::to_decimal(a.currency("Saldo")),
                                db::Decimal::from_scaled(0));
                });

    m.recording("GetAtualizaEstoque",
                {{"idFilial", ParamType::Integer},
                 {"idEstoque", ParamType::Integer},
                 {"idProduto", ParamType::Integer},
                 {"SaldoSist", ParamType::Currency},
                 {"SaldoFisico", ParamType::Currency},
                 {"Diferenca", ParamType::Currency},
                 {"Controlado", ParamType::String},
                 {"Usuario", ParamType::String}},
                [](Call& c) {
                    const auto& a = c.args();
                    // The placeholders of kInsertAdjustment carry the names of the call's
                    // parameters, so just the three values the client does not send are added.
                    db::Params p = c.params();
                    // A difference of exactly 0 takes "003", like a negative one. Diferenca is
                    // stored as sent, not worked out from the two balances.
                    p.set("hoje", c.today())
                        .set("hora", c.time_of_day())
                        .set("tipo", a.currency("Diferenca").scaled > 0 ? "002" : "003");
                    c.db().execute(kInsertAdjustment, p);
                    set_balance(c, a.integer("idFilial"), a.integer("idEstoque"),
                                a.integer("idProduto"),
                                module::to_decimal(a.currency("SaldoFisico")),
                                module::to_decimal(a.currency("SaldoSist")));
                });

    // Stores a count in one statement and, unlike set_balance, leaves the product's row alone.
    m.method("EstoqueInv", MethodKind::Write,
             {{"ProdutoID", ParamType::Integer},
              {"LojaID", ParamType::Integer},
              {"LocalID", ParamType::Integer},
              {"Quantidade", ParamType::Currency},
              {"SLDANT", ParamType::Currency},
              {"Diferenca", ParamType::Currency}},
             ResultType::None, [](Call& c) -> Result {
                 const std::int64_t difference = c.args().currency("Diferenca").scaled;
                 db::Params p = c.params();
                 // The sign decides which month counter receives the difference, and the other is
                 // set to 0. A scaled difference of -50000 gives entradas 0 and saidas 50000;
                 // 30000 gives entradas 30000 and saidas 0; 0 leaves both at 0.
                 p.set("entradas", db::Decimal::from_scaled(difference > 0 ? difference : 0))
                     .set("saidas", db::Decimal::from_scaled(difference > 0 ? 0 : -difference))
                     .set("hoje", c.today())
                     .set("agora", c.local_now());
                 c.db().execute(kApplyCount, p);
                 return module::NoResult{};
             });
}

}  // namespace

void register_balances(module::Module& m) {
    register_reads(m);
    register_writes(m);
}

}  // namespace quorvi::methods::stock
