/*
 * Computes the summary and balance of cash register shifts and answers the listings around them.
 * For the summary, cash_summary runs seven grouped queries, merges them in memory into one row per
 * payment type, writes the rows to a temporary table and answers from that table. Its amounts
 * travel as whole ten-thousandths and become decimals only when stored; day_balance uses the same
 * scaled sums and divides at the end. The listings are single SELECTs that share helpers for
 * binding a shift and for joining its names. GetResumoCaixa differs from them: it depends on an
 * earlier search of the same session.
 */
#include "methods/cash/closing.h"

#include <array>
#include <map>
#include <optional>

#include "methods/sales/sale_of_row.h"
#include "module/db/error.h"
#include "module/wire_values.h"

namespace quorvi::methods::cash {
namespace {

using namespace module::notation;

// The shift's figures are exact ten-thousandths summed by the database, named TOTAL.
#define TOTAL(x) "CAST(ROUND(SUM(" x ") * 10000) AS SIGNED) AS TOTAL"

constexpr const char* kSaleShift =
    "DATALANC = :Dt AND CODEMP = :idFilial AND CODCAI = :idCaixa AND CAIXASEQ = :idSeq "
    "AND COALESCE(CANCEL, '') <> 'S'";

// The seven sources of a shift's summary, in the order they are merged: the column each fills
// and its groups (TPPAGTO, the payment type, and TOTAL).
struct Source {
    // Must be spelled exactly like an entry of kSummaryColumns. The totals are looked up by that
    // name when the rows are written, so a column missing from that list would be summed and then
    // silently left out.
    const char* column;
    // Has to return columns named TPPAGTO and TOTAL, one row per payment type. It may use :Dt,
    // :idFilial, :idCaixa and :idSeq, which are bound for every source; PAGTO, for one, does
    // without :idFilial.
    const char* sql;
};
// The order decides the order of the answer, because a payment type gets its row from the first
// source that brings it. The first three split receber without overlap: titles of type NEG go to
// NEGOC whatever their CODCOO, and the others to VENDA when CODCOO is '0' or to VENDAECF when it
// is not. The COALESCE around CANCEL and TIPTIT keeps rows with NULL there, which a bare <> would
// drop.
const std::array<Source, 7> kSources = {{
    {"VENDA",
     "SELECT TIPODOC AS TPPAGTO, " TOTAL(
         "VRPREV") " FROM receber WHERE CODCOO = '0' AND "
                   "UPPER(COALESCE(TIPTIT, '')) <> 'NEG' AND DATALANC = :Dt AND CODEMP = :idFilial "
                   "AND CODCAI = :idCaixa AND CAIXASEQ = :idSeq AND COALESCE(CANCEL, '') <> 'S' "
                   "GROUP BY TIPODOC"},
    {"VENDAECF", "SELECT TIPODOC AS TPPAGTO, " TOTAL(
                     "VRPREV") " FROM receber WHERE CODCOO <> '0' AND "
                               "UPPER(COALESCE(TIPTIT, '')) <> 'NEG' AND DATALANC = :Dt AND "
                               "CODEMP = :idFilial AND CODCAI = :idCaixa AND CAIXASEQ = :idSeq AND "
                               "COALESCE(CANCEL, '') <> 'S' GROUP BY TIPODOC"},
    {"NEGOC",
     "SELECT TIPODOC AS TPPAGTO, " TOTAL(
         "VRPREV") " FROM receber WHERE "
                   "UPPER(COALESCE(TIPTIT, '')) = 'NEG' AND DATALANC = :Dt AND CODEMP = :idFilial "
                   "AND CODCAI = :idCaixa AND CAIXASEQ = :idSeq AND COALESCE(CANCEL, '') <> 'S' "
                   "GROUP BY TIPODOC"},
    {"RECEB",
     "SELECT P.APELIDO AS TPPAGTO, " TOTAL(
         "D.VLRPAGTO") " FROM receberdetal D JOIN prazo P ON "
                       "P.SIGLA = D.CODFORM WHERE D.DTPAGTO = :Dt AND D.ORIGEM = 'B' AND "
                       "D.CODEMP = :idFilial AND D.CODCONTA = :idCaixa AND D.CAIXASEQ = :idSeq "
                       "GROUP BY P.APELIDO ORDER BY P.APELIDO"},
    {"PAGTO", "SELECT P.APELIDO AS TPPAGTO, " TOTAL(
                  "D.VLRPAGTO") " FROM pagardetal D JOIN prazo P ON "
                                "P.SIGLA = D.CODFORM WHERE DATE(D.DTPAGTO) = :Dt AND D.CODCONTA = "
                                ":idCaixa AND "
                                "D.CAIXASEQ = :idSeq GROUP BY P.APELIDO ORDER BY P.APELIDO"},
    {"SUPRIMENTO", "SELECT PAGTO AS TPPAGTO, " TOTAL(
                       "VALOR") " FROM supsang WHERE DATA = :Dt AND SS = 'E' "
                                "AND CODEMP = :idFilial AND CODCAI = :idCaixa AND CXASEQ = :idSeq "
                                "GROUP BY PAGTO"},
    {"SANGRIA", "SELECT PAGTO AS TPPAGTO, " TOTAL(
                    "VALOR") " FROM supsang WHERE DATA = :Dt AND SS = 'S' "
                             "AND CODEMP = :idFilial AND CODCAI = :idCaixa AND CXASEQ = :idSeq "
                             "GROUP BY PAGTO"},
}};

// Drives the insert's column list, its placeholders, the bound values and the final SELECT, so the
// four cannot drift apart. Each name must exist in resumocx, whose shape the temporary table
// copies. Seven of them are filled by kSources; the others, such as XEROX or TOT_VENDA, are
// answered as NULL.
constexpr const char* kSummaryColumns[] = {
    "SUPRIMENTO", "VENDA",  "VENDAECF",  "TOT_VENDA",  "RECEB",    "PAGTO",
    "SANGRIA",    "TOTAL",  "XEROX",     "PRODESP",    "rcSLDANT", "NEGOC",
    "rQTDVENDA",  "rTROCO", "rDESCONTO", "rACRESCIMO", "VALOR",    "RECARGA"};

// The summary is answered from a table of the connection's own, shaped like resumocx, so the
// rows keep their order and resumocx's column types.
constexpr const char* kDropSummary = "DROP TEMPORARY TABLE IF EXISTS resumocx_sessao";
// The condition 1 = 0 matches no row, so only the columns are copied. SEQ is added to them and
// numbers the rows in the order they are inserted.
constexpr const char* kCreateSummary =
    "CREATE TEMPORARY TABLE resumocx_sessao (SEQ INT AUTO_INCREMENT PRIMARY KEY) "
    "SELECT * FROM resumocx WHERE 1 = 0";

// One line of the summary while it is being merged in memory, before it is written to the
// temporary table.
struct SummaryRow {
    // Counted within the source that created the row, so it can repeat across the summary and does
    // not identify a row.
    std::int64_t codigo;
    // The merge key. It is compared byte for byte, so "Dinheiro" and "DINHEIRO" would make two
    // rows.
    std::string tppagto;
    // Summary column to amount in ten-thousandths. A column without an entry is stored as NULL,
    // which differs from an entry of 0.
    std::map<std::string, std::int64_t> totals;
};

// Merges one source: skipped when none of its groups is positive (a zero-value type sorted
// first must not hide the others); otherwise each group fills the row of its payment type, or
// a new row numbered from 1 within this source.
void merge(std::vector<SummaryRow>& summary, const Source& source, const db::Result& groups,
           bool first) {
    // SUM gives NULL when a group holds nothing but NULL amounts; such a group counts as 0.
    auto total = [&](std::size_t g) { return groups.at(g, "TOTAL").int64_or(0); };
    bool any_positive = false;
    // One positive group is enough to let the whole source in. Totals of 0 and 250000 are both
    // merged, the 0 included, while 0 and 0, or 0 and -5000, skip the source.
    for (std::size_t g = 0; g < groups.rows.size(); ++g)
        any_positive = any_positive || total(g) > 0;
    if (!any_positive) return;
    std::int64_t counter = 1;
    for (std::size_t g = 0; g < groups.rows.size(); ++g) {
        const std::string key = groups.at(g, "TPPAGTO").text_or_empty();
        auto row = std::find_if(summary.begin(), summary.end(),
                                [&](const SummaryRow& s) { return s.tppagto == key; });
        if (row == summary.end()) {
            // The counter moves only when a row is added. Say VENDA made DINHEIRO 1 and CARTAO 2:
            // if RECEB then brings CARTAO and CHEQUE, CARTAO fills its existing row and CHEQUE is
            // added with CODIGO 1.
            summary.push_back({counter++, key, {{source.column, total(g)}}});
        } else if (!first) {
            // In the first source a match can only be a repeat of one of its own keys, as when a
            // NULL type and an empty one both read as "", and there the earlier figure stays. A
            // later source sets the figure of its own column and leaves the other columns of the
            // row alone.
            row->totals[source.column] = total(g);
        }
    }
}

// Gathers all seven sources before touching the temporary table, then writes and reads it back on
// the one connection. The Conf_SaldoAnt argument is accepted but not read.
Result cash_summary(Call& c) {
    const auto& a = c.args();
    auto& db = c.db();
    // Empties the whole table, not just this shift's rows. The new summary is not written back to
    // it: from here on resumocx only lends its column layout.
    db.execute("DELETE FROM resumocx");
    // Serves twice, as the day the sources are filtered by and as DATA in every summary row.
    const db::Date day = module::to_db_date(a.date_time("Dt"));
    const db::Params p = {{"Dt", day},
                          {"idFilial", a.text("idFilial")},
                          {"idCaixa", a.text("idCaixa")},
                          {"idSeq", a.text("idSeq")}};
    std::vector<SummaryRow> summary;
    // Only index 0 counts as the first source. Putting another entry at the head of kSources hands
    // it that role.
    for (std::size_t i = 0; i < kSources.size(); ++i)
        merge(summary, kSources[i], db.fetch_all(kSources[i].sql, p), i == 0);

    // A temporary table lives as long as its connection. When an earlier call on the same
    // connection has left one behind, the CREATE would fail without this drop.
    db.execute(kDropSummary);
    db.execute(kCreateSummary);
    // Two strings grow side by side, one with the columns and one with their placeholders: "...,
    // TPPAGTO, SUPRIMENTO, VENDA" next to "..., :TPPAGTO, :SUPRIMENTO, :VENDA". SEQ is left out so
    // that the database numbers it.
    std::string insert = "INSERT INTO resumocx_sessao (CODIGO, DATA, TPPAGTO";
    std::string values = ") VALUES (:CODIGO, :DATA, :TPPAGTO";
    for (const char* col : kSummaryColumns) {
        insert += std::string(", ") + col;
        values += std::string(", :") + col;
    }
    insert += values + ")";
    for (const auto& row : summary) {
        db::Params v = {{"CODIGO", row.codigo}, {"DATA", day}, {"TPPAGTO", row.tppagto}};
        for (const char* col : kSummaryColumns) {
            auto t = row.totals.find(col);
            // Every placeholder needs a value, so a column this row has no figure for is bound as
            // NULL. A figure is turned back into a decimal without passing through floating point:
            // 1234500 becomes 123.45.
            v.set(col, t == row.totals.end() ? db::Value()
                                             : db::Value(db::Decimal::from_scaled(t->second)));
        }
        db.execute(insert, v);
    }
    // The columns are named one by one to keep SEQ out of the answer; it serves only to sort.
    std::string select = "SELECT CODIGO, DATA, TPPAGTO";
    for (const char* col : kSummaryColumns) select += std::string(", ") + col;
    QueryBuilder q;
    q.sql(select + " FROM resumocx_sessao ORDER BY SEQ");
    // A temporary table is visible only to the connection that created it, so this query has to
    // run on the same connection as the inserts.
    return module::dataset_list(c, {q.take()});
}

// Five sums of a day over every branch and register, each counted only when positive.
constexpr std::pair<const char*, int> kDayBalance[] = {
    {"SELECT " TOTAL("VRPREV") " FROM receber WHERE TIPODOC = 'DINHEIRO' AND DATALANC = :Dt "
                               "AND COALESCE(CANCEL, '') <> 'S'",
     1},
    {"SELECT " TOTAL("VLRPAGTO") " FROM receberdetal WHERE DTPAGTO = :Dt AND ORIGEM = 'B'", 1},
    {"SELECT " TOTAL("VRPAGO") " FROM pagar WHERE DTPGTO = :Dt", -1},
    {"SELECT " TOTAL("VALOR") " FROM supsang WHERE PAGTO = 'DINHEIRO' AND DATA = :Dt AND SS = 'E'",
     1},
    {"SELECT " TOTAL("VALOR") " FROM supsang WHERE PAGTO = 'DINHEIRO' AND SS = 'S' AND DATA = :Dt",
     -1},
};

// Adds the incoming sums and subtracts the outgoing ones. Cash sales of 100.00 and payments of
// 30.00 come as 1000000 and 300000, leave 700000 and answer 70.0.
Result day_balance(Call& c) {
    const auto dt = c.args().date_time("Dt");
    char text[16];
    // Zero padding gives a four-digit year, a two-digit month and a two-digit day without
    // separators, a form the database reads as a date. The buffer has room for those eight
    // characters and the terminator.
    std::snprintf(text, sizeof text, "%04d%02d%02d", dt.year, dt.month, dt.day);
    std::int64_t balance = 0;
    for (const auto& [sql, sign] : kDayBalance) {
        const std::int64_t sum = c.db().scalar(sql, {{"Dt", std::string(text)}}).int64_or(0);
        // A day without rows sums to NULL and reads as 0. A negative sum is passed over, so a
        // negative total of payments cannot raise the balance.
        if (sum > 0) balance += sign * sum;
    }
    // The division comes last, after all adding was done in whole numbers, so rounding errors do
    // not build up from sum to sum.
    return static_cast<double>(balance) / 10000.0;
}

// The branch, register, shift and date of a shift listing.
void bind_shift(QueryBuilder& q, const Arguments& a, const char* branch, const char* date) {
    // The branch and date names serve both as argument names and as placeholders, so a caller
    // passes them just as its parameter list and its SQL spell them. IdCaixa and IdTurno are
    // fixed, and every listing that calls this must declare them so.
    q.bind(branch, a.integer(branch))
        .bind("IdCaixa", a.integer("IdCaixa"))
        .bind("IdTurno", a.integer("IdTurno"))
        .bind(date, module::to_db_date(a.date_time(date)));
}

// The shift columns of the listings, with the names of branch, register and users.
constexpr const char* kShiftNames =
    "LEFT JOIN filial F ON F.CODFIL = M.CODFIL LEFT JOIN scicts S ON S.CODIGOCC = M.CODCAI "
    "LEFT JOIN usu UA ON UA.CODI = M.USUABE LEFT JOIN usu UF ON UF.CODI = M.USUFEC";

void register_summaries(module::Module& m) {
    // Registered as a write although it answers data, since it empties resumocx and fills a
    // temporary table on the way.
    m.method("GetAtualizaCaixaRes", MethodKind::Write,
             {{"idFilial", ParamType::String},
              {"idCaixa", ParamType::String},
              {"idSeq", ParamType::String},
              {"Conf_SaldoAnt", ParamType::String},
              {"Dt", ParamType::DateTime}},
             ResultType::DataSets, cash_summary);

    m.method("GetSomaAnt", MethodKind::Read, {{"Dt", ParamType::DateTime}}, ResultType::Double,
             day_balance);

    // Static because the lambda below captures nothing and uses the description after this
    // function has returned. SINCRONIZADO is a constant, so whatever a client sends for it is not
    // used.
    static const module::BatchSpec closing = {.table = "ecf_fechamento",
                                              .columns = {{"ID_ECF_MOVIMENTO", Int},
                                                          {"TIPO_PAGAMENTO", Text},
                                                          {"VALOR", Float},
                                                          {"SINCRONIZADO", Text, constant("S")}},
                                              .codes = "I"};
    m.recording("GetEcfFechamento", {{"dsCaixa", ParamType::DataSets}},
                [](Call& c) { module::apply_batch(c, closing, "I", c.list("dsCaixa")); });

    // Its arguments select nothing: it answers the session's last search again, run anew.
    m.method("GetResumoCaixa", MethodKind::ReadWorkTable,
             {{"idCodfil", ParamType::Integer},
              {"idCaixa", ParamType::Integer},
              {"idTurno", ParamType::Integer},
              {"xData", ParamType::DateTime}},
             ResultType::DataSets, [](Call& c) -> Result {
                 const module::Query* last = c.last_search();
                 // A session that has not searched yet has nothing to repeat, and it gets an error
                 // instead of an empty list that could pass for a shift without movement.
                 if (last == nullptr)
                     throw db::Error("GetResumoCaixa: no earlier search of this session to repeat");
                 return module::dataset_list(c, {*last});
             });
}

void register_listings(module::Module& m) {
    // Shared by the listings that call the branch idEmpresa. ListarSangria spells out its own list
    // because it names the branch IdFilial and takes the date first.
    const std::vector<module::Param> shift = {{"idEmpresa", ParamType::Integer},
                                              {"IdCaixa", ParamType::Integer},
                                              {"IdTurno", ParamType::Integer},
                                              {"pData", ParamType::DateTime}};
    m.query("ListarSangria",
            {{"pData", ParamType::DateTime},
             {"IdFilial", ParamType::Integer},
             {"IdCaixa", ParamType::Integer},
             {"IdTurno", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                bind_shift(q, a, "IdFilial", "pData");
                q.sql("SELECT CONTROLE, SS, DATA, PAGTO, VALOR, OBS, CODCAI, CODEMP, CXASEQ")
                    .sql("FROM supsang WHERE SS = 'S' AND DATA = :pData AND CODEMP = :IdFilial")
                    .sql("AND CODCAI = :IdCaixa AND CXASEQ = :IdTurno");
            });

    // Grouped by the APELIDO from prazo, so payment forms that share one are added into a single
    // line. The inner join leaves out payments whose CODFORM has no entry in prazo.
    m.query("ListarTotaisRec", shift, [](QueryBuilder& q, const Arguments& a) {
        bind_shift(q, a, "idEmpresa", "pData");
        q.sql("SELECT D.DTPAGTO AS DATA_ACUMULADO, D.CODCONTA, P.APELIDO AS DESCRICAO,")
            .sql("COALESCE(SUM(D.VLRPAGTO), 0) AS TOTAL FROM receberdetal D")
            .sql("JOIN prazo P ON P.SIGLA = D.CODFORM WHERE D.ORIGEM = 'B'")
            .sql("AND D.DTPAGTO = :pData AND D.CODEMP = :idEmpresa")
            .sql("AND D.CODCONTA = :IdCaixa AND D.CAIXASEQ = :IdTurno")
            .sql("GROUP BY D.DTPAGTO, D.CODCONTA, P.APELIDO");
    });

    // Extends a copy, so that the listings registered further down still get the four plain shift
    // parameters. Of the two additions only Tipo is read; IdMovimento does not affect the result.
    std::vector<module::Param> without_coupon = shift;
    without_coupon.push_back({"IdMovimento", ParamType::Integer});
    without_coupon.push_back({"Tipo", ParamType::Integer});
    m.query("ListarTotaisSem", without_coupon, [](QueryBuilder& q, const Arguments& a) {
        bind_shift(q, a, "idEmpresa", "pData");
        // Tipo 1 splits the totals by the printer of the shift's record, and any other value gives
        // one total per payment type. The choice shows up in the SELECT, the JOIN and the GROUP
        // BY, and all three must change together: without the join the alias M does not exist.
        const bool by_printer = a.integer("Tipo") == 1;
        q.sql(by_printer ? "SELECT V.DATA AS DATA_ACUMULADO, M.ID_ECF_IMPRESSORA,"
                         : "SELECT V.DATA AS DATA_ACUMULADO,")
            .sql("P.TPDOC AS DESCRICAO, COALESCE(SUM(P.VLRPARC), 0) AS TOTAL")
            .sql("FROM vendasparc P JOIN venda V ON")
            .sql(sales::sale_of_row("V", "P", "ID_EMPRESA"));
        if (by_printer) q.sql("JOIN caixamov M ON M.ID = V.IDMOVIMENTO");
        q.sql("WHERE V.SITUACAO = 'F' AND P.ESTORNO = 'N' AND V.NCUPOM = 0")
            .sql("AND V.DATA = :pData AND V.CODEMP = :idEmpresa AND V.CAIXA = :IdCaixa")
            .sql("AND V.CAIXASEQ = :IdTurno")
            .sql(by_printer ? "GROUP BY V.DATA, M.ID_ECF_IMPRESSORA, P.TPDOC"
                            : "GROUP BY V.DATA, P.TPDOC");
    });

    // The same totals as ListarTotaisSem without the condition on NCUPOM, so sales with a coupon
    // number are counted as well.
    m.query("ListarTotaisSemGeral", shift, [](QueryBuilder& q, const Arguments& a) {
        bind_shift(q, a, "idEmpresa", "pData");
        q.sql("SELECT V.DATA AS DATA_ACUMULADO, P.TPDOC AS DESCRICAO,")
            .sql("COALESCE(SUM(P.VLRPARC), 0) AS TOTAL FROM vendasparc P")
            .sql("JOIN venda V ON")
            .sql(sales::sale_of_row("V", "P", "ID_EMPRESA"))
            .sql("WHERE V.SITUACAO = 'F' AND P.ESTORNO = 'N' AND V.DATA = :pData")
            .sql("AND V.CODEMP = :idEmpresa AND V.CAIXA = :IdCaixa AND V.CAIXASEQ = :IdTurno")
            .sql("GROUP BY V.DATA, P.TPDOC");
    });

    // A SUM without GROUP BY returns exactly one row. With no matching payment, Total in that row
    // is NULL, not 0.
    m.query("SomaRecebidos", shift, [](QueryBuilder& q, const Arguments& a) {
        bind_shift(q, a, "idEmpresa", "pData");
        q.sql("SELECT SUM(VLRPAGTO) AS Total FROM receberdetal WHERE ORIGEM = 'B'")
            .sql("AND DTPAGTO = :pData AND CODEMP = :idEmpresa AND CODCONTA = :IdCaixa")
            .sql("AND CAIXASEQ = :IdTurno");
    });

    // The three texts are compared with the integer columns by the database.
    m.query("GetCaixaProd",
            {{"idFilial", ParamType::String},
             {"idCaixa", ParamType::String},
             {"idSeq", ParamType::String},
             {"Dt", ParamType::DateTime}},
            [](QueryBuilder& q, const Arguments& a) {
                q.bind("Dt", module::to_db_date(a.date_time("Dt")))
                    .bind("idFilial", a.text("idFilial"))
                    .bind("idCaixa", a.text("idCaixa"))
                    .bind("idSeq", a.text("idSeq"));
                // Grouped by description and not by code, so products with the same DESCRICAO
                // share a line. The net figure is taken item by item: items of 10.00 less 1.00 and
                // 5.00 less 0 give VLRTOTAL 15.00, DESCONTO 1.00 and VLRLIQUIDO 14.00.
                q.sql("SELECT PR.DESCRICAO AS NOME, SUM(I.QUANTIDADE) AS QUANT,")
                    .sql("SUM(I.VLRTOTAL) AS VLRTOTAL, SUM(I.VLRDESC) AS DESCONTO,")
                    .sql("SUM(I.VLRTOTAL - I.VLRDESC) AS VLRLIQUIDO FROM vendasprod I")
                    .sql("JOIN venda V ON")
                    .sql(sales::sale_of_row("V", "I", "ID_EMPRESA"))
                    .sql("JOIN produto PR ON PR.CODI = I.CODI")
                    .sql("WHERE V.DATA = :Dt AND V.CODEMP = :idFilial AND V.CAIXA = :idCaixa")
                    .sql("AND V.CAIXASEQ = :idSeq GROUP BY PR.DESCRICAO ORDER BY PR.DESCRICAO");
            });

    m.query("GetCaixaCont",
            {{"idFilial", ParamType::String},
             {"idCaixa", ParamType::String},
             {"Situacao", ParamType::String},
             {"campos", ParamType::Integer},
             {"dti", ParamType::DateTime},
             {"dtf", ParamType::DateTime}},
            [](QueryBuilder& q, const Arguments& a) {
                // kShiftNames refers to the shift as M, so caixamov must keep that alias here and
                // in GetBuscaCaixa. Its left joins keep a shift that has no closing user yet, with
                // Usuario_Fechamento as NULL. The parameter campos is declared but not used.
                q.sql("SELECT M.*, F.NMEFANT, S.NMECONTA, UA.USUARIO AS Usuario_Abertura,")
                    .sql("UF.USUARIO AS Usuario_Fechamento FROM caixamov M")
                    .sql(kShiftNames)
                    .sql("WHERE M.DTAABE BETWEEN :dti AND :dtf")
                    .bind("dti", module::to_db_date(a.date_time("dti")))
                    .bind("dtf", module::to_db_date(a.date_time("dtf")));
                // Trimmed first, so a text of blanks counts as no filter, just like an empty one.
                // The trimmed value is also the one that is bound.
                if (const auto v = trimmed(a.text("idFilial")); !v.empty())
                    q.sql("AND M.CODFIL = :idFilial", "idFilial", v);
                if (const auto v = trimmed(a.text("idCaixa")); !v.empty())
                    q.sql("AND M.CODCAI = :idCaixa", "idCaixa", v);
                if (const auto v = trimmed(a.text("Situacao")); !v.empty())
                    q.sql("AND M.SITUACAO = :Situacao", "Situacao", v);
                // Latest opening day first; SEQABE then puts the last shift opened on a day ahead
                // of the earlier ones.
                q.sql("ORDER BY M.DTAABE DESC, M.SEQABE DESC");
            });

    m.query("GetBuscaCaixa",
            {{"Tipo", ParamType::Integer},
             {"idEmpresa", ParamType::Integer},
             {"idCaixa", ParamType::Integer},
             {"xData", ParamType::DateTime}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT M.ID, M.CODFIL, F.NMEFANT, M.CODCAI, S.NMECONTA, M.DTAABE, M.SEQABE,")
                    .sql("M.HORABE, M.USUABE, UA.USUARIO AS Usuario_Abertura, M.DATFEC, M.HORFEC,")
                    .sql("M.USUFEC, UF.USUARIO AS Usuario_Fechamento, M.SITUACAO,")
                    .sql("M.ID_ECF_IMPRESSORA, M.ID_ECF_TURNO, M.ID_GERENTE_SUPERVISOR, M.IMPRESSO")
                    .sql("FROM caixamov M")
                    .sql(kShiftNames)
                    .sql("WHERE M.SITUACAO = 'A' AND M.CODFIL = :idEmpresa AND M.CODCAI = :idCaixa")
                    .bind("idEmpresa", a.integer("idEmpresa"))
                    .bind("idCaixa", a.integer("idCaixa"))
                    .bind("xData", module::to_db_date(a.date_time("xData")));
                // For shifts still open, 0 asks for those opened on the given day, 1 for that day
                // or before, and 2 for strictly before it. Any other Tipo adds no date condition:
                // xData stays bound but unused, and the open shifts of every day are returned.
                switch (a.integer("Tipo")) {
                    case 0:
                        q.sql("AND M.DTAABE = :xData");
                        break;
                    case 1:
                        q.sql("AND M.DTAABE <= :xData");
                        break;
                    case 2:
                        q.sql("AND M.DTAABE < :xData");
                        break;
                }
            });

    m.query("GetMovCaixa",
            {{"numDoc", ParamType::String},
             {"seqdoc", ParamType::String},
             {"Origem", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                // The condition on CONTROLE gives the optional filters a WHERE to follow with AND.
                // It also leaves out rows where CONTROLE is 0, negative or NULL.
                q.sql("SELECT * FROM movcaixa WHERE CONTROLE > 0");
                if (!a.text("numDoc").empty())
                    q.sql("AND NUMDOCUM = :numDoc", "numDoc", a.text("numDoc"));
                if (!a.text("seqdoc").empty())
                    q.sql("AND PARCMOVI = :seqdoc", "seqdoc", a.text("seqdoc"));
                // The text goes to LIKE as it was received, so wildcards are up to the caller;
                // without any, it has to match the whole value.
                if (!a.text("Origem").empty())
                    q.sql("AND ORIGEMDC LIKE :Origem", "Origem", a.text("Origem"));
                q.sql("ORDER BY PARCMOVI");
            });

    m.query("GetCaixa4",
            {{"Controle", ParamType::String},
             {"numDoc", ParamType::String},
             {"seqTit", ParamType::String},
             {"seqOrd", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT * FROM caixa4 WHERE CONTROLE > 0");
                // Pairs each parameter with its column. Only these literals are joined into the
                // SQL, while the caller's text is bound: numDoc "15" adds "AND NUMDOC = :numDoc"
                // with 15 as its value. A further filter needs a pair here and an entry in the
                // parameter list.
                constexpr std::pair<const char*, const char*> filters[] = {{"Controle", "CONTROLE"},
                                                                           {"numDoc", "NUMDOC"},
                                                                           {"seqTit", "SEQTIT"},
                                                                           {"seqOrd", "SEQORD"}};
                for (const auto& [param, column] : filters) {
                    if (!a.text(param).empty())
                        q.sql(std::string("AND ") + column + " = :" + param, param, a.text(param));
                }
                q.sql("ORDER BY SEQORD");
            });

    // Asks whether this very shift is open: branch, register, opening sequence and day must all
    // match. DATE() drops the time of day from xData, since DTAABE is compared by day.
    m.scalar("GetVerifica_Caixa",
             {{"xData", ParamType::DateTime},
              {"idEmpresa", ParamType::Integer},
              {"idCaixa", ParamType::Integer},
              {"idOrdem", ParamType::Integer}},
             ResultType::Boolean,
             "SELECT 1 FROM caixamov WHERE SITUACAO = 'A' AND CODFIL = :idEmpresa AND "
             "CODCAI = :idCaixa AND SEQABE = :idOrdem AND DTAABE = DATE(:xData) LIMIT 1");

    // Clients read 0 as "could not tell".
    m.method("UltimoCaixa", MethodKind::Read,
             {{"idEmpresa", ParamType::Integer},
              {"idCaixa", ParamType::Integer},
              {"xData", ParamType::DateTime}},
             ResultType::Integer, [](Call& c) -> Result {
                 try {
                     // The next opening sequence for the day: after shifts 1 to 3 it answers 4,
                     // and on a day without shifts MAX is NULL and it answers 1. A real answer is
                     // therefore at least 1 while sequences are not negative, which leaves 0 free
                     // for failure. The number is worked out, not reserved.
                     return static_cast<std::int32_t>(
                         c.db()
                             .scalar("SELECT COALESCE(MAX(SEQABE), 0) + 1 FROM caixamov WHERE "
                                     "CODFIL = :idEmpresa AND CODCAI = :idCaixa AND "
                                     "DTAABE = DATE(:xData)",
                                     c.params())
                             .int64_or(0));
                 } catch (const db::Error&) {
                     // Only database errors become 0; an exception of another kind still reaches
                     // the caller.
                     return std::int32_t{0};
                 }
             });
}

}  // namespace

void register_closing(module::Module& m) {
    register_summaries(m);
    register_listings(m);
}

}  // namespace quorvi::methods::cash
