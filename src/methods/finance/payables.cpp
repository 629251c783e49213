/*
 * Searches payables and their payments, applies the clients' batches to both tables, and pays
 * payables. The searches join fixed SQL fragments with the caller's values bound as parameters;
 * columns a caller lists by name are looked up in the catalogue, and tpData must match a fixed
 * list of dates. Payment runs under a named lock and in one transaction: it numbers the rows,
 * inserts them in pagardetal and then updates the totals in pagar. The binding list kPayment
 * serves the reading of payment rows, the insert and the batch on pagardetal, so a change there
 * reaches all three.
 */
#include "methods/finance/payables.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "module/comparison.h"
#include "module/db/batch.h"
#include "module/db/error.h"
#include "text/ascii.h"

namespace quorvi::methods::finance {
namespace {

using namespace module::notation;

// Uses the aliases P, C and PC, so it can be selected only together with kPayablesFrom, which
// defines them.
constexpr const char* kStandardColumns =
    "P.SELECIONA, P.COD_ENTR, P.CONTROLE, P.CODIFORN, C.NOME, P.DTVENC, P.DTBASE, P.BANCO, "
    "P.AGENCIA, P.NCONTA, P.NCHEQUE, P.COMPENS, P.CODTIPO, P.TIPODOC, P.NUMDOC, P.SEQDOC, "
    "P.DATALANC, P.PRZDIAS, P.CODTPPD, P.NMETPPD, P.TIPOBAIXA, P.PCONTA, PC.DESCRICAO, "
    "P.TIPTIT, P.TPTNME, P.VLRABAT, P.QNT_PARC, P.VLRRECEBIDO, P.VRPREV, P.VRPAGO, P.JUROS, "
    "P.SALDO, P.VRCORRIGIDO, P.CODEMP, P.CODCAI, P.CAIXASEQ, P.LIVRE, P.HISTORICO, P.DTPGTO, "
    "P.CC, P.CCNOME";
// The join to cliente is an inner one: a payable whose supplier has no row there is not found. A
// missing account of the chart still leaves the payable in the answer, with DESCRICAO null. The
// closing condition supplies the WHERE, so that each filter added later can start with AND.
constexpr const char* kPayablesFrom =
    "FROM pagar P JOIN cliente C ON C.CODICLI = P.CODIFORN "
    "LEFT JOIN planocontas PC ON PC.ID = P.PCONTA WHERE P.CONTROLE > 0";
// The date columns of a payable that tpData may name.
constexpr const char* kPayableDates[] = {"DATALANC", "DTVENC", "DTBASE", "DTPGTO"};
// Indexed by iTipoFor - 1, so the order is part of the interface: 1 is PRODUTOS, 2 is OUTROS, 3 is
// PESSOAL. A new kind goes at the end, and the upper bound in payables_search must grow with it.
constexpr const char* kSupplierKinds[] = {"PRODUTOS", "OUTROS", "PESSOAL"};
// Indexed by idOrdem from 0 to 5. Reordering the entries changes what the clients' numbers mean,
// and a seventh entry needs the range check in payables_search widened.
constexpr const char* kOrders[] = {"C.NOME, P.DTVENC",      "P.DTVENC",
                                   "P.HISTORICO, P.DTVENC", "P.DATALANC, P.DTVENC",
                                   "P.NUMDOC, P.DTVENC",    "PC.DESCRICAO, P.DTVENC"};

// MAX gives null while pagardetal is empty. The number is read and then used by a later insert,
// which is why pay holds the lock around both.
constexpr const char* kLastOperation = "SELECT MAX(CODPAGAR) FROM pagardetal";
// SEQPAG counts within one payable, unlike CODPAGAR, whose highest value is taken over the whole
// table.
constexpr const char* kLastPayment =
    "SELECT MAX(SEQPAG) FROM pagardetal WHERE CONTROLE = :CONTROLE";
// The paid totals add up over the payments, but the balance is set from the payment's own VLRPREV,
// not from the column. With VLRPREV 100 and VLRPAGTO 30 the balance becomes 70; a following
// payment of 20 has to carry VLRPREV 70 to leave 50. TPPAGTO 'T' sets the balance to 0 whatever
// the amounts. COALESCE is needed because null plus an amount stays null.
constexpr const char* kSettle =
    "UPDATE pagar SET VRPAGO = COALESCE(VRPAGO, 0) + :VLRPAGTO, "
    "VLRRECEBIDO = COALESCE(VLRRECEBIDO, 0) + :VLRPAGTO, "
    "SALDO = CASE WHEN :TPPAGTO = 'T' THEN 0 ELSE :VLRPREV - :VLRPAGTO END, "
    "DTPGTO = :DTPAGTO, TIPOBAIXA = :TPPAGTO WHERE CONTROLE = :CONTROLE";

// A payment as PagarDetal receives it; the amounts exact, so that the balance is computed in
// decimal by the database.
const Bindings kPayment = {{"NUMDOC", Int},       {"SEQDOC", Int},      {"CONTROLE", Int},
                           {"DTPAGTO", DateTime}, {"HORA", Text},       {"CODENTR", Int},
                           {"CODIFORN", Int},     {"DTVENC", DateTime}, {"VLRPREV", Money},
                           {"VLRPAGTO", Money},   {"ORIGEM", Text},     {"TPPAGTO", Text},
                           {"NMTPPAG", Text},     {"CODFORM", Text},    {"NMEFORM", Text},
                           {"OBSERVA", Text},     {"CODCONTA", Int},    {"NMECONTA", Text},
                           {"CAIXASEQ", Int},     {"CODEMP", Int},      {"PCONTA", Text}};

// Adds to kPayment the two numbers that pay assigns itself. The positions are counted: SEQPAG
// lands after SEQDOC, and CODPAGAR before the last three columns, that is before CAIXASEQ. A
// column added at the head or the tail of kPayment shifts them, which changes the column order but
// not the pairing of names and values.
Bindings payment_record() {
    Bindings b = kPayment;
    b.insert(b.begin() + 2, module::Binding{"SEQPAG", Int});
    b.insert(b.end() - 3, module::Binding{"CODPAGAR", Int});
    return b;
}

// VRPAGO, DTPGTO and TIPOBAIXA are left out: the "B" update of GetInsDelPagar and kSettle write
// them.
const Bindings kPayableColumns = {
    {"CODIFORN", Int},   {"CC", Text},       {"CCNOME", Text},      {"DATALANC", DateTime},
    {"NUMDOC", Int},     {"SEQDOC", Int},    {"CODTIPO", Text},     {"TIPODOC", Text},
    {"BANCO", Text},     {"AGENCIA", Text},  {"NCONTA", Text},      {"NCHEQUE", Text},
    {"COMPENS", Text},   {"LIVRE", Text},    {"DTVENC", DateTime},  {"DTBASE", DateTime},
    {"VRPREV", Float},   {"SALDO", Float},   {"CODEMP", Int},       {"CODCAI", Int},
    {"HISTORICO", Text}, {"VLRABAT", Float}, {"PRZDIAS", Int},      {"PCONTA", Text},
    {"CAIXASEQ", Int},   {"QNT_PARC", Int},  {"CODTPPD", Text},     {"NMETPPD", Text},
    {"TIPTIT", Text},    {"TPTNME", Text},   {"VRCORRIGIDO", Float}};

// Describes the batch on pagardetal: "I" writes the full record, including the SEQPAG and CODPAGAR
// that the rows bring, and "D" deletes by the key built here. With by_payable the key gains
// CONTROLE, so rows that agree in document, instalment and sequence but belong to another payable
// are left alone.
module::BatchSpec payment_records(bool by_payable) {
    Bindings key = {{"NUMDOC", Int}, {"SEQDOC", Int}, {"SEQPAG", Int}};
    if (by_payable) key.push_back({"CONTROLE", Int});
    return {.list = "ds_Pagar",
            .table = "pagardetal",
            .columns = payment_record(),
            .codes = "I",
            .deletes = {{"D", std::move(key)}}};
}

// `column` <comparison of the caller>, its literal bound as :param.
void compare(QueryBuilder& q, const char* column, const std::string& param,
             const std::string& text) {
    const module::Comparison c = module::parse_comparison(text);
    std::string line = std::string("AND ") + column + " " + c.op;
    // Without a literal the operator is a complete condition by itself, so there is nothing to
    // bind.
    if (!c.literal) {
        q.sql(line);
        return;
    }
    q.sql(line + " :" + param, param, *c.literal);
}

// A caller's column list over the payable and its supplier: "1" and "2" are the standard list.
std::string payable_columns(Call& c, const std::string& campos) {
    const std::string list(text::trim_space(campos));
    if (list == "1" || list == "2") return kStandardColumns;
    std::string sql;
    std::size_t start = 0;
    // The <= gives an empty list one pass, with an empty name, and does the same for what follows
    // a trailing comma. For "NOME, DTVENC" (12 characters) the first pass ends at the comma at 4
    // and takes NOME; the second finds no comma, so min turns npos into 12, it takes DTVENC, and
    // start becomes 13, which ends the loop.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string name(
            text::trim_space(std::string_view(list).substr(start, comma - start)));
        if (!sql.empty()) sql += ", ";
        if (name == "*") {
            sql += "P.*";
        } else {
            // The payable is asked first, so a column that both tables have comes from P. The
            // supplier is tried only when that lookup throws, and an error from the second lookup
            // goes on to the caller.
            try {
                sql += "P." + db::quote_identifier(c.catalogue().column(c.db(), "pagar", name));
            } catch (const db::Error&) {
                sql += "C." + db::quote_identifier(c.catalogue().column(c.db(), "cliente", name));
            }
        }
        start = comma + 1;
    }
    return sql;
}

// Dates given as texts in the database's form: between both, from the first, up to the last.
void date_range(QueryBuilder& q, const std::string& column, const std::string& dti,
                const std::string& dtf) {
    // The column name becomes part of the SQL, so it has to come from this code, as both searches
    // do it, and not from the request. Both bounds are inclusive, and two empty texts add no
    // condition.
    if (!dti.empty() && !dtf.empty())
        q.sql("AND " + column + " BETWEEN :dti AND :dtf").bind("dti", dti).bind("dtf", dtf);
    else if (!dti.empty())
        q.sql("AND " + column + " >= :dti", "dti", dti);
    else if (!dtf.empty())
        q.sql("AND " + column + " <= :dtf", "dtf", dtf);
}

// Starts from a WHERE that is already open and adds one AND for each filter the caller filled in,
// so the filters narrow one another. The order of the steps matters only at the ends: the columns
// and the FROM come first, ORDER BY last.
Query payables_search(Call& c) {
    const auto& a = c.args();
    QueryBuilder q;
    q.sql("SELECT " + payable_columns(c, a.text("campos"))).sql(kPayablesFrom);
    struct Equal {
        const char* param;
        const char* column;
        // True for the numeric ids, where clients send "0" as well as an empty text for no filter.
        bool zero_is_empty;
    };
    constexpr Equal equals[] = {{"Idloja", "P.CODEMP", true},   {"idCntl", "P.CONTROLE", true},
                                {"idEntr", "P.COD_ENTR", true}, {"idFor", "P.CODIFORN", true},
                                {"Num", "P.NUMDOC", false},     {"Seq", "P.SEQDOC", false},
                                {"FrmPg", "P.CODTIPO", false},  {"CCusto", "P.CC", false},
                                {"Banco", "P.BANCO", false},    {"Agencia", "P.AGENCIA", false},
                                {"Conta", "P.NCONTA", false},   {"cheque", "P.NCHEQUE", false},
                                {"pConta", "P.PCONTA", false}};
    for (const auto& e : equals) {
        const std::string v = a.text(e.param);
        // "0" in Idloja drops the filter, while "0" in Num or Seq is searched for as a value.
        if (v.empty() || (e.zero_is_empty && v == "0")) continue;
        q.sql(std::string("AND ") + e.column + " = :" + e.param, e.param, v);
    }
    // These two carry a comparison and not a plain value, so they go through compare instead of
    // the table of equalities.
    if (!a.text("Tipbx").empty()) compare(q, "P.TIPOBAIXA", "Tipbx", a.text("Tipbx"));
    if (!a.text("saldo").empty()) compare(q, "P.SALDO", "saldo", a.text("saldo"));
    // A value outside 1 to 3 leaves the kind of supplier open; the check also keeps the index
    // inside kSupplierKinds.
    const int kind = a.integer("iTipoFor");
    if (kind >= 1 && kind <= 3)
        q.sql("AND C.TIPOFOR = :iTipoFor", "iTipoFor", kSupplierKinds[kind - 1]);
    const std::string by(text::trim_space(a.text("tpData")));
    // Without tpData the texts dti and dtf have no effect. The name that enters the SQL is the
    // constant from kPayableDates, not the caller's spelling.
    if (!by.empty()) {
        const auto* date = std::find_if(std::begin(kPayableDates), std::end(kPayableDates),
                                        [&](const char* d) { return module::same_column(d, by); });
        if (date == std::end(kPayableDates))
            throw db::Error("tpData '" + by + "' is not a date of the payable");
        date_range(q, std::string("P.") + *date, a.text("dti"), a.text("dtf"));
    }
    // 0 is a valid order, by supplier name and due date. A number outside the range leaves the
    // rows unsorted rather than failing.
    const int order = a.integer("idOrdem");
    if (order >= 0 && order <= 5) q.sql(std::string("ORDER BY ") + kOrders[order]);
    return q.take();
}

// Here "1" and "2" mean every column of pagardetal. The other lists are resolved by the catalogue
// against that one table, since no supplier is joined.
Query payments_search(Call& c) {
    const auto& a = c.args();
    const std::string campos(text::trim_space(a.text("campos")));
    QueryBuilder q;
    q.sql("SELECT " + (campos == "1" || campos == "2"
                           ? std::string("*")
                           : c.catalogue().column_list(c.db(), "pagardetal", campos)))
        .sql("FROM pagardetal WHERE SEQPAG > 0");
    // An empty text is the sole sign of no filter: unlike the ids of payables_search, "0" is
    // compared as a value here.
    constexpr std::pair<const char*, const char*> equals[] = {
        {"IdCont", "CONTROLE"}, {"idEnt", "CODENTR"}, {"idFor", "CODIFORN"}, {"Num", "NUMDOC"},
        {"SeqDoc", "SEQDOC"},   {"SeqPag", "SEQPAG"}, {"TipPg", "TPPAGTO"}};
    for (const auto& [param, column] : equals) {
        if (!a.text(param).empty())
            q.sql(std::string("AND ") + column + " = :" + param, param, a.text(param));
    }
    // A range is applied to DTVENC, the due date copied into the payment, and not to DTPAGTO. One
    // bound is enough to change the sorting from supplier to due date.
    const bool dated = !a.text("dti").empty() || !a.text("dtf").empty();
    date_range(q, "DTVENC", a.text("dti"), a.text("dtf"));
    q.sql(dated ? "ORDER BY DTVENC" : "ORDER BY CODIFORN");
    return q.take();
}

// Steps of one payment operation, all or nothing: the numbers are read under a lock and the
// payments recorded and the payables settled in one transaction, so a failure records nothing
// and a resend records each payment once.
void pay(Call& c) {
    const auto& ds = module::single_dataset(c, "ds_Pagar");
    // Returning here keeps an empty call from taking the lock and opening a transaction.
    if (ds.row_count() == 0) return;
    auto& db = c.db();
    // Declared before the transaction, and so destroyed after it: the numbers of this operation
    // are committed or rolled back before the lock object goes. Swapping the two lines would let
    // another call read the same highest numbers.
    module::NamedLock numbering(db, payments_lock_name(), "Could not number the payment operation");
    db::Transaction unit(db);
    // One number for the whole call: the payments sent together share their CODPAGAR.
    const std::int64_t operation = module::highest(db, kLastOperation) + 1;
    const Bindings record = payment_record();
    // The last SEQPAG given to each payable in this call. The rows are inserted after the loop, so
    // a second query would not see them: with 2 as the highest stored, two rows for the same
    // payable get 3 and 4 from this map.
    std::map<std::int32_t, std::int64_t> last_payment;
    std::vector<std::vector<db::Value>> rows;
    std::vector<db::Params> settlements;
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        module::RowValues payment = read_row(c, ds, r, kPayment);
        const std::int32_t payable = payment.integer("CONTROLE");
        auto [seq, first] = last_payment.try_emplace(payable, 0);
        if (first) seq->second = module::highest(db, kLastPayment, {{"CONTROLE", payable}});
        ++seq->second;
        std::vector<db::Value> values;
        // The values follow the order of record, the same list that names the columns of the
        // insert below; the two have to stay in step.
        for (const auto& b : record) {
            if (b.column == "SEQPAG")
                values.emplace_back(seq->second);
            else if (b.column == "CODPAGAR")
                values.emplace_back(operation);
            else
                values.push_back(payment.value(b.column));
        }
        rows.push_back(std::move(values));
        // The settlement takes its parameters from the payment row as read, which holds the
        // CONTROLE, VLRPREV, VLRPAGTO, TPPAGTO and DTPAGTO that kSettle names.
        settlements.push_back(payment.params());
    }
    db::insert_rows(db, "pagardetal", module::column_names(record), rows);
    db::execute_each(db, kSettle, settlements);
    unit.commit();
}

}  // namespace

// The name is built from CODPAGAR because numbering that column is what the lock protects. A
// delete that built its own name differently would not exclude pay.
std::string payments_lock_name() {
    return module::key_lock_name("pagardetal", "CODPAGAR");
}

void register_payables(module::Module& m) {
    m.queries("GetPagar", {{"Idloja", ParamType::String},   {"idCntl", ParamType::String},
                           {"idEntr", ParamType::String},   {"idFor", ParamType::String},
                           {"Num", ParamType::String},      {"Seq", ParamType::String},
                           {"dti", ParamType::String},      {"dtf", ParamType::String},
                           {"tpData", ParamType::String},   {"Tipbx", ParamType::String},
                           {"saldo", ParamType::String},    {"FrmPg", ParamType::String},
                           {"CCusto", ParamType::String},   {"Banco", ParamType::String},
                           {"Agencia", ParamType::String},  {"Conta", ParamType::String},
                           {"cheque", ParamType::String},   {"pConta", ParamType::String},
                           {"campos", ParamType::String},   {"idOrdem", ParamType::Integer},
                           {"iTipoFor", ParamType::Integer}},
              [](Call& c) { return std::vector<Query>{payables_search(c)}; });

    m.queries("GetPagarDetal",
              {{"idEnt", ParamType::String},
               {"IdCont", ParamType::String},
               {"idFor", ParamType::String},
               {"Num", ParamType::String},
               {"SeqDoc", ParamType::String},
               {"SeqPag", ParamType::String},
               {"dti", ParamType::String},
               {"dtf", ParamType::String},
               {"TipPg", ParamType::String},
               {"campos", ParamType::String}},
              [](Call& c) { return std::vector<Query>{payments_search(c)}; });

    // "B" records a settlement the client computed.
    m.batch("GetInsDelPagar", {.list = "ds_Pagar",
                               .table = "pagar",
                               .key = {"CONTROLE"},
                               .columns = kPayableColumns,
                               .updates = {{"B",
                                            {"CONTROLE"},
                                            {{"CONTROLE", Int},
                                             {"VRPAGO", Float},
                                             {"SALDO", Float},
                                             {"DTPGTO", DateTime},
                                             {"TIPOBAIXA", Text}}}}});

    // A payment record is deleted by its document, instalment and sequence, and by its payable
    // too when the rows carry it: invoice numbers of different suppliers coincide.
    m.recording("GetInsDelPagarDetal",
                {{"Tipo", ParamType::String}, {"ds_Pagar", ParamType::DataSets}}, [](Call& c) {
                    const auto& ds = module::single_dataset(c, "ds_Pagar");
                    // Built on the first call and then reused unchanged by the later ones.
                    static const module::BatchSpec by_document = payment_records(false);
                    static const module::BatchSpec by_payable = payment_records(true);
                    // This tests whether the dataset has the column, not whether a row has a value
                    // in it, so one key serves the whole call.
                    const bool carries_payable = ds.column_index("CONTROLE").has_value();
                    module::apply_batch(c, carries_payable ? by_payable : by_document,
                                        c.args().text("Tipo"), ds);
                });

    m.recording("PagarDetal", {{"Tipo", ParamType::String}, {"ds_Pagar", ParamType::DataSets}},
                pay);
}

}  // namespace quorvi::methods::finance
