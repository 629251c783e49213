/*
 * Publishes the batch write and the filtered search of the table operadoravendas. The write takes
 * its columns from kSale; the search builds one SELECT from whichever filters are given and orders
 * it by CONTROLE. Two filters look into the catalogue tables operadoras and operadoraprodutos, so
 * their results depend on what those hold at the time of the call.
 */
#include "methods/recharge/sales.h"

namespace quorvi::methods::recharge {
namespace {

using namespace module::notation;

// A sale carries its own OPERADORA, NOMEPRODUTO and PRECO beside the codes, so these stay readable
// when the catalogue changes. CONTROLEPRODUTO holds the CONTROLE of a row of operadoraprodutos,
// which the Modelo filter relies on.
const Bindings kSale = {{"CONTROLE", Int},
                        {"COD_ONLINE", Int},
                        {"CONTROLEPRODUTO", Int},
                        {"CODIGOOPERADORA", Text},
                        {"OPERADORA", Text},
                        {"CODIGOPRODUTO", Text},
                        {"NOMEPRODUTO", Text},
                        {"REENVIO", Text},
                        {"PRECO", Float},
                        {"FACE", Float},
                        {"VENCIMENTO", Date},
                        {"PAGO", Text},
                        {"PIN", Text},
                        {"LOTE", Text},
                        {"SERIE", Text},
                        {"DDD", Text},
                        {"FONE", Text},
                        {"CODIGOASSINANTE", Text},
                        {"MENSAGEM", Text},
                        {"NSU", Int},
                        {"DATARV", DateTime},
                        {"POSSUIBOLETO", Text},
                        {"UF_TERMINAL", Text},
                        {"ID_TERMINAL", Text},
                        {"USUARIO_LOCAL", Text},
                        {"STATUS", Text},
                        {"DATASIS", Date},
                        {"HORASIS", Time}};

}  // namespace

void register_sales(module::Module& m) {
    m.batch("GetInsDelOperadoraVendas",
            {.table = "operadoravendas", .key = {"CONTROLE"}, .columns = kSale});

    // The dates come as text the database reads as dates.
    m.queries("GetOperadoraVendas",
              {{"IdVenda", ParamType::String},
               {"NomeOpera", ParamType::String},
               {"NomeProd", ParamType::String},
               {"dtIni", ParamType::String},
               {"dtFim", ParamType::String},
               {"Status", ParamType::String},
               {"Modelo", ParamType::String},
               {"campos", ParamType::String}},
              [](Call& c) {
                  const auto& a = c.args();
                  auto given = [&](const char* p) { return !a.text(p).empty(); };
                  QueryBuilder q;
                  q.sql("SELECT " +
                        c.catalogue().column_list(c.db(), "operadoravendas", a.text("campos")))
                      .sql("FROM operadoravendas WHERE CONTROLE > 0");
                  if (given("IdVenda"))
                      q.sql("AND CONTROLE = :IdVenda", "IdVenda", a.text("IdVenda"));
                  // Compares the operator's present name in operadoras, not the sale's own
                  // OPERADORA: after a renaming, old sales are found under the new name. NomeProd
                  // below works the other way and reads the name stored with the sale.
                  if (given("NomeOpera"))
                      q.sql("AND CODIGOOPERADORA IN (SELECT CODIGOOPERADORA FROM operadoras")
                          .sql("WHERE NOMEOPERADORA LIKE :NomeOpera)", "NomeOpera",
                               a.text("NomeOpera"));
                  if (given("NomeProd"))
                      q.sql("AND NOMEPRODUTO LIKE :NomeProd", "NomeProd", a.text("NomeProd"));
                  if (given("Modelo"))
                      q.sql("AND CONTROLEPRODUTO IN (SELECT CONTROLE FROM operadoraprodutos")
                          .sql("WHERE MODELORECARGA LIKE :Modelo)", "Modelo", a.text("Modelo"));
                  // Status must match exactly, while the name and model filters take LIKE
                  // patterns.
                  if (given("Status")) q.sql("AND STATUS = :Status", "Status", a.text("Status"));
                  // Both bounds are inclusive and independent: the same day in dtIni and dtFim
                  // gives that day's sales, and dtIni alone leaves the end open.
                  if (given("dtIni")) q.sql("AND DATASIS >= :dtIni", "dtIni", a.text("dtIni"));
                  if (given("dtFim")) q.sql("AND DATASIS <= :dtFim", "dtFim", a.text("dtFim"));
                  q.sql("ORDER BY CONTROLE");
                  return std::vector<Query>{q.take()};
              });
}

}  // namespace quorvi::methods::recharge
