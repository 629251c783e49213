/*
 * Serves two kinds of agreement, kept in tables whose names differ by one letter: convenios holds
 * the members of a client's agreement, with dependants in depend_conv, and convenio holds the bank
 * agreements of the branches. On the member side the methods meet in receber: the limit check sums
 * the open receivables, CarregaCtsConveniado lists the same ones, and SetFechamentoConv marks
 * receivables closed, after which they drop out of both. The look-ups add a filter only for
 * arguments that are set, and changes to the agreement tables go through batch descriptions.
 */
#include "methods/finance/agreements.h"

namespace quorvi::methods::finance {
namespace {

using namespace module::notation;

// The receivables that make up a member's open agreement balance: not cancelled, not settled
// and not yet closed with the agreement's accounts.
constexpr const char* kOpenAgreementReceivables =
    "FROM receber WHERE CODCLI = :idCliente AND rCODCVN = :idConveniado "
    "AND COALESCE(CANCEL, '') <> 'S' AND SALDO <> 0 AND COALESCE(TIPOBAIXA, '') <> 'T' "
    "AND COALESCE(CTS_FECHADO, '') <> 'S'";

// No member is named, so one run covers the receivables of all the client's members. SALDO > 0 is
// narrower than the <> 0 above: receivables with a negative balance are not marked and go on
// counting in the open sum. SetFechamentoConv appends its period to this text, so it has to end
// inside the WHERE clause.
constexpr const char* kCloseAccounts =
    "UPDATE receber SET CTS_FECHADO = 'S', DT_CTS_FECHADO = :today "
    "WHERE CODCLI = :id AND SALDO > 0 AND COALESCE(TIPOBAIXA, '') <> 'T' "
    "AND COALESCE(CANCEL, '') <> 'S'";

void register_members(module::Module& m) {
    m.method("GetLimiteConveniado", MethodKind::Read,
             {{"idCliente", ParamType::Integer},
              {"idConveniado", ParamType::Integer},
              {"vLimite", ParamType::Double},
              {"vValor", ParamType::Double}},
             ResultType::Boolean, [](Call& c) -> Result {
                 const auto& a = c.args();
                 // SUM over no rows is NULL, which double_or turns into 0.0, so a member with
                 // nothing open is measured by vValor alone.
                 const double open = c.db()
                                         .scalar(std::string("SELECT CAST(SUM(SALDO) AS DOUBLE) ") +
                                                     kOpenAgreementReceivables,
                                                 c.params())
                                         .double_or(0.0);
                 // The limit is the caller's vLimite; cLIMITE in convenios is not read here. With
                 // vLimite 500, vValor 120 and 380 open, 500 >= 500 gives true; with 381 open the
                 // answer is false.
                 return a.real("vLimite") >= a.real("vValor") + open;
             });

    m.query("CarregaCtsConveniado",
            {{"idCliente", ParamType::Integer}, {"idConveniado", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                // The parts have no spaces at their edges and rely on the builder to separate
                // them, whereas the plain string join in GetLimiteConveniado brings its own space
                // before FROM.
                q.sql("SELECT DATALANC, NUMDOC, SEQDOC, DTVENC, SALDO, JUROS, VRCORRIGIDO")
                    .sql(kOpenAgreementReceivables)
                    .sql("ORDER BY DTVENC")
                    .bind("idCliente", a.integer("idCliente"))
                    .bind("idConveniado", a.integer("idConveniado"));
            });

    // Dti and Dtf are dates as text in the database's own form.
    m.recording("SetFechamentoConv",
                {{"id", ParamType::Integer},
                 {"TipoDt", ParamType::Integer},
                 {"Dti", ParamType::String},
                 {"Dtf", ParamType::String}},
                [](Call& c) {
                    std::string sql = kCloseAccounts;
                    // TipoDt chooses the column the period applies to, and BETWEEN includes both
                    // end dates. For a value other than 0 or 1 no period is added, and the update
                    // reaches the client's receivables of all dates. The added texts start with a
                    // space because they are joined straight onto the statement.
                    switch (c.args().integer("TipoDt")) {
                        case 0:
                            sql += " AND DATALANC BETWEEN :Dti AND :Dtf";
                            break;
                        case 1:
                            sql += " AND DTVENC BETWEEN :Dti AND :Dtf";
                            break;
                    }
                    db::Params p = c.params();
                    // The closing date is not an argument of the call, so it is added to the
                    // call's own parameters for DT_CTS_FECHADO.
                    p.set("today", db::to_string(c.today()));
                    c.db().execute(sql, p);
                });

    m.query("getConvenios",
            {{"seq", ParamType::Integer},
             {"IdCliente", ParamType::Integer},
             {"opcao", ParamType::Integer},
             {"Nome", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                // A seq of 0 gives a list with four columns, and 7 gives all columns of the rows
                // with CODCONV 7. A negative seq also gives all columns but no CODCONV filter,
                // which needs seq > 0. The fixed CODCLI > 0 gives the WHERE clause a first
                // condition, so the later parts can start with AND.
                q.sql(a.integer("seq") != 0 ? "SELECT *" : "SELECT CODCONV, CONVENIADO, CPF, SETOR")
                    .sql("FROM convenios WHERE CODCLI > 0");
                if (a.integer("IdCliente") > 0)
                    q.sql("AND CODCLI = :IdCliente", "IdCliente", a.integer("IdCliente"));
                if (a.integer("seq") > 0) q.sql("AND CODCONV = :seq", "seq", a.integer("seq"));
                const std::string nome = a.text("Nome");
                if (!nome.empty()) {
                    // The text is matched as a pattern for 0 and by equality for 1 and 2. For
                    // another opcao it is ignored and does not narrow the list.
                    switch (a.integer("opcao")) {
                        case 0:
                            q.sql("AND CONVENIADO LIKE :Nome", "Nome", containing(nome));
                            break;
                        case 1:
                            q.sql("AND CPF = :Nome", "Nome", nome);
                            break;
                        case 2:
                            q.sql("AND convRG_OE = :Nome", "Nome", nome);
                            break;
                    }
                }
                q.sql("ORDER BY CONVENIADO");
            });

    m.query("GetDepend_conv",
            {{"ID", ParamType::Integer},
             {"IdCliente", ParamType::Integer},
             {"IdConv", ParamType::Integer},
             {"opcao", ParamType::Integer},
             {"Nome", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                // Works like seq in getConvenios: a non-zero ID widens the columns, but only a
                // positive one filters.
                q.sql(a.integer("ID") != 0 ? "SELECT *"
                                           : "SELECT ID, NOME_DEPEND, DCODCARTAO, PARENTESCO")
                    .sql("FROM depend_conv WHERE ID_CLIENTE > 0");
                if (a.integer("IdCliente") > 0)
                    q.sql("AND ID_CLIENTE = :IdCliente", "IdCliente", a.integer("IdCliente"));
                if (a.integer("IdConv") > 0)
                    q.sql("AND ID_CONVENIO = :IdConv", "IdConv", a.integer("IdConv"));
                if (a.integer("ID") > 0) q.sql("AND ID = :ID", "ID", a.integer("ID"));
                const std::string nome = a.text("Nome");
                if (!nome.empty()) {
                    // The numbers do not carry over from getConvenios: 1 means depRG_OE here but
                    // CPF there.
                    switch (a.integer("opcao")) {
                        case 0:
                            q.sql("AND NOME_DEPEND LIKE :Nome", "Nome", containing(nome));
                            break;
                        case 1:
                            q.sql("AND depRG_OE = :Nome", "Nome", nome);
                            break;
                    }
                }
                q.sql("ORDER BY NOME_DEPEND");
            });

    // Both key parts are columns too, so a new member's row carries its own numbers. The key is
    // the pair, so CODCONV alone, as when getConvenios gets a seq without IdCliente, may match
    // members of several clients.
    m.batch("GetInsDelConvenios", {.table = "convenios",
                                   .key = {"CODCLI", "CODCONV"},
                                   .columns = {{"CODCONV", Int},
                                               {"CODCLI", Int},
                                               {"CONVENIADO", Text},
                                               {"ATIVO", Text},
                                               {"CPF", Text},
                                               {"SETOR", Text},
                                               {"cLIMITE", Float},
                                               {"CODCARTAO", Text},
                                               {"convRG_OE", Text}}});

    // The database numbers new dependants; a dependant never moves to another member.
    m.batch("GetInsDelDepend_Conv", {.table = "depend_conv",
                                     .key = {"ID"},
                                     .columns = {{"ID_CLIENTE", Int},
                                                 {"ID_CONVENIO", Int},
                                                 {"NOME_DEPEND", Text},
                                                 {"DCODCARTAO", Text},
                                                 {"PARENTESCO", Text},
                                                 {"depRG_OE", Text}},
                                     .insert_only = {"ID_CLIENTE", "ID_CONVENIO"}});
}

void register_bank_agreements(module::Module& m) {
    // The handler takes the whole call, not just its arguments, because building the column list
    // needs the catalogue and the database.
    m.queries("getConvenio",
              {{"IdCodigo", ParamType::Integer},
               {"IdFilial", ParamType::Integer},
               {"campos", ParamType::String}},
              [](Call& c) {
                  const auto& a = c.args();
                  QueryBuilder q;
                  // Column names cannot be bound as parameters, so they become part of the
                  // statement text; the catalogue makes the list from the table name and campos.
                  q.sql("SELECT " + c.catalogue().column_list(c.db(), "convenio", a.text("campos")))
                      .sql("FROM convenio WHERE CODIGO > 0");
                  // FILIAL is text.
                  if (a.integer("IdFilial") > 0)
                      q.sql("AND FILIAL = :IdFilial", "IdFilial",
                            std::to_string(a.integer("IdFilial")));
                  // Both filters need a positive value, so 0 for each returns the agreements of
                  // all branches.
                  if (a.integer("IdCodigo") > 0)
                      q.sql("AND CODIGO = :IdCodigo", "IdCodigo", a.integer("IdCodigo"));
                  q.sql("ORDER BY FILIAL, CODIGO");
                  return std::vector<Query>{q.take()};
              });

    // The database numbers new agreements; a delete names the branch as well.
    m.batch("GetInsDelConvenio",
            {.list = "dsAliquota",
             .table = "convenio",
             .key = {"CODIGO"},
             .columns = {{"FILIAL", Text},       {"CODBCO", Text},    {"BANCODIG", Text},
                         {"AGENCIA", Int},       {"AGENDIG", Int},    {"CONTA", Int},
                         {"CONTDIG", Int},       {"TIPTIT", Text},    {"TIPOCOB", Text},
                         {"LOCPAG", Text},       {"CARTEIRA", Int},   {"TIPO_CARTEIRA", Int},
                         {"CEDENTE", Int},       {"CONVENIO", Int},   {"INST1", Text},
                         {"INST2", Text},        {"INST3", Text},     {"LAYOUTB", Text},
                         {"LAYOUTR", Text},      {"DIRLOGO", Text},   {"DIRRET", Text},
                         {"DIRREM", Text},       {"CARTITULO", Text}, {"Mensagem", Text},
                         {"DIAS_PROTESTO", Int}, {"ESPECIE", Text},   {"PATH_GERARPDF", Text},
                         {"MOEDA", Text},        {"ACEITE", Text},    {"QNT_DIG_NN", Int}},
             .codes = "IA",
             .deletes = {{"D", {{"CODIGO", Int}, {"FILIAL", Text}}}}});
}

}  // namespace

void register_agreements(module::Module& m) {
    register_members(m);
    register_bank_agreements(m);
}

}  // namespace quorvi::methods::finance
