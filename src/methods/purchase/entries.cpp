/*
 * Stores purchase entries with their items and instalments, totals them, and serves the searches
 * and reports on them. The header, items and instalments are written by separate batches, and Soma
 * then adds up the stored items and writes the totals to the header, so it has to run after the
 * items are saved. The header's FLGENC carries the state through the file: "F" sets it to S,
 * cancelling sets it to C, and the searches and several reports filter on it. Reads share the
 * SELECT texts below and add their own conditions.
 */
#include "methods/purchase/entries.h"

#include <cctype>
#include <cmath>

#include "module/db/error.h"
#include "module/wire_values.h"

namespace quorvi::methods::purchase {
namespace {

using namespace module::notation;

// clang-format off
const Bindings kHeader = {
    {"NUMDOC", Int}, {"CODFOR", Int}, {"FORN", Text}, {"SERIE", Text}, {"CFO", Text},
    {"NATOP", Text}, {"DATAMOV", Date}, {"HORA", Text}, {"DTEMISSAO", Date},
    {"DTENTREGA", Date}, {"CODFIL", Int}, {"OBSENTR", Text}, {"CODUSU", Int}, {"ORDEM", Int},
    {"eCHAVE", Text}, {"CFOP", Int}, {"ESPECIE", Int}, {"eORIGEM", Text}};

// COD is the number that joins an item to produto.CODI; the item's own CODI is a separate text
// column. Mixing them up would break the joins below.
const Bindings kItem = {
    {"CODENTRADA", Int}, {"SEQITEM", Int}, {"NUMDOC", Int}, {"CODI", Text}, {"COD", Int},
    {"NOME", Text}, {"VLRTOT", Float}, {"DATAMOV", Date}, {"QT", Float}, {"VLRCOMP", Float},
    {"VLRCUSTO", Float}, {"QTEMB", Int}, {"CODEST", Int}, {"CODLOC", Int}, {"LOTE", Text},
    {"OBSENTR", Text}, {"ALIQIPI", Float}, {"VLRIPI", Float}, {"DIFICMSP", Float},
    {"DIFICMS", Float}, {"VLRDISPFIP", Float}, {"VLRDISPFIN", Float}, {"CSTCMP", Float},
    {"TAXA", Float}, {"MARGLUC", Float}, {"VLRVENDA", Float}, {"CODIGO", Text},
    {"CODIFORN", Int}, {"VLRCUSTMED", Float}, {"VLRVDAMED", Float}, {"ORDNOTA", Int},
    {"DTVAL", Date}, {"CFOEST", Int}, {"BASECREDICMS", Float}, {"ALIQCREDICMS", Float},
    {"VLRCREDICMS", Float}, {"epBASEICMSSUB", Float}, {"epVLRICMSUB", Float},
    {"epALIQUOTA", Float}, {"eppMVAST", Float}, {"EP_VLRISENTA", Float},
    {"EP_VLROUTRAS", Float}, {"epSITTRIB", Text}, {"ICMSALQ", Float}, {"ICMSVLR", Float},
    {"ANTECIPP", Float}, {"ANTECIPV", Float}, {"INCIDE_IPI", Text}, {"ID_PRD_FORN", Text},
    {"VLRDESC", Float}, {"VLRFRETE", Float}, {"VLRSEGURO", Float}, {"TABELA", Text},
    {"DESCPERC", Float}, {"DESCVLR", Float}, {"IPI_CST", Text}};

// This table calls the entry CODENTRA, where the header and items say CODENTRADA.
const Bindings kInstalment = {
    {"CODENTRA", Int}, {"SEQPARCE", Int}, {"NUMERDOC", Int}, {"CODIFORN", Int},
    {"CODTPDOC", Text}, {"NMETPDOC", Text}, {"NUMEDIAS", Int}, {"DATAVENC", Date},
    {"SALDOTIT", Float}, {"VLRNOTA", Float}, {"BANCOCOD", Text}, {"AGENCIA", Text},
    {"CONTA", Text}, {"NCHEQUE", Text}, {"OBSERVA", Text}, {"CODEMIT", Int}, {"CODOPF", Int},
    {"PCONTA", Text}};

const Bindings kOrderItem = {
    {"CONTROLE", Int}, {"SEQPARC", Int}, {"CODPROD", Int}, {"CODALT", Text}, {"PRODUTO", Text},
    {"QUANT", Float}, {"VLRUNIT", Float}, {"VLRTOT", Float}, {"SITPRD", Text},
    {"DIFALIQ", Float}, {"QTDEMB", Int}};

constexpr const char* kEntryColumns =
    "SELECT CODENTRADA, NUMDOC, CODFOR, FORN, NUMOC, SERIE, DATAMOV, DTEMISSAO, DTENTREGA, "
    "BASEICMS, VLRICMS, BASEICMSSUB, VLRICMSUB, VLRFRETE, VLRIPI, VLRITENS, VLRNOTA, CFO, "
    "VLRDIGITADO, REF, PECAS, VLRDESC, VLRSEGURO, VLROUTRO, VLRDISPFIN, CODFIL, NOMFIL, FLGENC, "
    "HORA, OBSENTR, CODUSU, eCHAVE, ESPECIE, eORIGEM, BASE_COF, BASE_PIS, VALOR_COF, VALOR_PIS, "
    "NATOP, CFOP, ORDEM FROM entrada";

// The inner join to produto supplies NCMSH, and it also leaves out an item whose COD has no
// product. Conditions added later need the prefix I.
constexpr const char* kItemColumns =
    "SELECT I.CODENTRADA, I.SEQITEM, I.NUMDOC, I.CODI, I.COD, I.DV, I.NOME, I.VLRTOT, "
    "I.DATAMOV, I.QT, I.VLRCOMP, I.DESCPERC, I.DESCVLR, I.VLRLIQ, I.ALIQIPI, I.ALIQCREDICMS, "
    "I.VLRIPI, I.VLRFRETE, I.VLRDESPDIV, I.VLRCREDICMS, I.VLRCUSTO, I.VLRCUSTMED, I.VLRVENDA, "
    "I.RESERVAC, I.TAXA, I.MARGLUC, I.CODGP, I.DIFICMS, I.DIFICMSP, I.QTEMB, I.MESVAL, "
    "I.ANOVAL, I.NLOTE, I.CODEST, I.NSERIE, I.VLRDESC, I.VLRSEGURO, I.VLRDISPFIN, I.VLRDISPFIP, "
    "I.PVATAC, I.DTFINALP, I.VLRPRECP, I.VLRSUGE1, I.VLRSUGE2, I.CODIFORN, I.CODLOC, "
    "I.CODSUBGP, I.VLRVENDANT, I.BASECREDICMS, I.ICMSALQ, I.ICMSVLR, I.PISALQ, I.PISVLR, "
    "I.CFSALQ, I.CFSVLR, I.IRPJAL, I.IRPJVL, I.CSSLAL, I.CSSLVL, I.CSTCMP, I.CSTVDA, I.LOTE, "
    "I.OBSENTR, I.CODIGO, I.ORDNOTA, P.NCMSH, I.OBSENTR AS ObsItem, I.DTVAL, I.ALTERADO, "
    "I.ALTERAR, I.epCODTRIB, I.CFOEST, I.epINDICE, I.epALIQUOTA, I.epSITTRIB, I.ANTECIPP, "
    "I.ANTECIPV, I.epBASEICMSSUB, I.epVLRICMSUB, I.EP_VLRISENTA, I.epTRIBPIS, I.epTRIBCOF, "
    "I.ID_PRD_FORN, I.epMOVCONT, I.eppMVAST, I.INCIDE_IPI, I.VLRVDAMED, I.EP_VLROUTRAS, "
    "I.TABELA, I.IPI_CST FROM entrprod I JOIN produto P ON P.CODI = I.COD";

constexpr const char* kInstalmentColumns =
    "SELECT CODENTRA, SEQPARCE, NUMERDOC, CODIFORN, CODTPDOC, NMETPDOC, NUMEDIAS, DATAVENC, "
    "SALDOTIT, VLRNOTA, BANCOCOD, AGENCIA, CONTA, NCHEQUE, OBSERVA, CODEMIT, CODOPF, PCONTA "
    "FROM parcentrada";

// The suggested price is cut to cents, not rounded, in decimal: in binary 1.15 x 100 / 100 would
// cut to 1.14.
constexpr const char* kReview =
    "SELECT I.CODENTRADA, I.ALTERAR, I.ALTERADO, I.SEQITEM, I.ORDNOTA, P.CODI, P.CODALT, "
    "I.TABELA, P.REFERENCIA, P.DESCRICAO, I.QT, I.VLRCOMP AS Novo_Cmp, I.VLRTOT, "
    "I.VLRCUSTO AS Novo_Cst, I.VLRCUSMED AS NovoCst_Med, I.TAXA, "
    "TRUNCATE(CAST(I.VLRCUSTO * I.TAXA / 100 AS DECIMAL(30, 6)), 2) + 0e0 AS VENDA_SUG, P.BALANCA, P.ALTEBAL, P.ML, "
    "P.GRUPO, P.CODSUBGP, P.CODLAB, P.CODSEC FROM entrprod I JOIN produto P ON P.CODI = I.COD "
    "WHERE I.CODENTRADA = :idEntrada ORDER BY I.SEQITEM";

// Gives rows only while the entry is in state S, so an entry that is open or cancelled prints
// nothing. VLRVENDA is the product's present price; VLRVENDA_1 is the one stored with the item.
constexpr const char* kCheckReport =
    "SELECT F.NOME, E.DATAMOV, E.DTEMISSAO, E.HORA, E.NUMDOC, I.SEQITEM, P.CODI, P.REFERENCIA, "
    "P.DESCRICAO, P.LOCALIZACAO, I.QT, P.CODIGO, I.VLRCUSTO, P.VLRVENDA, I.TAXA, I.MARGLUC, "
    "I.VLRVENDA AS VLRVENDA_1 FROM entrada E JOIN entrprod I ON I.CODENTRADA = E.CODENTRADA "
    "JOIN produto P ON P.CODI = I.COD JOIN fornecedor F ON F.CODIFOR = E.CODFOR "
    "WHERE E.CODENTRADA = :idEntrada AND E.FLGENC = 'S' ORDER BY I.ORDNOTA";

// VLRTOTAL uses the product's present price, not the one stored with the item: at 12.50 a quantity
// of 4 gives 50. Like the check report, it needs state S, and also a user row for CODUSU.
constexpr const char* kInvoiceMirror =
    "SELECT E.CODFOR, E.FORN, E.CODUSU, U.USUARIO, E.NUMDOC, E.DATAMOV, E.HORA, E.DTEMISSAO, "
    "E.PECAS, E.REF, E.VLRITENS, E.VLRNOTA, E.BASEICMS, E.VLRICMS, E.VLRFRETE, E.VLRDESC, "
    "E.BASEICMSSUB, E.VLRICMSUB, E.VLRIPI, E.VLRDISPFIN, E.VLROUTRO, P.CODIGO, P.DESCRICAO, "
    "I.QT, I.VLRCUSTO, I.VLRCOMP, I.VLRTOT, I.ICMSVLR, I.VLRDISPFIN AS VLRDISPFIN_1, "
    "P.VLRVENDA, P.VLRVENDA * I.QT AS VLRTOTAL FROM entrada E JOIN usu U ON U.CODI = E.CODUSU "
    "JOIN entrprod I ON I.CODENTRADA = E.CODENTRADA JOIN produto P ON P.CODI = I.COD "
    "WHERE E.CODENTRADA = :idEntrada AND E.FLGENC = 'S' ORDER BY I.SEQITEM";

// Unlike the two reports above, this one does not look at FLGENC and lists the instalments of an
// entry in any state.
constexpr const char* kInstalmentReport =
    "SELECT NUMERDOC, SEQPARCE, DATAVENC, VLRNOTA, SALDOTIT FROM parcentrada "
    "WHERE CODENTRA = :idEntrada ORDER BY NUMERDOC, SEQPARCE";

// Adds up one product's quantities over the entries in state N: items of 3 and 5 give 8. Because
// of GROUP BY, a product without such items gives no row, not a zero.
constexpr const char* kOpenOrders =
    "SELECT I.COD, SUM(I.QT) AS QUANT FROM entrprod I JOIN entrada E ON "
    "E.CODENTRADA = I.CODENTRADA WHERE I.COD = :idProduto AND E.FLGENC = 'N' GROUP BY I.COD";

// FOR UPDATE locks the header row until the transaction ends, so two totals of the same entry
// cannot interleave. A null charge counts as 0, and adding 0e0 turns the decimal into a
// floating-point value.
constexpr const char* kHeaderCharges =
    "SELECT COALESCE(VLRDESC, 0) + 0e0 AS VLRDESC, COALESCE(VLRICMSUB, 0) + 0e0 AS VLRICMSUB, "
    "COALESCE(VLRFRETE, 0) + 0e0 AS VLRFRETE, COALESCE(VLRSEGURO, 0) + 0e0 AS VLRSEGURO, "
    "COALESCE(VLROUTRO, 0) + 0e0 AS VLROUTRO, COALESCE(VLRDISPFIN, 0) + 0e0 AS VLRDISPFIN "
    "FROM entrada WHERE CODENTRADA = :idEntrada FOR UPDATE";
// Named after the header columns they total.
constexpr const char* kItemSums =
    "SELECT COALESCE(SUM(VLRTOT), 0) + 0e0 AS VLRITENS, COALESCE(SUM(VLRIPI), 0) + 0e0 AS VLRIPI, "
    "COALESCE(SUM(QT), 0) + 0e0 AS REF, COUNT(*) AS PECAS, "
    "COALESCE(SUM(DESCVLR), 0) + 0e0 AS VLRDESC, "
    "COALESCE(SUM(BASECREDICMS), 0) + 0e0 AS BASEICMS, "
    "COALESCE(SUM(VLRCREDICMS), 0) + 0e0 AS VLRICMS, "
    "COALESCE(SUM(epBASEICMSSUB), 0) + 0e0 AS BASEICMSSUB, "
    "COALESCE(SUM(epVLRICMSUB), 0) + 0e0 AS VLRICMSUB "
    "FROM entrprod WHERE CODENTRADA = :idEntrada";
// VLRDIGITADO receives the same sum as VLRITENS. VLRIPI changes only when comIPI is 1; otherwise
// the header keeps the amount it had.
constexpr const char* kSetTotals =
    "UPDATE entrada SET PECAS = :PECAS, REF = :REF, VLRITENS = :VLRITENS, "
    "VLRDIGITADO = :VLRITENS, BASEICMS = :BASEICMS, VLRICMS = :VLRICMS, "
    "BASEICMSSUB = :BASEICMSSUB, VLRICMSUB = :VLRICMSUB, VLRDESC = :VLRDESC, "
    "VLRIPI = CASE WHEN :comIPI = 1 THEN :VLRIPI ELSE VLRIPI END, VLRNOTA = :VLRNOTA "
    "WHERE CODENTRADA = :idEntrada";
// clang-format on

double four_places(double v) {
    // Rounds to four decimals, halves away from zero: 12.34567 becomes 123456.7, then 123457, then
    // 12.3457.
    return std::round(v * 10000.0) / 10000.0;
}

// The header totals from the items stored so far; the note total uses the charges and
// discount the header held before this call.
void sum_entry(Call& c) {
    const auto& a = c.args();
    auto& db = c.db();
    // The transaction must begin before the header is read, because the row lock taken there has
    // to last until the totals are written.
    db::Transaction unit(db);
    const db::Params key = {{"idEntrada", a.integer("idEntrada")}};
    const db::Result header = db.fetch_all(kHeaderCharges, key);
    // An unknown entry gives no header row and all charges count as 0. The update at the end then
    // matches no row, and no error is raised here.
    auto charge = [&](std::string_view column) {
        return header.rows.empty() ? 0.0 : header.at(0, column).double_or(0.0);
    };
    // These must be read before the update, which replaces VLRDESC and VLRICMSUB with the item
    // sums. With 5 in the header and 3 on the items, this call deducts 5 and stores 3.
    const double discount = charge("VLRDESC"), substitution = charge("VLRICMSUB"),
                 freight = charge("VLRFRETE"), insurance = charge("VLRSEGURO"),
                 other = charge("VLROUTRO"), financial = charge("VLRDISPFIN");
    // An aggregate without GROUP BY returns exactly one row, even for an entry without items, so
    // row 0 can be read without a check.
    const db::Result sums = db.fetch_all(kItemSums, key);
    auto sum = [&](std::string_view column) { return sums.at(0, column).double_or(0.0); };
    const double total = sum("VLRITENS"), ipi = four_places(sum("VLRIPI"));
    // When the items carry no IPI, the Aliquota parameter is added as an amount, not applied as a
    // rate: a scaled value of 125000 counts as 12.5. That amount goes into VLRNOTA alone, as
    // comIPI is then 0.
    const double note_ipi =
        ipi > 0 ? ipi : static_cast<double>(a.currency("Aliquota").scaled) / 1e4;
    // Only the discount is subtracted. Items of 100, IPI of 10, a discount of 5 and freight of 8
    // give 1130000, stored as 113.
    const double scaled = total * 1e4 + note_ipi * 1e4 - discount * 1e4 + substitution * 1e4 +
                          freight * 1e4 + insurance * 1e4 + other * 1e4 + financial * 1e4;
    db::Params p = key;
    p.set("PECAS", sums.at(0, "PECAS").int64_or(0))
        .set("REF", sum("REF"))
        .set("VLRITENS", total)
        .set("BASEICMS", sum("BASEICMS"))
        .set("VLRICMS", sum("VLRICMS"))
        .set("BASEICMSSUB", sum("BASEICMSSUB"))
        .set("VLRICMSUB", sum("VLRICMSUB"))
        .set("VLRDESC", sum("VLRDESC"))
        .set("comIPI", ipi > 0 ? 1 : 0)
        .set("VLRIPI", ipi)
        .set("VLRNOTA", four_places(scaled / 1e4));
    db.execute(kSetTotals, p);
    unit.commit();
}

// A search by invoice number needs a number: a blank one would match invoice 0.
std::int64_t invoice_number(const std::string& received) {
    // Surrounding blanks are allowed, but signs, decimal points and inner blanks are refused.
    // "00123" gives 123. With at most ten digits the conversion cannot overflow, though 9999999999
    // needs the 64-bit result.
    const std::string text = module::trimmed(received);
    const bool digits =
        !text.empty() && text.size() <= 10 && std::all_of(text.begin(), text.end(), [](char ch) {
            // isdigit is undefined for negative values, which a plain char can have for bytes
            // above 127, hence the cast.
            return std::isdigit(static_cast<unsigned char>(ch)) != 0;
        });
    if (!digits) throw db::Error("Numero '" + received + "' is not an invoice number");
    return std::stoll(text);
}

void search_entries(QueryBuilder& q, const Arguments& a) {
    q.sql(kEntryColumns);
    // An Id above zero decides alone: the dates, state and other filters are ignored, and
    // SelecaoData is not even checked.
    if (a.integer("Id") > 0) {
        q.sql("WHERE CODENTRADA = :Id", "Id", a.integer("Id"));
        return;
    }
    const std::int32_t by = a.integer("SelecaoData");
    if (by != 0 && by != 1)
        throw db::Error("SelecaoData " + std::to_string(by) +
                        " names no date: 0 entry date, 1 issue date");
    // Both ends of the range are included. The choice affects only the filter; the result is
    // sorted by DATAMOV in either case.
    q.sql(by == 0 ? "WHERE DATAMOV BETWEEN :DataInicial AND :DataFinal"
                  : "WHERE DTEMISSAO BETWEEN :DataInicial AND :DataFinal")
        .bind("DataInicial", module::to_db_date(a.date_time("DataInicial")))
        .bind("DataFinal", module::to_db_date(a.date_time("DataFinal")));
    if (a.integer("idLoja") > 0) q.sql("AND CODFIL = :idLoja", "idLoja", a.integer("idLoja"));
    if (a.integer("idFornecedor") > 0)
        q.sql("AND CODFOR = :idFornecedor", "idFornecedor", a.integer("idFornecedor"));
    // An empty Numero means no filter, while one made up of blanks is passed on and refused as no
    // number.
    if (!a.text("Numero").empty())
        q.sql("AND NUMDOC = :Numero", "Numero", invoice_number(a.text("Numero")));
    // Indexed by Situacao: 1 gives S, 2 gives N, 3 gives C. The null fills position 0, and the
    // range check keeps 0 and other values from filtering or reading outside the array.
    constexpr const char* kStates[] = {nullptr, "S", "N", "C"};
    const std::int32_t state = a.integer("Situacao");
    if (state >= 1 && state <= 3) q.sql("AND FLGENC = :Situacao", "Situacao", kStates[state]);
    q.sql("ORDER BY DATAMOV");
}

// The rows of an entry, or its one row `idOrdem` when given.
void of_entry(QueryBuilder& q, const Arguments& a, const char* select, const char* entry,
              const char* order) {
    // The column names are joined into the SQL, so they must be constants from the callers below,
    // with a table prefix where the SELECT joins tables. The order column serves both as the
    // idOrdem filter and as the sort: for entry 12 and idOrdem 3, the items query returns the item
    // with SEQITEM 3.
    q.sql(select);
    q.sql(std::string("WHERE ") + entry + " = :idEntrada", "idEntrada", a.integer("idEntrada"));
    if (a.integer("idOrdem") > 0)
        q.sql(std::string("AND ") + order + " = :idOrdem", "idOrdem", a.integer("idOrdem"));
    q.sql(std::string("ORDER BY ") + order);
}

const std::vector<Param> kOfEntry = {{"idEntrada", ParamType::Integer},
                                     {"idOrdem", ParamType::Integer}};

void register_writes(module::Module& m) {
    // "D" and "R" cancel: the entry and what came of it stay.
    m.batch("GetInsDelEntrada",
            {.list = "ds_Entrada",
             .table = "entrada",
             .key = {"CODENTRADA"},
             .columns = kHeader,
             .aliases = {{"R", "D"}},
             .insert_only = {"DTEMISSAO", "DTENTREGA", "CODFIL", "CODUSU"},
             .updates = {{"F", {"CODENTRADA"}, {{"FLGENC", Text, constant("S")}}},
                         {"D", {"CODENTRADA"}, {{"FLGENC", Text, constant("C")}}}}});
    m.batch("GetInsDelEntradaItens", {.list = "ds_EntradaItens",
                                      .table = "entrprod",
                                      .key = {"CODENTRADA", "SEQITEM"},
                                      .columns = kItem});
    // "DT" needs only CODENTRA and removes all instalments of the entry, while the ordinary key
    // points to a single one.
    m.batch("GetInsDelEntradaParc", {.list = "ds_EntradaParc",
                                     .table = "parcentrada",
                                     .key = {"CODENTRA", "SEQPARCE"},
                                     .columns = kInstalment,
                                     .deletes = {{"DT", {{"CODENTRA", Int}}}}});
    // "A" corrects one line of the order; "D" removes the whole order.
    m.batch("GetInsDelPedProd", {.table = "pedprod",
                                 .key = {"CONTROLE", "SEQPARC"},
                                 .columns = kOrderItem,
                                 .deletes = {{"D", {{"CONTROLE", Int}}}}});

    // Returns nothing; the caller sees the new totals by reading the entry again.
    m.method("Soma", MethodKind::Write,
             {{"idEntrada", ParamType::Integer}, {"Aliquota", ParamType::Currency}},
             ResultType::None, [](Call& c) -> Result {
                 sum_entry(c);
                 return module::NoResult{};
             });
}

void register_reads(module::Module& m) {
    m.query("GetBuscaEntrada",
            {{"Id", ParamType::Integer},
             {"idFornecedor", ParamType::Integer},
             {"idLoja", ParamType::Integer},
             {"SelecaoData", ParamType::Integer},
             {"Situacao", ParamType::Integer},
             {"Numero", ParamType::String},
             {"DataInicial", ParamType::DateTime},
             {"DataFinal", ParamType::DateTime}},
            search_entries);
    m.query("GetBuscaEntradaItens", kOfEntry, [](QueryBuilder& q, const Arguments& a) {
        of_entry(q, a, kItemColumns, "I.CODENTRADA", "I.SEQITEM");
    });
    m.query("GetAbrirEntradaItens", kOfEntry, [](QueryBuilder& q, const Arguments& a) {
        of_entry(q, a, "SELECT * FROM entrprod", "CODENTRADA", "SEQITEM");
    });
    m.query("GetBuscaEntradaParc", kOfEntry, [](QueryBuilder& q, const Arguments& a) {
        of_entry(q, a, kInstalmentColumns, "CODENTRA", "SEQPARCE");
    });
    m.query("GetBuscaEfetivar", {{"idEntrada", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(kReview).bind("idEntrada", a.integer("idEntrada"));
            });

    // MAX is null when nothing matches. The item and instalment numbers count within one entry, so
    // their maximum is taken per entry.
    m.scalar("UltimoEntrada", {}, ResultType::Integer, "SELECT MAX(CODENTRADA) FROM entrada");
    m.scalar("UltimoEntradaItens", {{"CODENTRADA", ParamType::Integer}}, ResultType::Integer,
             "SELECT MAX(SEQITEM) FROM entrprod WHERE CODENTRADA = :CODENTRADA");
    m.scalar("UltimoParcela", {{"idEntrada", ParamType::Integer}}, ResultType::Integer,
             "SELECT MAX(SEQPARCE) FROM parcentrada WHERE CODENTRA = :idEntrada");

    for (const auto& [name, sql] : {std::pair{"RelEntradaConferencia", kCheckReport},
                                    std::pair{"RelEntradaEspelhoNota", kInvoiceMirror},
                                    std::pair{"RelEntradaParcelas", kInstalmentReport}}) {
        // The handler outlives the loop, so it copies the pointer to the SQL. Each statement in
        // the list may use only :idEntrada, the one value bound here.
        m.query(name, {{"idEntrada", ParamType::Integer}},
                [sql](QueryBuilder& q, const Arguments& a) {
                    q.sql(sql).bind("idEntrada", a.integer("idEntrada"));
                });
    }
    m.query("GetBuscaPedidoEmAberto", {{"idProduto", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(kOpenOrders).bind("idProduto", a.integer("idProduto"));
            });
}

}  // namespace

void register_entries(module::Module& m) {
    register_writes(m);
    register_reads(m);
}

}  // namespace quorvi::methods::purchase
