/*
 * Registers reading and writing for sellers, and writing for employees, prescribers, buyers and
 * the time clock. Apart from the seller search, which builds its SQL from the filters received,
 * everything here is declared as a batch: a table, the key that finds a row and the typed columns
 * to write. What differs between the batches is where a new row's key comes from and which values
 * the server supplies itself.
 */
#include "methods/masterdata/staff.h"

namespace quorvi::methods::masterdata {
namespace {

using namespace module::notation;
using module::containing;

// Used by both the seller search and the seller batch, so the two always declare the same secret
// columns. Another column of this kind belongs in this list, not in one of the registrations.
const std::vector<std::string> kSellerSecrets = {"SENHA"};

// The search returns the columns the caller lists in campos and joins the filled filters with AND.
// With id empty, Nome "ana" and cpf "123", a seller must match both the name and the CPF.
void register_sellers(module::Module& m) {
    m.queries("getVendedor",
              {{"id", ParamType::String},
               {"Ven", ParamType::String},
               {"Nome", ParamType::String},
               {"cpf", ParamType::String},
               {"campos", ParamType::String}},
              [](Call& c) {
                  const auto& a = c.args();
                  QueryBuilder q;
                  // Column names cannot be bound, so the caller's list goes through the catalogue
                  // before it enters the SQL text. The condition CODVEN > 0 leaves out sellers
                  // numbered zero or below and lets each optional filter begin with AND.
                  q.sql("SELECT " + c.catalogue().column_list(c.db(), "vendedor", a.text("campos")))
                      .sql("FROM vendedor WHERE CODVEN > 0")
                      .secrets(kSellerSecrets);
                  // The code must match exactly, while the three filters below find their text
                  // anywhere in the column. An empty parameter adds no condition.
                  if (!a.text("id").empty()) q.sql("AND CODVEN = :id", "id", a.text("id"));
                  if (!a.text("Ven").empty())
                      q.sql("AND VENDEDOR LIKE :Ven", "Ven", containing(a.text("Ven")));
                  if (!a.text("Nome").empty())
                      q.sql("AND NOME LIKE :Nome", "Nome", containing(a.text("Nome")));
                  if (!a.text("cpf").empty())
                      q.sql("AND CPF LIKE :cpf", "cpf", containing(a.text("cpf")));
                  q.sql("ORDER BY CODVEN");
                  return std::vector<Query>{q.take()};
              });

    // CODVEN is both the key and a written column, so the seller's number is part of the row.
    // SENHA is written like the other text columns and is also declared secret.
    m.batch("GetInsDelVendedor", {.table = "vendedor",
                                  .key = {"CODVEN"},
                                  .columns = {{"CODVEN", Int},
                                              {"VENDEDOR", Text},
                                              {"NOME", Text},
                                              {"TAXAVI", Float},
                                              {"TAXAPR", Float},
                                              {"TAXACC", Float},
                                              {"TAXACD", Float},
                                              {"DESCMAX", Float},
                                              {"DESCMAX_GER", Float},
                                              {"CODFUN", Int},
                                              {"VLRARR", Float},
                                              {"IDEMPRESA", Int},
                                              {"CPF", Text},
                                              {"SENHA", Text}},
                                  .secrets = kSellerSecrets});
}

// Employees and prescribers carry their key CODIGO among the written columns; for employees it is
// also declared as the computed key. Buyers are keyed by an ID that is absent from their columns,
// so adding it there would change how new buyers are numbered.
void register_people(module::Module& m) {
    m.batch("GetInsDelFuncionarios",
            {.table = "funcionarios",
             .key = {"CODIGO"},
             .columns =
                 {{"CODIGO", Int},     {"CPF", Text},      {"NOME", Text},    {"FUNCAO", Text},
                  {"DTADMICAO", Date}, {"SALARIO", Float}, {"COMSS", Float},  {"ComisVlr", Float},
                  {"AGENCIA", Text},   {"CONTACO", Text},  {"BANCO", Text},   {"FLAGAT", Text},
                  {"QTDDEP", Int},     {"QTDFLT", Int},    {"CALCULO", Text}, {"FALTA", Text},
                  {"MOTORISTA", Text}, {"SALCONT", Float}, {"TPOCOB", Text},  {"FRMPAG", Text},
                  {"APELIDO", Text},   {"ENDERECO", Text}, {"BAIRRO", Text},  {"CIDADE", Text},
                  {"CEP", Text},       {"FONE01", Text},   {"FONE02", Text},  {"TIPOFUNC", Int}},
             .computed_key = "CODIGO"});

    m.batch("GetInsDelPrescritor", {.table = "prescritor",
                                    .key = {"CODIGO"},
                                    .columns = {{"CODIGO", Int},
                                                {"NOMEPR", Text},
                                                {"CONSEL", Text},
                                                {"CONSUF", Text},
                                                {"NREGISTRO", Text},
                                                {"RMS_REGISTRO", Text},
                                                {"DTEMISSAO", Date},
                                                {"DATA_ALTER", Date}}});

    // The database numbers new buyers.
    m.batch("GetInsDelComprador", {.table = "comprador",
                                   .key = {"ID"},
                                   .columns = {{"NOME", Text},
                                               {"TIPO_DOC", Text},
                                               {"DOCUMENTO", Text},
                                               {"RG_OE", Text},
                                               {"RG_UF", Text},
                                               {"ENDERECO", Text},
                                               {"NUMERO", Text},
                                               {"BAIRRO", Text},
                                               {"CIDADE", Text},
                                               {"CIDADE_UF", Text},
                                               {"TELEFONE", Text},
                                               {"SEXO", Text},
                                               {"NASCIMENTO", Date}}});
}

}  // namespace

// Registers sellers and people first, then the time clock. The clock has no general key: its
// update and its delete each name the columns that find the entry. A clock-out also writes ENTRADA
// from the row, so the entry time has to be sent along with it, while SAIDA comes from the server.
void register_staff(module::Module& m) {
    register_sellers(m);
    register_people(m);
    // Clocking in ("I") and out ("A") take the server's clock; an entry is found by its date,
    // period, employee and sequence, and deleted only when its times match too.
    m.batch("GetInsDelPonto", {.table = "ponto",
                               .columns = {{"DATA", Date, server_date},
                                           {"ENTRADA", Time, server_time},
                                           {"SAIDA", Time},
                                           {"TURNO", Text},
                                           {"ID_FUNCIONARIO", Int},
                                           {"SEQ", Int}},
                               .codes = "I",
                               .updates = {{"A",
                                            {"DATA", "TURNO", "ID_FUNCIONARIO", "SEQ"},
                                            {{"ENTRADA", Time}, {"SAIDA", Time, server_time}}}},
                               .deletes = {{"D",
                                            {{"DATA", Date},
                                             {"TURNO", Text},
                                             {"ID_FUNCIONARIO", Int},
                                             {"ENTRADA", Time},
                                             {"SAIDA", Time},
                                             {"SEQ", Int}}}}});
}

}  // namespace quorvi::methods::masterdata
