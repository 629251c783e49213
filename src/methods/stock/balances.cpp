#include "balances.h"

#include <cstdio>

#include "server_clock.h"
#include "stock_moves.h"

namespace quorvi::methods::stock {
namespace {

using module::Call;
using module::ParamType;
using module::ResultType;

db::Decimal decimal_of(transport::Currency c) {
    const std::uint64_t magnitude = c.scaled < 0 ? 0 - static_cast<std::uint64_t>(c.scaled)
                                                 : static_cast<std::uint64_t>(c.scaled);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, "%04u", static_cast<unsigned>(magnitude % 10000));
    return {std::string(c.scaled < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." +
            fraction};
}

// Counts and adjustments replace the balance: a move recorded meanwhile is overwritten, as
// clients expect of a count.
void set_balance(Call& c, std::int32_t branch, std::int32_t location, std::int32_t product,
                 db::Decimal balance, db::Decimal before) {
    const db::DateTime now = module::local_date_time(c.now());
    c.db().execute(
        "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, SLDANT, ULTAJU, DTHRAJU) "
        "VALUES (:produto, :filial, :local, :saldo, :anterior, :hoje, :agora) "
        "ON DUPLICATE KEY UPDATE QNTPRD = VALUES(QNTPRD), SLDANT = VALUES(SLDANT), "
        "ULTAJU = VALUES(ULTAJU), DTHRAJU = VALUES(DTHRAJU)",
        {{"produto", product},
         {"filial", branch},
         {"local", location},
         {"saldo", std::move(balance)},
         {"anterior", std::move(before)},
         {"hoje", now.date},
         {"agora", now}});
    c.db().execute("UPDATE produto SET DTALTERACAO = :hoje WHERE CODI = :produto",
                   {{"hoje", now.date}, {"produto", product}});
}

void register_reads(module::Module& m) {
    m.method("QtdEstoque",
             {{"IdFilial", ParamType::Integer},
              {"idLocal", ParamType::Integer},
              {"idProduto", ParamType::Integer}},
             ResultType::Double, [](Call& c) -> transport::Result {
                 const auto& a = c.args();
                 const db::Value sum = c.db().scalar(
                     "SELECT COALESCE(SUM(QNTPRD), 0) + 0e0 FROM estoque WHERE ID_CODFIL = "
                     ":filial AND ID_CODLOC = :local AND ID_PRODUTO = :produto",
                     {{"filial", a.integer("IdFilial")},
                      {"local", a.integer("idLocal")},
                      {"produto", a.integer("idProduto")}});
                 const double* d = sum.get_if<double>();
                 return d != nullptr ? *d : 0.0;
             });

    m.query("GetEstoque",
            {{"idFilial", ParamType::Integer},
             {"idLocal", ParamType::Integer},
             {"idProduto", ParamType::Integer}},
            [](module::QueryBuilder& q, const transport::Arguments& a) {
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
                if (a.integer("idFilial") > 0)
                    q.sql("AND e.ID_CODFIL = :idFilial", "idFilial", a.integer("idFilial"));
                if (a.integer("idLocal") > 0)
                    q.sql("AND e.ID_CODLOC = :idLocal", "idLocal", a.integer("idLocal"));
                q.sql("ORDER BY e.ID_CODFIL");
            });

    m.query("GetEstoquelote", {{"idProduto", ParamType::Integer}, {"idLoja", ParamType::Integer}},
            [](module::QueryBuilder& q, const transport::Arguments& a) {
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
    m.method("GetAtualizaEstVenda",
             {{"Estoque", ParamType::String},
              {"EntSai", ParamType::String},
              {"sLote", ParamType::String},
              {"idFilial", ParamType::Integer},
              {"idEstoque", ParamType::Integer},
              {"idProduto", ParamType::Integer},
              {"Saldo", ParamType::Currency}},
             ResultType::String, [](Call& c) -> transport::Result {
                 const auto& a = c.args();
                 const StockMove move{.branch = a.integer("idFilial"),
                                      .location = a.integer("idEstoque"),
                                      .product = a.integer("idProduto"),
                                      .quantity = decimal_of(a.currency("Saldo")),
                                      .out = a.text("EntSai") == "S"};
                 const db::DateTime now = module::local_date_time(c.now());
                 const std::string which = a.text("Estoque");
                 if (which == "E") move_balance(c.db(), move, now);
                 if (which == "C") move_lot_balance(c.db(), move, a.text("sLote"), now);
                 return std::string();
             });

    m.recording("GetAtualizaEst",
                {{"idFilial", ParamType::Integer},
                 {"idEstoque", ParamType::Integer},
                 {"idProduto", ParamType::Integer},
                 {"Saldo", ParamType::Currency}},
                [](Call& c) {
                    const auto& a = c.args();
                    set_balance(c, a.integer("idFilial"), a.integer("idEstoque"),
                                a.integer("idProduto"), decimal_of(a.currency("Saldo")),
                                db::Decimal{"0"});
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
                    const db::DateTime now = module::local_date_time(c.now());
                    c.db().execute(
                        "INSERT INTO ajuste_estoque (DATAMOV, HORAMOV, TIPO_DOC, ID_FILIAL, "
                        "ID_LOCAL, ID_PRODUTO, SALDOSIST, SALDOFISICO, DIFERENCA, ajuCONTRO, "
                        "ID_USUARIO) VALUES (:hoje, :hora, :tipo, :filial, :local, :produto, "
                        ":sist, :fisico, :diferenca, :controlado, COALESCE((SELECT CODI FROM usu "
                        "WHERE USUARIO = :usuario LIMIT 1), 0))",
                        {{"hoje", now.date},
                         {"hora", db::Time{false, now.hour, now.minute, now.second, 0}},
                         {"tipo", a.currency("Diferenca").scaled > 0 ? "002" : "003"},
                         {"filial", a.integer("idFilial")},
                         {"local", a.integer("idEstoque")},
                         {"produto", a.integer("idProduto")},
                         {"sist", decimal_of(a.currency("SaldoSist"))},
                         {"fisico", decimal_of(a.currency("SaldoFisico"))},
                         {"diferenca", decimal_of(a.currency("Diferenca"))},
                         {"controlado", a.text("Controlado")},
                         {"usuario", a.text("Usuario")}});
                    set_balance(c, a.integer("idFilial"), a.integer("idEstoque"),
                                a.integer("idProduto"), decimal_of(a.currency("SaldoFisico")),
                                decimal_of(a.currency("SaldoSist")));
                });

    m.method("EstoqueInv",
             {{"ProdutoID", ParamType::Integer},
              {"LojaID", ParamType::Integer},
              {"LocalID", ParamType::Integer},
              {"Quantidade", ParamType::Currency},
              {"SLDANT", ParamType::Currency},
              {"Diferenca", ParamType::Currency}},
             ResultType::None, [](Call& c) -> transport::Result {
                 const auto& a = c.args();
                 const db::DateTime now = module::local_date_time(c.now());
                 const transport::Currency difference = a.currency("Diferenca");
                 // The month counters hold only the count's difference afterwards.
                 const transport::Currency entries{difference.scaled > 0 ? difference.scaled : 0};
                 const transport::Currency exits{difference.scaled > 0 ? 0 : -difference.scaled};
                 c.db().execute(
                     "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, SLDANT, "
                     "ENTMES, SAIMES, ULTAJU, DTHRAJU, DATA_ESTOQUE, DTHR_ALTERACAO) VALUES "
                     "(:produto, :filial, :local, :quantidade, :anterior, :entradas, :saidas, "
                     ":hoje, :agora, :hoje, :agora) ON DUPLICATE KEY UPDATE "
                     "QNTPRD = VALUES(QNTPRD), SLDANT = VALUES(SLDANT), ENTMES = VALUES(ENTMES), "
                     "SAIMES = VALUES(SAIMES), ULTAJU = VALUES(ULTAJU), DTHRAJU = VALUES(DTHRAJU), "
                     "DATA_ESTOQUE = VALUES(DATA_ESTOQUE), "
                     "DTHR_ALTERACAO = VALUES(DTHR_ALTERACAO)",
                     {{"produto", a.integer("ProdutoID")},
                      {"filial", a.integer("LojaID")},
                      {"local", a.integer("LocalID")},
                      {"quantidade", decimal_of(a.currency("Quantidade"))},
                      {"anterior", decimal_of(a.currency("SLDANT"))},
                      {"entradas", decimal_of(entries)},
                      {"saidas", decimal_of(exits)},
                      {"hoje", now.date},
                      {"agora", now}});
                 return transport::NoResult{};
             });
}

}  // namespace

void register_balances(module::Module& m) {
    register_reads(m);
    register_writes(m);
}

}  // namespace quorvi::methods::stock
