/*
 * Defines the searches and the row maintenance of the tables that classify products: groups,
 * subgroups, departments, laboratories, NCM codes, units, suppliers, product types and labels.
 * register_classification passes one Module to register_queries, whose lambdas build SQL from a
 * client's arguments, and then to register_writes, which describes each maintained table by its
 * key and typed columns. Values from the caller travel as named parameters. A column chosen by the
 * caller goes through the catalogue first, because a name has to become part of the SQL text
 * itself.
 */
#include "methods/masterdata/classification.h"

#include "module/db/batch.h"

namespace quorvi::methods::masterdata {
namespace {

using namespace module::notation;

// The SQL pieces have no blanks at their ends, as in "FROM grupo" followed by "WHERE", so these
// methods rely on the builder to keep successive pieces apart.
void register_queries(module::Module& m) {
    m.query("GetBuscaGrupo", {{"sTesto", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT CODI, DESCRICAO, SEL, grpMOVEST, gCOMISSAO, grpQTDGUM, DATA_ALTER,")
                    .sql("gDesconto, grpMARGEM, MASCFEM, gDESCO_GER FROM grupo");
                // Empty text leaves out the whole WHERE, so groups with a null DESCRICAO are
                // listed too; once there is text, LIKE drops them.
                if (!a.text("sTesto").empty())
                    q.sql("WHERE DESCRICAO LIKE :sTesto", "sTesto", containing(a.text("sTesto")));
                q.sql("ORDER BY DESCRICAO");
            });

    m.query("GetAbreGrupo", {{"idGrupo", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT * FROM grupo WHERE CODI = :idGrupo", "idGrupo", a.integer("idGrupo"));
            });

    m.query("GetBuscaSubGrupo", {{"idGrupo", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                // idGrupo is not optional: 0 looks for subgroups stored under group 0 instead of
                // listing those of all groups.
                q.sql("SELECT * FROM subgrupo WHERE CODGRUPO = :idGrupo", "idGrupo",
                      a.integer("idGrupo"))
                    .sql("ORDER BY DESCRICA");
            });

    m.query("GetBuscaDepartamento", {{"sTesto", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                // The filter is present even when sTesto is empty, so a department with a null
                // Descricao is not returned.
                q.sql("SELECT Cod_Departamento, Departamento, Descricao FROM departamento")
                    .sql("WHERE Descricao LIKE :sTesto", "sTesto",
                         starting_with(trimmed(a.text("sTesto"))))
                    .sql("ORDER BY Descricao");
            });

    m.query("GetBuscaLaboratorio", {{"sTesto", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                // Without an ORDER BY the database may return the rows in any order; a client that
                // needs them sorted has to sort them.
                q.sql("SELECT CODLAB, NOMELAB, NOMEFANT FROM laboratorios")
                    .sql("WHERE NOMELAB LIKE :sTesto", "sTesto",
                         containing(trimmed(a.text("sTesto"))));
            });

    m.query("GetBuscaNCM", {{"sTesto", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT ID, NCM, DESCRICAO, ALIQUOTA_PIS, CST_PIS, ALIQUOTA_COFINS,")
                    .sql("CST_COFINS, ALIQ_NAC, ALIQ_IMP, NCM_CEST FROM ncm")
                    .sql("WHERE DESCRICAO LIKE :sTesto", "sTesto",
                         containing(trimmed(a.text("sTesto"))));
            });

    m.query("GetBuscaUnidade", {}, [](QueryBuilder& q, const Arguments&) {
        q.sql("SELECT ID, UNID, NOME, PODEFRACIONAR FROM unid ORDER BY NOME");
    });

    // The searched column is the caller's: used only when it is a column of fornecedor.
    m.queries("GetBuscaFornecedor", {{"sCampo", ParamType::String}, {"sTesto", ParamType::String}},
              [](Call& c) {
                  const auto& a = c.args();
                  // A column name cannot be bound like a value, so it is checked and quoted before
                  // it joins the SQL. It serves twice: a search on FANTASIA is also sorted by
                  // FANTASIA.
                  const std::string column = db::quote_identifier(
                      c.catalogue().column(c.db(), "fornecedor", a.text("sCampo")));
                  QueryBuilder q;
                  q.sql("SELECT CODIFOR, CNPJ, TIPO, NOME, FANTASIA, CEP, ENDER, BAIRRO, CIDADE,")
                      .sql("EST, FONE1, FONE2, CELULAR, FAX, EMAIL, ISNCEST FROM fornecedor")
                      .sql("WHERE " + column + " LIKE :sTesto", "sTesto",
                           starting_with(trimmed(a.text("sTesto"))))
                      .sql("ORDER BY " + column);
                  return std::vector<Query>{q.take()};
              });

    // Registered with queries because the column list needs the catalogue and the database, which
    // the Call provides and a plain query lambda does not receive.
    m.queries(
        "getTipoProduto",
        {{"id", ParamType::String}, {"desc", ParamType::String}, {"campos", ParamType::String}},
        [](Call& c) {
            const auto& a = c.args();
            QueryBuilder q;
            // The fixed condition keeps out codes of 0 or less and also opens the WHERE, so each
            // optional filter can start with AND. With id "3" and no desc, the conditions become
            // CODTPP > 0 AND CODTPP = :id.
            q.sql("SELECT " + c.catalogue().column_list(c.db(), "tipoprd", a.text("campos")))
                .sql("FROM tipoprd WHERE CODTPP > 0");
            if (!a.text("id").empty()) q.sql("AND CODTPP = :id", "id", a.text("id"));
            if (!a.text("desc").empty())
                q.sql("AND DSCTPP LIKE :desc", "desc", containing(a.text("desc")));
            q.sql("ORDER BY CODTPP");
            return std::vector<Query>{q.take()};
        });

    // The highest code present, for example 41 for groups 3, 40 and 41. On an empty table MAX
    // yields null, not 0, and reading the value reserves nothing.
    m.scalar("UltimoGrupo", {}, ResultType::Integer, "SELECT MAX(CODI) FROM grupo");

    // Numbers run per group: with subgroups 1/5 and 2/9, group 1 gives 5 and group 2 gives 9.
    m.scalar("UltimoSubGrupo", {{"vCODGRUPO", ParamType::Integer}}, ResultType::Integer,
             "SELECT MAX(CODSUBGP) FROM subgrupo WHERE CODGRUPO = :vCODGRUPO");
}

// Each batch is a plain description of a table. C++ requires designated initialisers to follow the
// order in which the members are declared, so .deletes cannot be moved ahead of .columns.
void register_writes(module::Module& m) {
    m.batch("GetInsDelGrupo", {.table = "grupo",
                               .key = {"CODI"},
                               .columns = {{"CODI", Int},
                                           {"DESCRICAO", Text},
                                           {"SEL", Text},
                                           {"grpMOVEST", Text},
                                           {"gCOMISSAO", Text},
                                           {"grpQTDGUM", Text},
                                           {"DATA_ALTER", Date},
                                           {"gDESCONTO", Text},
                                           {"grpMARGEM", Text},
                                           {"MASCFEM", Text},
                                           {"gDESCO_GER", Text}}});

    // Both key columns are needed to single out a row, since the same CODSUBGP can occur under
    // several groups.
    m.batch("GetInsDelSubGrupo", {.table = "subgrupo",
                                  .key = {"CODGRUPO", "CODSUBGP"},
                                  .columns = {{"CODGRUPO", Int},
                                              {"CODSUBGP", Int},
                                              {"DESCRICA", Text},
                                              {"MARKUP", Float},
                                              {"SEL", Text},
                                              {"DATA_ALTER", Date},
                                              {"MASCFEM", Text}}});

    m.batch("GetInsDelSecao",
            {.table = "secao",
             .key = {"CODSEC"},
             .columns = {{"CODSEC", Int}, {"NMESEC", Text}, {"PERCVD", Float}, {"PERCES", Float}}});

    // The TIPPRD of a tax rate is joined to CODTPP in GetBuscaAliquota, so removing or renumbering
    // a type takes its rates out of that search.
    m.batch("GetInsDelTipoProduto", {.table = "tipoprd",
                                     .key = {"CODTPP"},
                                     .columns = {{"CODTPP", Int},
                                                 {"DSCTPP", Text},
                                                 {"CLASSI", Int},
                                                 {"TRBPIS", Int},
                                                 {"TRBCOF", Int},
                                                 {"TRBISS", Int},
                                                 {"TRBICM", Int},
                                                 {"tpCODTRIB", Int}}});

    // The names are crossed on purpose: clients call GetInsDelEtiquetas for the item table and
    // GetInsDelKvtsiv for the labels. The database numbers new rows of both.
    m.batch(
        "GetInsDelEtiquetas",
        {.table = "kvtsiv",
         .key = {"ID"},
         .columns = {{"COD_ITEM", Int}, {"VL_UNIT", Float}, {"QTD", Float}, {"VL_ITEM", Float}}});

    // "DA" empties the label queue once the labels are printed, whatever rows come with it.
    m.batch("GetInsDelKvtsiv", {.table = "etiquetas",
                                .key = {"CODIGO"},
                                .columns = {{"CODPRD", Int},
                                            {"DESCRICAO", Text},
                                            {"REFERENCIA", Text},
                                            {"QT", Float},
                                            {"VALOR", Float}},
                                .deletes = {{"DA", {}}}});
}

}  // namespace

void register_classification(module::Module& m) {
    register_queries(m);
    register_writes(m);
}

}  // namespace quorvi::methods::masterdata
