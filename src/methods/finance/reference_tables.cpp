/*
 * Registers the searches and the maintenance of the small tables that finance refers to: chart of
 * accounts, cost centres, bank accounts, title types, banks, cards, payment terms, collectors,
 * taxes, vouchers and payroll items. Most searches share one shape: a column list checked by the
 * catalogue, a first condition that opens the WHERE, one AND for each filter filled in, and a
 * fixed order. Maintenance is mostly a description of table, key and columns handed to the batch
 * engine. The chart of accounts is the exception: its deletes first check the receivables and
 * payables, and its write method answers with a text for success, refusal and failure alike.
 */
#include "methods/finance/reference_tables.h"

#include <optional>

#include "module/db/connection.h"

namespace quorvi::methods::finance {
namespace {

using namespace module::notation;

// The documents that keep an account of the chart of accounts, in the order the refusal
// names them.
struct AccountUse {
    // Asks for one row that uses the account bound as :Id; LIMIT 1 lets the database stop at the
    // first, since the number of uses does not matter.
    const char* sql;
    // The line added to the refusal when the query finds a row. It brings its own line end, so the
    // lines can simply be joined.
    const char* line;
};
// A further table that stores an account needs an entry here; otherwise its use does not stop a
// delete. Both ConsultaExcluirPlanoConta and delete_accounts go through this list.
constexpr AccountUse kAccountUses[] = {
    {"SELECT 1 FROM receber WHERE PCONTA = :Id LIMIT 1", "-Receber movimento \r"},
    {"SELECT 1 FROM receberdetal WHERE PCONTA = :Id LIMIT 1", "-Receber detalhe movimento \r"},
    {"SELECT 1 FROM pagar WHERE PCONTA = :Id LIMIT 1", "-Pagar movimento \r"},
    {"SELECT 1 FROM pagardetal WHERE PCONTA = :Id LIMIT 1", "-Pagar detalhe movimento \r"},
};
// Ends in two carriage returns, which put an empty line between the heading and the lines of
// kAccountUses.
constexpr const char* kAccountInUse = "Impossível excluir, plano de conta possui: \r\r";
constexpr const char* kDeleteAccount = "DELETE FROM planocontas WHERE ID = :ID";

// Why the account cannot be deleted, or "" when it can. A failing check throws.
std::string account_use(db::Connection& db, const std::string& id) {
    std::string uses;
    // The checks go on after the first hit, so the refusal names all the kinds of documents at
    // once. An account used in receber and in pagar gives the heading followed by those two lines,
    // in the order of the array.
    for (const auto& use : kAccountUses) {
        if (db.exists(use.sql, {{"Id", id}})) uses += use.line;
    }
    // The empty text is returned without the heading, because callers take an empty answer to mean
    // that the account is unused.
    return uses.empty() ? uses : kAccountInUse + uses;
}

// The codes leave out "D": GetInsDelPlanoContas handles that one itself through delete_accounts,
// so that the use of an account is checked first.
const module::BatchSpec kPlanoContas = {.table = "planocontas",
                                        .key = {"ID"},
                                        .columns = {{"ID", Text},
                                                    {"DESCRICAO", Text},
                                                    {"ANASINT", Text},
                                                    {"VALOR", Extended},
                                                    {"VALORPERC", Extended},
                                                    {"TOTALP", Extended},
                                                    {"VLRREAL", Extended},
                                                    {"DEBCRED", Text},
                                                    {"PATRIMONIAL", Int},
                                                    {"NATUREZA", Text},
                                                    {"CON_CODIGO_MAE", Text},
                                                    {"GRUPO", Text},
                                                    {"AJUSTELUCROREAL", Int},
                                                    {"PCR_CODIGO", Text}},
                                        .codes = "IA"};

// Deleting accounts keeps those in use and still deletes the others, so it is not the
// engine's refusal, which keeps every row of the call.
void delete_accounts(Call& call, const dataset::Dataset& ds, std::optional<std::string>& refusal) {
    // Reads the ID alone, so the rows of a delete need not fill in the other columns.
    const Bindings key = {{"ID", Text}};
    std::vector<std::string> unused;
    // Sorts the rows before the first delete: the unused ids are collected and the others leave a
    // refusal. An error in a check therefore leaves the method with nothing deleted.
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        std::string id = read_row(ds, r, key).text("ID");
        std::string use = account_use(call.db(), id);
        // Each refusal replaces the one before. With A in use, B unused and C in use, B is deleted
        // and the answer is the text for C; the text does not name the account.
        if (use.empty())
            unused.push_back(std::move(id));
        else
            refusal = std::move(use);
    }
    // Covers the deletes alone, so they take effect together: an error in one of them leaves
    // before commit. When no account is unused, the loop does nothing and an empty transaction is
    // committed.
    db::Transaction whole(call.db());
    for (const auto& id : unused) call.db().execute(kDeleteAccount, {{"ID", id}});
    whole.commit();
}

// The search, the check and the maintenance of planocontas. The check and the delete share
// account_use, so a client that asks first sees the same reason that the delete would give.
void register_chart_of_accounts(module::Module& m) {
    m.queries(
        "getPlanoContas",
        {{"id", ParamType::String},
         {"descricao", ParamType::String},
         {"campos", ParamType::String},
         {"sdebcred", ParamType::String}},
        [](Call& c) {
            const auto& a = c.args();
            QueryBuilder q;
            // The condition on ID is there to open the WHERE for the filters below; it also leaves
            // out accounts whose ID is empty or null.
            q.sql("SELECT " + c.catalogue().column_list(c.db(), "planocontas", a.text("campos")))
                .sql("FROM planocontas WHERE ID <> ''");
            const std::string side = a.text("sdebcred");
            // Another value than C or D, the empty one included, is ignored and gives both sides.
            if (side == "C" || side == "D") q.sql("AND DEBCRED = :sdebcred", "sdebcred", side);
            // The id is used as the LIKE pattern as it comes: "1.%" finds the accounts that start
            // with "1.", and a text without wildcards matches just itself. The description goes
            // through containing instead.
            if (!a.text("id").empty()) q.sql("AND ID LIKE :id", "id", a.text("id"));
            if (!a.text("descricao").empty())
                q.sql("AND DESCRICAO LIKE :descricao", "descricao",
                      containing(a.text("descricao")));
            q.sql("ORDER BY ID");
            return std::vector<Query>{q.take()};
        });

    // Answers the reason against deleting the account, or an empty text when there is none. It
    // holds for the moment of the call: documents may be added afterwards, so delete_accounts
    // checks again. A failing check is an error here and not an answer.
    m.method("ConsultaExcluirPlanoConta", MethodKind::Read, {{"Id", ParamType::String}},
             ResultType::String,
             [](Call& c) -> Result { return account_use(c.db(), c.args().text("Id")); });

    // The method reports by its text: kRecordUpdated on success, the refusal when accounts were
    // kept, or the message of the error. A client has to compare the text, since a failure does
    // not reach it as one.
    m.method("GetInsDelPlanoContas", MethodKind::Write,
             {{"Tipo", ParamType::String}, {"ds", ParamType::DataSets}}, ResultType::String,
             [](Call& c) -> Result {
                 // The try starts before the dataset is read, so a bad argument is answered as
                 // text in the same way as a database error.
                 try {
                     const auto& ds = module::single_dataset(c, "ds");
                     const std::string tipo = c.args().text("Tipo");
                     // Whatever is not exactly "D" goes to the batch engine with the codes of
                     // kPlanoContas.
                     if (tipo != "D") {
                         module::apply_batch(c, kPlanoContas, tipo, ds);
                         return std::string(module::kRecordUpdated);
                     }
                     std::optional<std::string> refusal;
                     delete_accounts(c, ds, refusal);
                     // A refusal does not mean that nothing was done: the unused accounts of the
                     // same call are already deleted and committed by now.
                     return refusal.value_or(module::kRecordUpdated);
                 } catch (const std::exception& e) {
                     // Reached after an error in the batch or in delete_accounts; the message
                     // takes the place of the result.
                     return std::string(e.what());
                 }
             });
}

// A search of `table` by the caller's column list `list`, the rows from `first` on.
QueryBuilder search(Call& c, const char* table, const char* list, const char* first) {
    // Both table and first are written into the SQL as they are, so they have to be constants of
    // this code, as they are in the calls below; list is the name of the parameter, not the list
    // itself. The text goes through the catalogue for the given table.
    QueryBuilder q;
    q.sql("SELECT " + c.catalogue().column_list(c.db(), table, c.args().text(list)))
        .sql(std::string("FROM ") + table + " WHERE " + first);
    // The builder is returned unfinished, with the WHERE open, so that the caller can add its
    // filters and then the order before it takes the query.
    return q;
}

// Registers the read side of the other tables. Filters on text parameters are skipped when empty,
// those on whole numbers when 0 or less. The first condition on the key opens the WHERE and also
// hides rows whose key is empty, 0 or null.
void register_searches(module::Module& m) {
    m.queries(
        "getCCusto",
        {{"id", ParamType::String}, {"Desc", ParamType::String}, {"campos", ParamType::String}},
        [](Call& c) {
            const auto& a = c.args();
            QueryBuilder q = search(c, "ccusto", "campos", "CC <> ''");
            // The id is matched through containing, as the description is, while getPlanoContas
            // and getTipoTitulo take the caller's text as the pattern.
            if (!a.text("id").empty()) q.sql("AND CC LIKE :id", "id", containing(a.text("id")));
            if (!a.text("Desc").empty())
                q.sql("AND DESCRICAO LIKE :Desc", "Desc", containing(a.text("Desc")));
            q.sql("ORDER BY CC");
            return std::vector<Query>{q.take()};
        });

    m.queries(
        "getConta",
        {{"id", ParamType::Integer}, {"nome", ParamType::String}, {"campos", ParamType::String}},
        [](Call& c) {
            const auto& a = c.args();
            QueryBuilder q = search(c, "scicts", "campos", "CODIGOCC > 0");
            // The id is a whole number here, so 0 stands for no filter; that loses nothing, since
            // the first condition asks for CODIGOCC above 0.
            if (a.integer("id") > 0) q.sql("AND CODIGOCC = :id", "id", a.integer("id"));
            if (!a.text("nome").empty())
                q.sql("AND NMECONTA LIKE :nome", "nome", containing(a.text("nome")));
            q.sql("ORDER BY CODIGOCC");
            return std::vector<Query>{q.take()};
        });

    m.queries("getTipoTitulo",
              {{"id", ParamType::String},
               {"descricao", ParamType::String},
               {"campos", ParamType::String}},
              [](Call& c) {
                  const auto& a = c.args();
                  QueryBuilder q = search(c, "tiptit", "campos", "CODTIPO <> ''");
                  // The code is matched with LIKE and the caller's own wildcards; without any it
                  // has to be the full code.
                  if (!a.text("id").empty()) q.sql("AND CODTIPO LIKE :id", "id", a.text("id"));
                  if (!a.text("descricao").empty())
                      q.sql("AND NMETIPO LIKE :descricao", "descricao",
                            containing(a.text("descricao")));
                  q.sql("ORDER BY CODTIPO");
                  return std::vector<Query>{q.take()};
              });

    // CODBCO is text: the bank's number is compared as its text.
    m.query("getBanco", {{"IdControle", ParamType::Integer}, {"CodBanco", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                // The columns are fixed: there is no campos parameter, so the catalogue is not
                // asked and the builder that m.query hands in is enough.
                q.sql("SELECT * FROM banco WHERE CONTROLE > 0");
                if (a.integer("CodBanco") > 0)
                    q.sql("AND CODBCO = :CodBanco", "CodBanco",
                          std::to_string(a.integer("CodBanco")));
                // The two filters add up: with both given, a row has to match the bank's number
                // and its CONTROLE.
                if (a.integer("IdControle") > 0)
                    q.sql("AND CONTROLE = :IdControle", "IdControle", a.integer("IdControle"));
                q.sql("ORDER BY CODBCO");
            });

    m.query("getCartao", {{"IdCartao", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                // Like getBanco, this answers all the columns of the table; without an id it lists
                // the cards by name.
                q.sql("SELECT * FROM cartao WHERE CODADMIN > 0");
                if (a.integer("IdCartao") > 0)
                    q.sql("AND CODADMIN = :IdCartao", "IdCartao", a.integer("IdCartao"));
                q.sql("ORDER BY NMEADMIN");
            });

    m.queries(
        "getPrazo",
        {{"id", ParamType::String}, {"apelido", ParamType::String}, {"campos", ParamType::String}},
        [](Call& c) {
            const auto& a = c.args();
            QueryBuilder q = search(c, "prazo", "campos", "CODI > 0");
            // The id is a text, and an empty one is the sign of no filter. "0" is bound as a value
            // and finds nothing, because CODI has to be above 0 as well.
            if (!a.text("id").empty()) q.sql("AND CODI = :id", "id", a.text("id"));
            if (!a.text("apelido").empty())
                q.sql("AND APELIDO LIKE :apelido", "apelido", containing(a.text("apelido")));
            q.sql("ORDER BY CODI");
            return std::vector<Query>{q.take()};
        });

    m.queries("getCobrador",
              {{"id", ParamType::String},
               {"Cpf", ParamType::String},
               {"Nome", ParamType::String},
               {"fone", ParamType::String},
               {"campos", ParamType::String}},
              [](Call& c) {
                  const auto& a = c.args();
                  QueryBuilder q = search(c, "cobrador", "campos", "CODI > 0");
                  if (!a.text("Cpf").empty())
                      q.sql("AND CPF LIKE :Cpf", "Cpf", containing(a.text("Cpf")));
                  if (!a.text("Nome").empty())
                      q.sql("AND NOME LIKE :Nome", "Nome", containing(a.text("Nome")));
                  // One bound value serves the three places where :fone stands. The parentheses
                  // keep the ORs together: without them a match in FONE2 or CELULAR would bypass
                  // the conditions before it, and the one on the id would apply to CELULAR alone.
                  if (!a.text("fone").empty())
                      q.sql("AND (FONE1 LIKE :fone OR FONE2 LIKE :fone OR CELULAR LIKE :fone)",
                            "fone", containing(a.text("fone")));
                  if (!a.text("id").empty()) q.sql("AND CODI = :id", "id", a.text("id"));
                  q.sql("ORDER BY CODI");
                  return std::vector<Query>{q.take()};
              });

    m.queries(
        "getTributos",
        {{"id", ParamType::String}, {"desc", ParamType::String}, {"campos", ParamType::String}},
        [](Call& c) {
            const auto& a = c.args();
            QueryBuilder q = search(c, "tributos", "campos", "CODIGO > 0");
            // An exact match on CODIGO, while the description below is matched with LIKE.
            if (!a.text("id").empty()) q.sql("AND CODIGO = :id", "id", a.text("id"));
            if (!a.text("desc").empty())
                q.sql("AND DESCRICAO LIKE :desc", "desc", containing(a.text("desc")));
            q.sql("ORDER BY CODIGO");
            return std::vector<Query>{q.take()};
        });

    m.queries(
        "getVales",
        {{"id", ParamType::String}, {"idFun", ParamType::String}, {"Campos", ParamType::String}},
        [](Call& c) {
            const auto& a = c.args();
            // The parameter is declared as "Campos" in this method and in getVerbas, so that
            // spelling is passed on instead of the "campos" of the other searches.
            QueryBuilder q = search(c, "vales", "Campos", "CODFUNIT > 0");
            if (!a.text("id").empty()) q.sql("AND CODFUNIT = :id", "id", a.text("id"));
            // CODFUNIT, compared with id, is the key by which GetInsDelVales maintains the rows;
            // idFun filters on the separate column CODFUN, which can give several rows.
            if (!a.text("idFun").empty()) q.sql("AND CODFUN = :idFun", "idFun", a.text("idFun"));
            q.sql("ORDER BY CODFUNIT");
            return std::vector<Query>{q.take()};
        });

    m.queries("getVerbas",
              {{"id", ParamType::String}, {"vz", ParamType::String}, {"Campos", ParamType::String}},
              [](Call& c) {
                  const auto& a = c.args();
                  // The rows come from fopag, the table that GetInsDelFoPag maintains, so a column
                  // list has to name the columns of fopag.
                  QueryBuilder q = search(c, "fopag", "Campos", "CODIGO > 0");
                  if (!a.text("id").empty()) q.sql("AND CODIGO = :id", "id", a.text("id"));
                  // VEZES can be searched here but is not among the columns that GetInsDelFoPag
                  // writes.
                  if (!a.text("vz").empty()) q.sql("AND VEZES = :vz", "vz", a.text("vz"));
                  // Sorts by DSCPVT from the highest down and by CODIGO upwards within it; DESC
                  // applies to the first column alone.
                  q.sql("ORDER BY DSCPVT DESC, CODIGO");
                  return std::vector<Query>{q.take()};
              });
}

// Registers the write side as descriptions for the batch engine: table, key column and the columns
// with the type each is bound as. The key stands among the columns too, unlike CONTROLE in
// GetInsDelReceber and GetInsDelPagar. A new column of a table has to be added here before a
// client can store it.
void register_maintenance(module::Module& m) {
    // CC is bound as text, in line with getCCusto, which compares it with an empty text and with
    // LIKE.
    m.batch("GetInsDelCCusto",
            {.table = "ccusto", .key = {"CC"}, .columns = {{"CC", Text}, {"DESCRICAO", Text}}});

    // Maintains the table that getConta searches. The balances SALDOCRE, SALDODEB, SALDOGER and
    // SALDO_INICIAL are bound from the client's rows like the other columns; nothing is computed
    // from CREDITOS and DEBITOS here.
    m.batch("GetInsDelContas",
            {.table = "scicts",
             .key = {"CODIGOCC"},
             .columns = {{"CODIGOCC", Int},       {"BCOCODIG", Text},  {"BCONOME", Text},
                         {"AGECODIG", Text},      {"AGEDIGCO", Text},  {"AGENOME", Text},
                         {"NUMCONTA", Text},      {"DATAFECH", Date},  {"SALDOCRE", Float},
                         {"SALDODEB", Float},     {"SALDOGER", Float}, {"TPOCONTA", Text},
                         {"NMECONTA", Text},      {"CAIXASEQ", Int},   {"SITUACAO", Text},
                         {"TIPOCONTA", Text},     {"IMPPAD", Text},    {"MODIMP", Int},
                         {"PORTA", Int},          {"TPOIMP", Int},     {"CALCVLQT", Text},
                         {"TPOIMPBO", Int},       {"PORTABO", Int},    {"MODIMPBO", Int},
                         {"IMPPADBO", Text},      {"CREDITOS", Float}, {"DEBITOS", Float},
                         {"SALDO_INICIAL", Float}}});

    // CODTIPO is bound as text here and in kPayableColumns, while kReceivable binds its column of
    // that name as a whole number.
    m.batch(
        "GetInsDelTipoTitulo",
        {.table = "tiptit", .key = {"CODTIPO"}, .columns = {{"CODTIPO", Text}, {"NMETIPO", Text}}});

    // A card stored with a CODADMIN of 0 or less would not show up in getCartao, whose first
    // condition asks for a positive one.
    m.batch("GetInsDelCartao", {.table = "cartao",
                                .key = {"CODADMIN"},
                                .columns = {{"CODADMIN", Int},
                                            {"NMEADMIN", Text},
                                            {"CODICLIE", Int},
                                            {"NOMECLIE", Text},
                                            {"PRAZOVEN", Int},
                                            {"TXACOBRA", Float},
                                            {"TXACOBFI", Float},
                                            {"TEMTEF", Text},
                                            {"TPOCRT", Text},
                                            {"TPOTEF", Text},
                                            {"BANDEIRA", Text}}});

    // The client chooses CODI.
    m.batch("GetInsDelPrazo", {.table = "prazo",
                               .key = {"CODI"},
                               .columns = {{"CODI", Int},
                                           {"SIGLA", Text},
                                           {"DESCRICAO", Text},
                                           {"APELIDO", Text},
                                           {"QT", Text},
                                           {"ACRESCFIN", Float},
                                           {"A", Text},
                                           {"B", Text},
                                           {"C", Text},
                                           {"D", Text},
                                           {"F", Text},
                                           {"G", Text},
                                           {"H", Text},
                                           {"I", Text},
                                           {"J", Text},
                                           {"L", Text},
                                           {"M", Text},
                                           {"N", Text},
                                           {"LISTA", Text},
                                           {"TPVENC", Text},
                                           {"DADOSCH", Text},
                                           {"DADOSEM", Text},
                                           {"GERATRC", Text},
                                           {"CODHIST", Int},
                                           {"CODHISTREC", Int},
                                           {"CODCLI", Int},
                                           {"CLIENTE", Text},
                                           {"CODTIPO", Text},
                                           {"NOMTIPO", Text},
                                           {"DESCONTO", Float},
                                           {"QTDPARC", Int},
                                           {"PRMGUN", Text},
                                           {"PCONTA", Text},
                                           {"PCONTAR", Text},
                                           {"CMPSLD", Text},
                                           {"ORDEM", Int},
                                           {"TEF", Text},
                                           {"TEF_TIPO_GP", Text},
                                           {"IMPRIME_VINCULADO", Text},
                                           {"CODIGO", Text},
                                           {"GERA_PARCELAS", Text},
                                           {"PERMITE_TROCO", Text},
                                           {"CRITICA_CLI", Text}}});

    // FONE1, FONE2 and CELULAR are the three columns that the fone filter of getCobrador looks
    // through; a further number column would have to be added there too.
    m.batch("GetInsDelCobrador", {.table = "cobrador",
                                  .key = {"CODI"},
                                  .columns = {{"CODI", Int},
                                              {"NOME", Text},
                                              {"APELIDO", Text},
                                              {"CPF", Text},
                                              {"RG", Text},
                                              {"ENDER", Text},
                                              {"CEP", Text},
                                              {"BAIRRO", Text},
                                              {"CIDADE", Text},
                                              {"FONE1", Text},
                                              {"FONE2", Text},
                                              {"CELULAR", Text},
                                              {"EMAIL", Text},
                                              {"RECEBEC", Text},
                                              {"COMISSAO", Float}}});

    // The key is CODFUNIT and not the similar CODFUN, which is an ordinary column. The three dates
    // are bound as Date, the amounts VALOR and DEBITO as Float.
    m.batch("GetInsDelVales", {.table = "vales",
                               .key = {"CODFUNIT"},
                               .columns = {{"CODFUNIT", Int},
                                           {"CODFUN", Int},
                                           {"DATA", Date},
                                           {"HISTORICO", Text},
                                           {"VALOR", Float},
                                           {"FLAGDC", Text},
                                           {"DTAPQUIT", Date},
                                           {"DATAQUIT", Date},
                                           {"DEBITO", Float},
                                           {"FORMA", Text}}});

    // The columns of fopag that clients can store; getVerbas reads the same table. VLRVRB is bound
    // from the row like QTDVRB and VLRUNT, not worked out from them here.
    m.batch("GetInsDelFoPag", {.table = "fopag",
                               .key = {"CODIGO"},
                               .columns = {{"CODIGO", Int},
                                           {"CODFUN", Int},
                                           {"MESLAN", Int},
                                           {"ANOLAN", Int},
                                           {"CODVRB", Int},
                                           {"QTDVRB", Int},
                                           {"VLRUNT", Float},
                                           {"VLRVRB", Float},
                                           {"DSCPVT", Text}}});
}

}  // namespace

// The one entry point for these tables. The three groups register on the same module, and none
// uses a result of another.
void register_reference_tables(module::Module& m) {
    register_chart_of_accounts(m);
    register_searches(m);
    register_maintenance(m);
}

}  // namespace quorvi::methods::finance
