#include "methods/sales/cancellation.h"

#include "methods/sales/sale_of_row.h"
#include "methods/stock/stock_moves.h"

namespace quorvi::methods::sales {
namespace {

using namespace module::notation;

const Bindings kCancellation = {{"CODEMP", Int}, {"COD_VENDA", Int64}, {"HASH_TRIPA", Text}};

// A sale's own rows are reached through its header: the same number under another store or
// terminal key is another sale.
std::string sale_join(const char* row, const char* row_store, RowKey key = RowKey::Written) {
    return "JOIN venda V ON " + sale_of_row("V", row, row_store, key) + " ";
}
constexpr const char* kOfSale = "WHERE V.CODEMP = :CODEMP AND V.COD_VENDA = :COD_VENDA";

// Locking the header first makes a concurrent cancellation of the same sale wait, and then find
// its items cancelled.
constexpr const char* kLockSale =
    "SELECT ID FROM venda WHERE CODEMP = :CODEMP AND COD_VENDA = :COD_VENDA FOR UPDATE";
const std::string kLiveItems =
    "SELECT A.CODLOC, A.CODI, CAST(A.QUANTIDADE AS DECIMAL(20,4)) AS QUANTIDADE "
    "FROM vendasprod A " +
    sale_join("A", "ID_EMPRESA") + kOfSale + " AND A.CANCELADO <> 'S' FOR UPDATE";
const std::string kCancelItems = "UPDATE vendasprod A " + sale_join("A", "ID_EMPRESA") +
                                 "SET A.vpVLRCANCELADO = A.VLRTOTAL, A.CANCELADO = 'S' " + kOfSale;
const std::string kReversePayments =
    "UPDATE vendasparc P " + sale_join("P", "ID_EMPRESA") + "SET P.ESTORNO = 'S' " + kOfSale;
const std::string kDeleteReceivables =
    "DELETE R FROM receber R " + sale_join("R", "CODEMP") + kOfSale;
// Receivable details carry no terminal key: their store and number name the sale.
constexpr const char* kDeleteReceivableDetails =
    "DELETE FROM receberdetal WHERE CODVENDA = :COD_VENDA AND CODEMP = :CODEMP";
// No column of a cheque but its number is known to be filled by the programs that write them:
// one without a key may be a terminal sale's.
const std::string kDeleteCheques =
    "DELETE H FROM cheque H " + sale_join("H", "CODEMP", RowKey::MaybeMissing) + kOfSale;
constexpr const char* kCancelHeader =
    "UPDATE venda SET SITUACAO = 'C', BOLCANCELADO = 'S', HASH_TRIPA = :HASH_TRIPA, "
    "DATA_SINCRONIZACAO = :today, HORA_SINCRONIZACAO = :now_text "
    "WHERE CODEMP = :CODEMP AND COD_VENDA = :COD_VENDA";

// The live items go back to stock in the cancelled sale's store. Lot balances stay as they are:
// the pharmacy program restores lots itself.
void return_stock(Call& c, const module::RowValues& sale, const db::Params& p) {
    const db::Result items = c.db().fetch_all(kLiveItems, p);
    const db::DateTime now = c.local_now();
    for (std::size_t i = 0; i < items.rows.size(); ++i) {
        const auto* q = items.at(i, "QUANTIDADE").get_if<db::Decimal>();
        stock::move_balance(c.db(),
                            {.branch = sale.integer("CODEMP"),
                             .location = items.at(i, "CODLOC").int64_or(0),
                             .product = items.at(i, "CODI").int64_or(0),
                             .quantity = q != nullptr ? *q : db::Decimal{"0"},
                             .out = false},
                            now);
    }
}

// Each sale is one unit: a failure leaves it untouched and the sales before it cancelled.
void cancel_sales(Call& c) {
    const auto& ds = module::single_dataset(c, "dsVendas");
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        const auto sale = module::read_row(ds, r, kCancellation);
        db::Params p = sale.params();
        p.set("today", db::DateTime{c.today()}).set("now_text", module::server_time_text(c));
        db::Transaction unit(c.db());
        c.db().execute(kLockSale, p);
        return_stock(c, sale, p);
        const std::string_view statements[] = {kCancelItems,       kReversePayments,
                                               kDeleteReceivables, kDeleteReceivableDetails,
                                               kDeleteCheques,     kCancelHeader};
        for (const std::string_view statement : statements) c.db().execute(statement, p);
        unit.commit();
    }
}

// The invoice the terminal obtained after the sale, set on the header found by store, number
// and terminal key; a row matching no header changes nothing.
const module::BatchSpec kInvoice = {.list = "dsVendas",
                                    .table = "venda",
                                    .key = {"CODEMP", "COD_VENDA", "CHAVE"},
                                    .columns = {{"CODEMP", Int},
                                                {"COD_VENDA", Int64},
                                                {"CHAVE", Text},
                                                {"DATASAID", DateTime},
                                                {"NUMERO_PROTOCOLO", Text},
                                                {"situacao_nota", Text},
                                                {"AMBIENTE", Text},
                                                {"vCHAVEXML", Text},
                                                {"digito_chave_acesso", Text},
                                                {"NUNFCE", Int},
                                                {"XML_NFCE", Text},
                                                {"XML_NFCE_CONT", Text},
                                                {"cSTAT", Int},
                                                {"DATA_SINCRONIZACAO", DateTime, server_date},
                                                {"HORA_SINCRONIZACAO", Text, server_time_text}},
                                    .codes = "A",
                                    .row_by_row = true};

}  // namespace

void register_cancellation(module::Module& m) {
    m.recording("GetCancelarVendas", {{"dsVendas", ParamType::DataSets}}, cancel_sales);

    // An update of every received row, with no operation code on the wire.
    m.recording("GetAtualizarVendas", {{"dsVendas", ParamType::DataSets}},
                [](Call& c) { module::apply_batch(c, kInvoice, "A", c.list("dsVendas")); });
}

}  // namespace quorvi::methods::sales
