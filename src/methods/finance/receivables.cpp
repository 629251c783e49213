/*
 * Searches and maintains receivables, answers a customer's position and open balances, and lists
 * the school charges for bank slips. The SQL is put together from the constants at the top, and
 * kOpen is shared by the position and the balances, so these agree on what is open. The search of
 * GetReceber has a narrower test of its own for open titles. A failure reaches the caller from the
 * searches, while the two balances turn a database error into 0.
 */
#include "methods/finance/receivables.h"

#include "module/db/error.h"
#include "module/wire_values.h"

namespace quorvi::methods::finance {
namespace {

using namespace module::notation;

// Open: a balance left, not cancelled, not settled in full.
constexpr const char* kOpen =
    "R.SALDO <> 0 AND COALESCE(R.CANCEL, '') <> 'S' AND COALESCE(R.TIPOBAIXA, '') <> 'T'";

// Days late, counted by the database when the search runs: negative before the due date, 0
// for titles no longer open.
constexpr const char* kReceivableColumns =
    "SELECT R.CONTROLE, R.COD_VENDA, R.CODCLI, C.NOME AS Nome_Cliente, R.DATALANC, R.NUMDOC, "
    "R.SEQDOC, R.CODTIPO, R.TIPODOC, R.BANCO, R.AGENCIA, R.NCONTA, R.NCHEQUE, R.COMPENS, "
    "R.LIVRE, R.DTVENC, R.DTBASE, "
    "CASE WHEN COALESCE(R.TIPOBAIXA, '') IN ('', 'P') THEN DATEDIFF(CURDATE(), R.DTVENC) "
    "ELSE 0 END AS QtDia, "
    "R.VRPREV, R.DTPGTO, R.VRPAGO, R.TIPOBAIXA, R.SALDO, R.RESPONSVEL, R.VENDEDOR, R.JUROS, "
    "R.VRCORRIGIDO, R.VLRRECEBIDO, R.COBRADOR, R.DESCO, R.DESCVLR, R.SELECIONA, R.NOSSON, "
    "R.BCO, R.BARRA, R.CODEMIT, R.DISPESA, R.CODEMP, R.CODCAI, R.CAIXASEQ, R.ORIG, "
    "R.CODNEGOC, R.TIPTIT, R.TPTNME, R.CPFEMIT, R.TERMINAL, R.CODCOO, R.CANCEL, R.NUMNOT, "
    "R.CDUSCC, R.DTNEGOC, R.FLAGJUR, R.HORA, R.CODUSU, R.JURRET, R.CDUJRET, R.VLRDEV, "
    "R.VLRCAN, R.PCONTA, R.rCICCLI, R.BOLETO_IMPRESSO, R.BOLETO_REMESSA, R.BOLETO_RETORNO "
    "FROM receber R LEFT JOIN cliente C ON C.CODICLI = R.CODCLI "
    "WHERE COALESCE(R.CANCEL, '') <> 'S'";

// Carries no WHERE of its own: ClientePosicao adds it with the customer and then kOpen. The left
// join keeps receivables whose salesperson has no row in vendedor.
constexpr const char* kPositionColumns =
    "SELECT R.CONTROLE, R.CODEMP, R.DATALANC, R.DTVENC, R.VRPREV, R.SALDO, R.VRCORRIGIDO, "
    "R.NUMDOC, R.SEQDOC, R.CODTIPO, V.NOME AS Nome_Vendedor, R.JUROS "
    "FROM receber R LEFT JOIN vendedor V ON V.VENDEDOR = R.VENDEDOR";

// The open balance in ten-thousandths, summed by the database in decimal.
constexpr const char* kOverdue =
    "SELECT CAST(ROUND(SUM(R.SALDO) * 10000) AS SIGNED) FROM receber R "
    "WHERE R.CODCLI = :idCliente AND R.DTVENC < :today AND ";
// The counterpart of kOverdue: a title due today counts here and not there, so no title is in both
// sums. One without a due date is in neither, since a comparison with null does not hold. Both
// texts end in AND and are incomplete until balance appends kOpen.
constexpr const char* kNotYetDue =
    "SELECT CAST(ROUND(SUM(R.SALDO) * 10000) AS SIGNED) FROM receber R "
    "WHERE R.CODCLI = :idCliente AND R.DTVENC >= :today AND ";

// One arm of the school charges: the events of `link` and the enrolments they reach.
std::string charges(const char* link, const char* classes, const std::string& condition) {
    // The link table gets the alias L, and the joins in classes have to bring turmas_alunos in as
    // TA, which the columns, the later joins and the WHERE all rely on. The types, pupils and
    // guardians are joined from the left, so a charge stays in the list when one of them is
    // missing.
    std::string sql =
        std::string("SELECT TA.ID AS MATRICULA, TA.ID_TURMA, TA.ID_ALUNO, TA.ID_RESPONSAVEL, ") +
        "TA.SITUACAO, TA.DESCONTO AS DESCONTO_ALUNO, ET.DESCRICAO AS TIPO, E.*, " +
        "A.NOME AS ALUNO, RS.NOME AS RESPONSAVEL, RS.CPF AS CPF_RESPONSAVEL FROM " + link +
        " L JOIN eventos E ON E.ID = L.ID_EVENTO " + classes +
        " LEFT JOIN eventos_tipo ET ON ET.ID = E.ID_EVENTO_TIPO"
        " LEFT JOIN cliente A ON A.CODICLI = TA.ID_ALUNO"
        " LEFT JOIN cliente RS ON RS.CODICLI = TA.ID_RESPONSAVEL"
        " WHERE TA.SITUACAO IN ('MAT', 'PRE')";
    // A blank condition is left out because "AND ()" is not valid SQL. The parentheses keep an OR
    // of the caller inside the condition: without them, "x AND a OR b" would also select
    // enrolments outside MAT and PRE wherever b holds.
    if (condition.find_first_not_of(" \t\r\n") != std::string::npos)
        sql += " AND (" + condition + ")";
    return sql;
}

// Every column after NOSSON is written as the text of the row's field; its decimal columns
// take that text as an exact amount, so that an empty field is 0 rather than a failure.
// clang-format off
const Bindings kReceivable = {
    {"COD_VENDA", Int64}, {"CODCLI", Int}, {"OPFIN", Int}, {"CC", Text}, {"CCNOME", Text},
    {"DATALANC", Date}, {"NUMDOC", Int64}, {"SEQDOC", Int}, {"CODTIPO", Int}, {"TIPODOC", Text},
    {"CODCARTAO", Int}, {"BANCO", Text}, {"AGENCIA", Text}, {"NCONTA", Text}, {"NCHEQUE", Text},
    {"COMPENS", Text}, {"LIVRE", Text}, {"DTVENC", Date}, {"DTBASE", Date}, {"VRPREV", Money},
    {"DTPGTO", Date}, {"VRPAGO", Money}, {"TIPOBAIXA", Text}, {"SALDO", Money},
    {"RESPONSVEL", Text}, {"VENDEDOR", Text}, {"JUROS", Money}, {"VRCORRIGIDO", Money},
    {"VLRRECEBIDO", Money}, {"COBRADOR", Int}, {"DESCO", Money}, {"DESCVLR", Money},
    {"DTSPC", Date}, {"SELECIONA", Text}, {"NOSSON", Text},
    {"DTCOB", Text}, {"CODVEN", Text}, {"DTDESC", Text}, {"VLRDESC", Text}, {"TXDESC", Text},
    {"DIASDESC", Text}, {"DATATRA", Text}, {"MULTATRA", Text}, {"TXATRA", Text},
    {"DIASATRA", Text}, {"DTJURO", Text}, {"MORDIA", Text}, {"DIASJU", Text}, {"BCO", Text},
    {"BARRA", Text}, {"ADMINIST", Text}, {"ADMNOME", Text}, {"AUTORIZ", Text}, {"CODEMIT", Text},
    {"QTDIAATRA", Money}, {"DISPESA", Text}, {"OPFINNM", Text}, {"CODEMP", Text},
    {"CODCAI", Text}, {"COD_SAIDA_PH", Text}, {"CODMOTOT", Text}, {"CAIXASEQ", Text},
    {"ORIG", Text}, {"CODNEGOC", Text}, {"TIPTIT", Text}, {"TPTNME", Text}, {"CPFEMIT", Text},
    {"TERMINAL", Text}, {"CODCOO", Text}, {"CANCEL", Text}, {"NUMNOT", Text}, {"CDUSCC", Text},
    {"DTNEGOC", Text}, {"FLAGJUR", Text}, {"HORA", Text}, {"REMNUM", Text}, {"REMDTA", Text},
    {"REMHRA", Text}, {"REMDOC", Text}, {"REMPRT", Text}, {"SEQTITLT", Text}, {"REMGER", Text},
    {"CODUSU", Text}, {"JURRET", Money}, {"CDUJRET", Text}, {"VLRDEV", Money}, {"VLRCAN", Money},
    {"PCONTA", Text}, {"rCICCLI", Text}, {"BOLETO_IMPRESSO", Text}, {"BOLETO_REMESSA", Text},
    {"BOLETO_RETORNO", Text}, {"VENDEDOR2", Text}, {"CODVEN2", Text}, {"CODREC_ANT", Text},
    {"CTS_FECHADO", Text}, {"DT_CTS_FECHADO", Text}, {"rCODCVN", Text}, {"DATA_ALTER", Text},
    {"MODALIDADE", Text}, {"LANCAMENTO", Text}, {"CONCILIADO", Text}, {"CHAVE_IDENT", Text}};
// clang-format on

// The balances answer 0 on any database failure: clients call them while selling and have
// always been given a number.
Result balance(Call& c, const char* sql) {
    try {
        db::Params p = c.params();
        // The caller's parameters already supply idCliente; the day is added from the call. The
        // search counts QtDia from the database's CURDATE() instead.
        p.set("today", c.today());
        // A customer without matching titles gives a null sum, which becomes 0. The sum comes in
        // ten-thousandths, the scale handed to Currency: a balance of 12.50 arrives as 125000.
        return module::Currency{c.db().scalar(std::string(sql) + kOpen, p).int64_or(0)};
    } catch (const db::Error&) {
        return module::Currency{0};
    }
}

// Answered as the module's design-time query, not on the work query, so that it never becomes
// the search GetResumoCaixa repeats.
Query receivables_search(const Arguments& a) {
    QueryBuilder q("qryBuscaReceber");
    q.sql(kReceivableColumns);
    // The id narrows the search but does not replace the date range, which applies in any case: a
    // title outside the range is not found by its id.
    if (a.integer("IdControle") > 0)
        q.sql("AND R.CONTROLE = :IdControle", "IdControle", a.integer("IdControle"));
    const std::string by = a.text("TipoData");
    const char* column = by == "L"   ? "R.DATALANC"
                         : by == "V" ? "R.DTVENC"
                         : by == "P" ? "R.DTPGTO"
                                     : nullptr;
    // The date is the one filter that cannot be left out: an empty or other TipoData is refused
    // here, before a column name is put into the SQL.
    if (column == nullptr) throw db::Error("TipoData '" + by + "' names no date: use L, V or P");
    q.sql(std::string("AND ") + column + " BETWEEN :xDataI AND :xDataF")
        .bind("xDataI", module::to_db_date(a.date_time("xDataI")))
        .bind("xDataF", module::to_db_date(a.date_time("xDataF")));
    // For the customer, as for the id and the number, 0 or less means no filter.
    if (a.integer("IdCliente") > 0)
        q.sql("AND R.CODCLI = :IdCliente", "IdCliente", a.integer("IdCliente"));
    if (!a.text("Tipo").empty()) q.sql("AND R.CODTIPO = :Tipo", "Tipo", a.text("Tipo"));
    if (a.integer("Numero") > 0) q.sql("AND R.NUMDOC = :Numero", "Numero", a.integer("Numero"));
    // "A" takes titles with a balance left and "L" those settled in full; another value takes both
    // and the rest. A title with balance 0 but without TIPOBAIXA 'T' is in neither group, nor is
    // one with a negative balance.
    if (a.text("TpSaldo") == "A")
        q.sql("AND R.SALDO > 0 AND COALESCE(R.TIPOBAIXA, '') <> 'T'");
    else if (a.text("TpSaldo") == "L")
        q.sql("AND R.SALDO = 0 AND R.TIPOBAIXA = 'T'");
    q.sql("ORDER BY R.DTVENC");
    return q.take();
}

}  // namespace

void register_receivables(module::Module& m) {
    m.queries("GetReceber",
              {{"IdControle", ParamType::Integer},
               {"IdCliente", ParamType::Integer},
               {"Numero", ParamType::Integer},
               {"TipoData", ParamType::String},
               {"Tipo", ParamType::String},
               {"TpSaldo", ParamType::String},
               {"Saldo", ParamType::Currency},
               {"xDataI", ParamType::DateTime},
               {"xDataF", ParamType::DateTime}},
              [](Call& c) { return std::vector<Query>{receivables_search(c.args())}; });

    // CONTROLE is the key and is not among the columns of kReceivable.
    m.batch("GetInsDelReceber", {.table = "receber", .key = {"CONTROLE"}, .columns = kReceivable});

    // Lists the titles that ReceberVencidas and ReceberAVencer add up for the same customer, and
    // also open ones without a due date. A negative balance is included, since kOpen asks for a
    // balance other than 0.
    m.query("ClientePosicao", {{"idCliente", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(kPositionColumns)
                    .sql("WHERE R.CODCLI = :idCliente", "idCliente", a.integer("idCliente"))
                    .sql(std::string("AND ") + kOpen)
                    .sql("ORDER BY R.DTVENC");
            });

    m.method("ReceberVencidas", MethodKind::Read, {{"idCliente", ParamType::Integer}},
             ResultType::Currency, [](Call& c) { return balance(c, kOverdue); });
    m.method("ReceberAVencer", MethodKind::Read, {{"idCliente", ParamType::Integer}},
             ResultType::Currency, [](Call& c) { return balance(c, kNotYetDue); });

    // The condition is the caller's own, as a whole: running it is what the method is for.
    m.query("getGera_Boletos", {{"sqlWhere", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                // The same condition goes into both arms, so it may use the aliases they share (L,
                // E, TA, ET, A and RS) but not T, which exists in the second arm alone.
                const std::string where = a.text("sqlWhere");
                // Events reach the enrolments directly through their class, or through the classes
                // of their course. Both arms take their column list from charges, as UNION needs
                // columns that line up, and UNION rather than UNION ALL drops a row that both arms
                // give identically.
                q.sql(charges("eventos_turma", "JOIN turmas_alunos TA ON TA.ID_TURMA = L.ID_TURMA",
                              where))
                    .sql("UNION")
                    .sql(charges("eventos_curso",
                                 "JOIN turmas T ON T.ID_CURSO = L.ID_CURSO "
                                 "JOIN turmas_alunos TA ON TA.ID_TURMA = T.ID",
                                 where));
            });
}

}  // namespace quorvi::methods::finance
