/*
 * Answers the sales lookups and reports, all of them plain SELECTs. Fixed SQL pieces at the top
 * are put together by the handlers in register_queries, which append optional conditions and bind
 * the arguments by name. Small helpers turn text arguments into filters, leaving the condition out
 * when the text is empty. The pieces share table aliases, with A for the item and V for the sale
 * wherever kItemsOfSales is used, so an alias cannot be changed in one piece alone. Conditions
 * have to be added before the closing GROUP BY or ORDER BY.
 */
#include "methods/sales/queries.h"

#include <charconv>
#include <stdexcept>

#include "methods/sales/sale_of_row.h"
#include "module/wire_values.h"

namespace quorvi::methods::sales {
namespace {

using namespace module::notation;

constexpr const char* kCardAdministrators =
    "SELECT CODADMIN, NMEADMIN, CODICLIE, NOMECLIE, PRAZOVEN, TXACOBRA, TXACOBFI, TEMTEF, "
    "TPOCRT, TPOTEF, BANDEIRA FROM cartao ORDER BY NMEADMIN";

// Ordered by CODI, the same order in which the shift report lists the forms.
constexpr const char* kPaymentForms = "SELECT CODI, SIGLA, APELIDO FROM prazo ORDER BY CODI";

// The prescriber's council columns, not the copies on the item.
constexpr const char* kControlledItems =
    "SELECT A.ID, A.COD_VENDA, A.SEQITEM, A.CODI, A.CODALT, A.NOME, A.QUANTIDADE, A.LOTE, "
    "A.NOTIFI, A.DTPRES, A.COMPRA, A.NDOCUM, A.TPDOCU, A.ORGEXP, A.UFCOMP, A.TPOREC, A.IDADE, "
    "A.SEXO, A.NREGISTRO, P.NOMEPR, P.CONSEL, P.CONSUF, A.MOTPRD, A.VPCID, A.xCONTRO AS XCONTRO, "
    "C.CODCLASS, C.TIPRECEITA FROM vendasprod A JOIN produto C ON C.CODI = A.CODI "
    "LEFT JOIN prescritor P ON P.NREGISTRO = A.NREGISTRO "
    "WHERE C.CONTRO = 'S' AND A.CANCELADO <> 'S' AND A.COD_VENDA = :idVenda ORDER BY A.SEQITEM";

// Opens with FROM and ends in a space because kShiftByForm joins it directly to "WHERE". It must
// also stay defined above kShiftByForm, which reads it while the program's constants are being
// initialised.
const std::string kItemsOfSales =
    "FROM vendasprod A JOIN venda V ON " + sale_of_row("V", "A", "ID_EMPRESA") + " ";

// Items recorded by terminals carry no returned quantity: none returned is 0, not unknown.
constexpr const char* kProductSales =
    "SELECT V.CODEMP, F.NMEFANT, V.COD_VENDA, V.VENDEDOR, S.NOME AS Nome_Vendedor, V.DATA, "
    "V.HORA, A.QUANTIDADE, A.QUANTIDADE - COALESCE(A.QTDDEV, 0) AS QUANT, V.CODCLI AS CODICLI, "
    "A.VLRDESC, A.VLRUNIT, A.VLRTOTAL, A.VLRTOTLIQ AS TOTAL, C.NOME AS Nome_Cliente ";
// The sale type is an inner join, since its MOVEST decides whether a sale counts. Store, seller
// and customer are left joins: a missing one leaves its name null and keeps the sale. The piece
// ends inside WHERE, so further conditions start with AND.
constexpr const char* kProductSalesJoins =
    "JOIN tipnf T ON T.TIPNF = V.CFO LEFT JOIN filial F ON F.CODFIL = V.CODEMP "
    "LEFT JOIN vendedor S ON S.VENDEDOR = V.VENDEDOR LEFT JOIN cliente C ON C.CODICLI = V.CODCLI "
    "WHERE A.CODI = :idProduto AND V.SITUACAO = 'F' AND A.CANCELADO <> 'S' AND T.MOVEST = 'S' "
    "AND V.DATA BETWEEN :DataInicial AND :DataFinal";

// The balance is the store's own in the item's location: other stores' rows in a location of
// the same number would multiply the summed quantity.
constexpr const char* kSoldProductsJoins =
    "JOIN produto C ON C.CODI = A.CODI LEFT JOIN laboratorios L ON L.CODLAB = C.CODLAB "
    "JOIN estoque D ON D.ID_PRODUTO = A.CODI AND D.ID_CODLOC = A.CODLOC "
    "AND D.ID_CODFIL = V.CODEMP LEFT JOIN vendedor S ON S.VENDEDOR = V.VENDEDOR "
    "JOIN tipnf T ON T.TIPNF = V.CFO ";
// Repeats the expression that kSoldProducts selects as SALDO, because a WHERE clause cannot refer
// to a column alias; change both together. A null reserve counts as none: 10 in stock with RESERVA
// null gives 10, with RESERVA 4 gives 6.
constexpr const char* kAvailable = "(D.QNTPRD - COALESCE(D.RESERVA, 0))";
// QUANT adds up the sold items of the group, while SALDO is read from the balance row and not
// summed. Nome_Fornecedor is the highest FORN among the product's entries with FLGENC 'S', not the
// most recent one, and is null when there are none.
constexpr const char* kSoldProducts =
    "SELECT V.CODEMP, A.CODLOC, A.CODI, C.CODALT, C.DESCRICAO AS NOME, C.REFERENCIA, C.CLASSIF, "
    "SUM(A.QUANTIDADE) AS QUANT, (D.QNTPRD - COALESCE(D.RESERVA, 0)) AS SALDO, C.DTSAIDA, "
    "C.DTENTRADA, S.NOME AS `Nome Vendedor`, A.LOTE, A.NOTIFI, C.ESTMIN, C.VLRCUSTO, "
    "C.VLRCOMPRA, C.VLRVENDA, C.LOCALIZACAO, C.CODLAB, L.NOMELAB, C.GENERICO, "
    "(SELECT MAX(E.FORN) FROM entrprod EP JOIN entrada E ON E.CODENTRADA = EP.CODENTRADA "
    "WHERE EP.COD = A.CODI AND E.FLGENC = 'S') AS Nome_Fornecedor ";
constexpr const char* kSoldControlled =
    "SELECT V.CODEMP, A.CODLOC, A.CODI, C.CODALT, C.DESCRICAO AS NOME, C.REFERENCIA, C.CLASSIF, "
    "A.QUANTIDADE AS QUANT, SUM(D.QNTPRD - COALESCE(D.RESERVA, 0)) AS SALDO, C.DTSAIDA, "
    "C.DTENTRADA, S.NOME AS `Nome Vendedor`, A.LOTE, A.NOTIFI, C.ESTMIN, C.VLRCUSTO, "
    "C.VLRCOMPRA, C.VLRVENDA, C.LOCALIZACAO, C.CODLAB, L.NOMELAB, C.GENERICO ";

// The star returns the columns of both tables, so a column added to either reaches the clients.
// The inner join leaves out sales whose customer is not in cliente. Despite the name, the
// situation is whatever the caller sends as Tipo.
constexpr const char* kCancelled =
    "SELECT * FROM venda V JOIN cliente C ON V.CODCLI = C.CODICLI "
    "WHERE V.SITUACAO = :Tipo AND V.DTCANCEL BETWEEN :DataI AND :DataF";

// Stops short of FROM so that GetVendas can still add the columns that depend on Sel.
constexpr const char* kReceivablesByKind =
    "SELECT A.DATALANC, A.NUMDOC, A.SEQDOC, V.NOME, A.TIPODOC, A.CODCLI, C.NOME, A.VENDEDOR, "
    "A.CODEMP, A.CODCAI, A.CAIXASEQ, A.TIPTIT, A.CODCOO, A.NUMNOT, A.CANCEL, A.DTNEGOC";
// The COALESCE calls keep titles whose TIPTIT or CANCEL is null: compared directly, null <> 'NEG'
// is not true and the row would be lost. The condition on P.TPVENC leaves out titles whose form is
// not in prazo, although that table is left joined.
constexpr const char* kReceivablesByKindFrom =
    "FROM receber A LEFT JOIN cliente C ON C.CODICLI = A.CODCLI "
    "LEFT JOIN vendedor V ON V.VENDEDOR = A.VENDEDOR LEFT JOIN prazo P ON P.SIGLA = A.CODTIPO "
    "WHERE P.TPVENC = :Tipo AND A.DATALANC BETWEEN :DataI AND :DataF "
    "AND COALESCE(A.TIPTIT, '') <> 'NEG' AND COALESCE(A.CANCEL, '') <> 'S'";

// One row per payment form; each figure restricted to the shift given, null over no rows.
const std::string kShiftByForm =
    "SELECT P.APELIDO, "
    "(SELECT SUM(S.VALOR) FROM supsang S WHERE S.SS = 'E' AND S.PAGTO = P.APELIDO "
    "AND S.DATA = :Dt AND S.CODCAI = :idCaixa AND S.CODEMP = :idFilial AND S.CXASEQ = :idSeq) "
    "AS SUPRIMENTOS, "
    "(SELECT SUM(V.TOTAL) FROM venda V JOIN tipnf T ON T.TIPNF = V.CFO WHERE T.EMITPED = 'S' "
    "AND V.SITUACAO = 'F' AND V.PAGTO = P.APELIDO AND V.DATA = :Dt AND V.CAIXA = :idCaixa "
    "AND V.CODEMP = :idFilial AND V.CAIXASEQ = :idSeq) AS VENDAS, "
    "(SELECT SUM(R.VLRPAGTO) FROM receberdetal R WHERE R.NMEFORM = P.APELIDO "
    "AND R.ORIGEM = 'B' AND DATE(R.DTPAGTO) = :Dt AND R.CODCONTA = :idCaixa "
    "AND R.CODEMP = :idFilial AND R.CAIXASEQ = :idSeq) AS RECEBIMENTOS, "
    "(SELECT SUM(G.VLRPAGTO) FROM pagardetal G WHERE G.NMEFORM = P.APELIDO "
    "AND G.ORIGEM = 'B' AND DATE(G.DTPAGTO) = :Dt AND G.CODCONTA = :idCaixa "
    "AND G.CODEMP = :idFilial AND G.CAIXASEQ = :idSeq) AS PAGAMENTOS, "
    "(SELECT SUM(S.VALOR) FROM supsang S WHERE S.SS = 'S' AND S.DATA = :Dt "
    "AND S.CODCAI = :idCaixa AND S.CODEMP = :idFilial AND S.CXASEQ = :idSeq) AS SANGRIA, "
    "(SELECT SUM(V.TOTAL) FROM venda V WHERE V.SITUACAO = 'C' AND V.PAGTO = P.APELIDO "
    "AND V.DATA = :Dt AND V.CAIXA = :idCaixa AND V.CODEMP = :idFilial AND V.CAIXASEQ = :idSeq) "
    "AS CANCELADOS, "
    "(SELECT COUNT(*) FROM venda V WHERE V.SITUACAO = 'C' AND V.PAGTO = P.APELIDO "
    "AND V.DATA = :Dt AND V.CAIXA = :idCaixa AND V.CODEMP = :idFilial AND V.CAIXASEQ = :idSeq) "
    "AS QTCANCEL, "
    "(SELECT SUM(R.SALDO) FROM receber R WHERE R.TIPTIT = 'NEG' AND R.TIPODOC = P.APELIDO "
    "AND R.DATALANC = :Dt AND R.CODCAI = :idCaixa AND R.CODEMP = :idFilial "
    "AND R.CAIXASEQ = :idSeq) AS NEGOCIADOS, "
    "(SELECT SUM(A.VLRDESC) " +
    kItemsOfSales +
    "WHERE V.SITUACAO = 'F' AND V.PAGTO = P.APELIDO AND V.DATA = :Dt "
    "AND V.CAIXA = :idCaixa AND V.CODEMP = :idFilial AND V.CAIXASEQ = :idSeq) AS DESCONTOS, "
    "(SELECT COUNT(*) " +
    kItemsOfSales +
    "WHERE A.VLRDESC > 0 AND V.SITUACAO = 'F' AND V.PAGTO = P.APELIDO "
    "AND V.DATA = :Dt AND V.CAIXA = :idCaixa AND V.CODEMP = :idFilial AND V.CAIXASEQ = :idSeq) "
    "AS QTTITULOS "
    "FROM prazo P ORDER BY P.CODI";

// Already has its WHERE, so GetVendasClienteUsu can add conditions or none. The left joins keep a
// cancelled sale whose customer or user is not found.
constexpr const char* kCancelledWithUser =
    "SELECT V.CFO, V.COD_VENDA, C.NOME, V.CODEMP, V.PAGTO, V.TOTAL, U.USUARIO, V.MOTIVOCANC, "
    "V.HORACA FROM venda V LEFT JOIN cliente C ON C.CODICLI = V.CODCLI "
    "LEFT JOIN usu U ON U.CODI = V.USUAR WHERE V.SITUACAO = 'C'";

// A total of 100 with vDESCCRT 3 adds 97, and with a null vDESCCRT adds 100; without COALESCE the
// null would drop the whole sale from the sum. The seller is joined for the filter by name.
constexpr const char* kSalesByForm =
    "SELECT A.DSCFORMA, SUM(A.TOTAL - COALESCE(A.vDESCCRT, 0)) AS VALOR, COUNT(*) AS QUANT "
    "FROM venda A JOIN tipnf T ON T.TIPNF = A.CFO LEFT JOIN vendedor V ON V.VENDEDOR = A.VENDEDOR "
    "WHERE T.EMITPED = 'S' AND A.SITUACAO = 'F' AND A.DATA BETWEEN :Dti AND :dtf";

// A code sent as text must be a whole number: bound as it stands, "12abc" would compare as 12.
std::int32_t whole_number(const std::string& text) {
    std::int32_t n = 0;
    // Unlike many conversions, from_chars skips no leading blanks and accepts no plus sign, so
    // callers trim first. Empty text is an error here, which is why they also test for it before
    // calling.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Both checks are needed. "3000000000" is all digits but does not fit 32 bits, so ec reports
    // it; "12abc" parses as 12 without an error, and is refused because end stops at the "a".
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    return n;
}

// A store, register or shift code sent as text, trimmed; refused unless it is a whole number
// (or empty). It stays text, so that text columns still compare as text.
std::string code_text(const Arguments& a, const char* param) {
    std::string v = trimmed(a.text(param));
    // Called for its exception alone; the number is dropped. "007" passes and stays "007", where
    // number_filter would bind 7.
    if (!v.empty()) whole_number(v);
    return v;
}

// Adds `column = :param` when the argument, trimmed, is not empty.
void number_filter(QueryBuilder& q, const Arguments& a, const char* param, const char* column) {
    const std::string v = trimmed(a.text(param));
    // The argument's name doubles as the placeholder's name, so a parameter can be used for one
    // such filter per query. The column is pasted into the SQL and must be a literal from this
    // code; the value is bound.
    if (!v.empty()) q.sql(std::string("AND ") + column + " = :" + param, param, whole_number(v));
}
// For free text such as a name: no number check, and the match is on the whole value, not on a
// part of it.
void text_filter(QueryBuilder& q, const Arguments& a, const char* param, const char* column) {
    const std::string v = trimmed(a.text(param));
    if (!v.empty()) q.sql(std::string("AND ") + column + " = :" + param, param, v);
}
// Differs from number_filter in what it binds: the checked text itself, not the number, for
// columns that may hold text.
void code_filter(QueryBuilder& q, const Arguments& a, const char* param, const char* column) {
    const std::string v = code_text(a, param);
    if (!v.empty()) q.sql(std::string("AND ") + column + " = :" + param, param, v);
}

// Builds GetListarVendasProd. Store and period are always applied; the other arguments narrow the
// list when they hold a usable value, and are otherwise ignored.
void sold_products(QueryBuilder& q, const Arguments& a) {
    // The pieces must come in this order: the select list, then FROM with items and sales, then
    // the joins that refer to both, then WHERE.
    q.sql(kSoldProducts)
        .sql(kItemsOfSales)
        .sql(kSoldProductsJoins)
        .sql("WHERE V.CODEMP = :idFilial AND V.SITUACAO IN ('F', 'S')", "idFilial",
             a.integer("idFilial"))
        .sql("AND COALESCE(V.CFO, '') <> 'ORC' AND V.DATA BETWEEN :Dti AND :Dtf")
        .bind("Dti", module::to_db_date(a.date_time("Dti")))
        .bind("Dtf", module::to_db_date(a.date_time("Dtf")));
    constexpr const char* kGeneric[] = {"G", "S", "E", "O"};
    const int generic = a.integer("Generico");
    // Generico counts from 1 and the array from 0, so 2 picks "S". The range test guards the
    // index: 0, 5 or a negative value adds no condition.
    if (generic >= 1 && generic <= 4) q.sql("AND C.GENERICO = :g", "g", kGeneric[generic - 1]);
    // The subgroup is tested first because it is matched together with its group. Group 3 with
    // subgroup 7 filters on both, group 3 with subgroup 0 on the group alone, and 0 for both on
    // neither.
    if (a.integer("idSubGrupo") > 0)
        q.sql("AND C.GRUPO = :idGrupo AND C.CODSUBGP = :idSubGrupo", "idGrupo",
              a.integer("idGrupo"))
            .bind("idSubGrupo", a.integer("idSubGrupo"));
    else if (a.integer("idGrupo") > 0)
        q.sql("AND C.GRUPO = :idGrupo", "idGrupo", a.integer("idGrupo"));
    // Zero or less means all suppliers; the laboratory below works the same way.
    if (a.integer("idFor") > 0) q.sql("AND C.FORNECEDOR = :idFor", "idFor", a.integer("idFor"));
    if (a.integer("idLab") > 0) q.sql("AND C.CODLAB = :idLab", "idLab", a.integer("idLab"));
    // The three codes choose different tests on the available balance, and other text leaves it
    // unrestricted. With 6 available and ESTMIN 10, the product is listed under "N" and "P" but
    // not under "Z".
    const std::string stock = a.text("TpEst");
    if (stock == "N") q.sql(std::string("AND ") + kAvailable + " < C.ESTMIN");
    if (stock == "P") q.sql(std::string("AND ") + kAvailable + " > 0");
    if (stock == "Z") q.sql(std::string("AND ") + kAvailable + " = 0");
    // Comes after all the optional conditions, which would otherwise land behind the grouping. The
    // result has one row per product code.
    q.sql("GROUP BY A.CODI ORDER BY C.GENERICO, L.NOMELAB");
}

}  // namespace

// Parameter names are spelled method by method, for example Dti and Dtf in one and dti and dtf in
// another. The declaration, the a.…() calls and the placeholders have to agree on the spelling.
void register_queries(module::Module& m) {
    // These three answer through the queries the clients know by name.
    m.queries("GetBuscaAdm", {}, [](Call&) {
        return std::vector<Query>{
            {.name = "qryBuscaAdm", .sql = kCardAdministrators, .params = {}}};
    });
    m.queries("GetBuscaPagto", {}, [](Call&) {
        return std::vector<Query>{{.name = "qryBuscaPagto", .sql = kPaymentForms, .params = {}}};
    });
    // Whether an item is controlled is taken from the product (C.CONTRO), not from the item's
    // xCONTRO. A missing prescriber leaves the council columns null and keeps the item. The call's
    // own parameters supply :idVenda.
    m.queries("GetBuscaControle", {{"idVenda", ParamType::Integer}}, [](Call& c) {
        return std::vector<Query>{
            {.name = "qryControle", .sql = kControlledItems, .params = c.params()}};
    });

    m.query("GetBuscaVendasPrd",
            {{"idProduto", ParamType::Integer},
             {"idLoja", ParamType::Integer},
             {"Fiscal", ParamType::Boolean},
             {"DataInicial", ParamType::DateTime},
             {"DataFinal", ParamType::DateTime}},
            [](QueryBuilder& q, const Arguments& a) {
                // kProductSales has no FROM and kProductSalesJoins begins with JOIN, so
                // kItemsOfSales has to stand between them. Both ends of the period are included.
                q.sql(kProductSales)
                    .sql(kItemsOfSales)
                    .sql(kProductSalesJoins)
                    .bind("idProduto", a.integer("idProduto"))
                    .bind("DataInicial", module::to_db_date(a.date_time("DataInicial")))
                    .bind("DataFinal", module::to_db_date(a.date_time("DataFinal")));
                // Zero or a negative store means sales of all stores.
                if (a.integer("idLoja") > 0)
                    q.sql("AND V.CODEMP = :idLoja", "idLoja", a.integer("idLoja"));
                // Keeps sales with a positive NCUPOM. When Fiscal is false there is no condition,
                // so those sales are listed along with the rest.
                if (a.boolean("Fiscal")) q.sql("AND V.NCUPOM > 0");
                q.sql("ORDER BY V.DATA");
            });

    m.query("GetListarVendasProd",
            {{"idFilial", ParamType::Integer},
             {"idFor", ParamType::Integer},
             {"idGrupo", ParamType::Integer},
             {"idSubGrupo", ParamType::Integer},
             {"idLab", ParamType::Integer},
             {"Generico", ParamType::Integer},
             {"Dti", ParamType::DateTime},
             {"Dtf", ParamType::DateTime},
             {"TpEst", ParamType::String}},
            sold_products);

    m.query("GetListarVendasProdContr",
            {{"idFilial", ParamType::Integer},
             {"dti", ParamType::DateTime},
             {"dtf", ParamType::DateTime}},
            [](QueryBuilder& q, const Arguments& a) {
                // DATE() strips the time of the item's DATA, so an item sold at 15:00 on the last
                // day still falls within the period. GROUP BY closes the text because this report
                // has no optional filters.
                q.sql(kSoldControlled)
                    .sql(kItemsOfSales)
                    .sql(kSoldProductsJoins)
                    .sql("WHERE C.CONTRO = 'S' AND V.SITUACAO = 'F' AND T.EMITPED = 'S'")
                    .sql("AND V.CODEMP = :idFilial", "idFilial", a.integer("idFilial"))
                    .sql("AND DATE(A.DATA) BETWEEN :dti AND :dtf")
                    .bind("dti", module::to_db_date(a.date_time("dti")))
                    .bind("dtf", module::to_db_date(a.date_time("dtf")))
                    .sql("GROUP BY A.NOME ORDER BY A.NOME");
            });

    m.query("GetCancelado",
            {{"IdCliente", ParamType::String},
             {"IdFilial", ParamType::String},
             {"IdCaixa", ParamType::String},
             {"Tipo", ParamType::String},
             {"DataI", ParamType::DateTime},
             {"DataF", ParamType::DateTime}},
            [](QueryBuilder& q, const Arguments& a) {
                // The three filters that follow are text parameters holding numbers: empty text
                // leaves the condition out, and text that is not a whole number fails the call
                // with an exception.
                q.sql(kCancelled)
                    .bind("Tipo", a.text("Tipo"))
                    .bind("DataI", module::to_db_date(a.date_time("DataI")))
                    .bind("DataF", module::to_db_date(a.date_time("DataF")));
                number_filter(q, a, "IdCliente", "V.CODCLI");
                number_filter(q, a, "IdFilial", "V.CODEMP");
                number_filter(q, a, "IdCaixa", "V.CODCXC");
                q.sql("ORDER BY V.PAGTO");
            });

    m.query(
        "GetVendas",
        {{"IdCliente", ParamType::String},
         {"IdFilial", ParamType::String},
         {"IdCaixa", ParamType::String},
         {"Tipo", ParamType::String},
         {"DataI", ParamType::DateTime},
         {"DataF", ParamType::DateTime},
         {"Sel", ParamType::Integer}},
        [](QueryBuilder& q, const Arguments& a) {
            // Sel shapes both the columns and the conditions: 0 adds the paid value and asks for a
            // positive expected value, 1 adds a sum and a count, and other values add nothing.
            const int sel = a.integer("Sel");
            q.sql(kReceivablesByKind);
            // The extra columns must be added here, before the piece that starts with FROM.
            if (sel == 0) q.sql(", A.VRPAGO");
            if (sel == 1) q.sql(", SUM(A.VRPREV) AS SALDO, COUNT(A.NUMDOC) AS Numeros");
            q.sql(kReceivablesByKindFrom)
                .bind("Tipo", a.text("Tipo"))
                .bind("DataI", module::to_db_date(a.date_time("DataI")))
                .bind("DataF", module::to_db_date(a.date_time("DataF")));
            // Appended after kReceivablesByKindFrom because that piece holds the WHERE this
            // condition continues.
            if (sel == 0) q.sql("AND A.VRPREV > 0");
            number_filter(q, a, "IdCliente", "A.CODCLI");
            number_filter(q, a, "IdFilial", "A.CODEMP");
            number_filter(q, a, "IdCaixa", "A.CODCAI");
            // With Sel 1, the sum and count cover one customer name, document number and document
            // type: three instalments of 100 on one document give SALDO 300 and Numeros 3.
            q.sql("GROUP BY C.NOME, A.NUMDOC, A.TIPODOC ORDER BY A.DATALANC, A.NUMDOC, A.SEQDOC");
        });

    m.query("GetVendasAp",
            {{"idFilial", ParamType::String},
             {"idCaixa", ParamType::String},
             {"idSeq", ParamType::String},
             {"Dt", ParamType::DateTime}},
            [](QueryBuilder& q, const Arguments& a) {
                // The forms come from prazo, so one without movement still gets a row. SANGRIA is
                // not tied to a form and repeats the shift's total on each row, so it must not be
                // added up across them. QTCANCEL and QTTITULOS are counts, 0 where the sums are
                // null.
                q.sql(kShiftByForm)
                    .bind("Dt", module::to_db_date(a.date_time("Dt")))
                    .bind("idFilial", code_text(a, "idFilial"))
                    .bind("idCaixa", code_text(a, "idCaixa"))
                    .bind("idSeq", code_text(a, "idSeq"));
            });

    m.query("GetVendasClienteUsu",
            {{"idFilial", ParamType::String},
             {"idCaixa", ParamType::String},
             {"idSeq", ParamType::String},
             {"Dt", ParamType::DateTime}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(kCancelledWithUser);
                code_filter(q, a, "idFilial", "V.CODEMP");
                const db::Date day = module::to_db_date(a.date_time("Dt"));
                // A zero date stands for no date given, and the list then covers all days.
                if (day > db::kZeroDate) q.sql("AND V.DATALANC = :Dt", "Dt", day);
                code_filter(q, a, "idCaixa", "V.CODCAI");
                code_filter(q, a, "idSeq", "V.CAIXASEQ");
            });

    m.query("GetVendasFormaP",
            {{"IdFilial", ParamType::String},
             {"Vendedor", ParamType::String},
             {"Dti", ParamType::DateTime},
             {"dtf", ParamType::DateTime}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(kSalesByForm)
                    .bind("Dti", module::to_db_date(a.date_time("Dti")))
                    .bind("dtf", module::to_db_date(a.date_time("dtf")));
                // Bound as text after the whole number check; an empty IdFilial covers all stores.
                code_filter(q, a, "IdFilial", "A.CODEMP");
                // Vendedor is the seller's name, not the code. Once this filter is set, sales
                // without a matching seller row drop out, as their V.NOME is null.
                text_filter(q, a, "Vendedor", "V.NOME");
                q.sql("GROUP BY A.DSCFORMA ORDER BY A.DSCFORMA");
            });
}

}  // namespace quorvi::methods::sales
