/*
 * Stores what a sales-force device sends so that the same call can be sent again after a failure.
 * Both methods take a list of headers and a list of items and ask the database whether a row is
 * there before storing it. Finished sales go in list by list, headers and items checked
 * separately, whereas a DAV is one transaction whose header key is written into its items. The DAV
 * binding tables drive both the reading of received rows and the insert statements, so a column
 * added to one reaches both.
 */
#include "methods/sales/sales_force.h"

#include <cmath>

#include "methods/sales/headers.h"
#include "methods/sales/items.h"
#include "module/db/batch.h"

namespace quorvi::methods::sales {
namespace {

using namespace module::notation;

// The store is part of the test, so equal keys and numbers in two stores count as different sales.
constexpr const char* kSaleStored =
    "SELECT 1 FROM venda WHERE CODEMP = :CODEMP AND CHAVE = :CHAVE AND COD_VENDA = :COD_VENDA "
    "LIMIT 1";
// Items are looked up without the store: key, sale number and SEQITEM identify the row.
constexpr const char* kItemStored =
    "SELECT 1 FROM vendasprod WHERE CHAVE = :CHAVE AND COD_VENDA = :COD_VENDA AND "
    "SEQITEM = :SEQITEM LIMIT 1";
// The names here must match the placeholders of the check they are used with, because values are
// bound by name.
const Bindings kSaleIdentity = {{"CODEMP", Int}, {"CHAVE", Text}, {"COD_VENDA", Int64}};
const Bindings kItemIdentity = {{"CHAVE", Text}, {"COD_VENDA", Int64}, {"SEQITEM", Int}};

// A device's DAV is known by its own number and its serial.
constexpr const char* kDavStored =
    "SELECT 1 FROM dav_cabecalho WHERE ID_NUMERO_MOB = :ID AND SERIAL_CELULAR = :SERIAL_CELULAR "
    "LIMIT 1";
// Expects the header's real key in ID_DAV_CABECALHO; with the constant 0 of kDavItem still in
// place it would look under the wrong header.
constexpr const char* kDavItemStored =
    "SELECT 1 FROM dav_detalhe WHERE ID_DAV_CABECALHO = :ID_DAV_CABECALHO AND ITEM = :ITEM LIMIT 1";
const Bindings kDavIdentity = {{"ID", Int}, {"SERIAL_CELULAR", Text}};

// SITUACAO does not come from the device: each new DAV starts with "P".
const Bindings kDavHeader = {
    {"ID_PESSOA", Int},
    {"ID_EMPRESA", Int},
    {"NUMERO_DAV", Text},
    {"NOME_DESTINATARIO", Text},
    {"CPF_CNPJ_DESTINATARIO", Text},
    {"DATA_EMISSAO", DateTime},
    {"HORA_EMISSAO", Text},
    {"TAXA_ACRESCIMO", Float},
    {"ACRESCIMO", Float},
    {"DESCONTO", Float},
    {"SUBTOTAL", Float},
    {"VALOR", Float},
    {"OBS", Text},
    {"TIPO_PAGAMENTO", Text},
    {"VENDEDOR", Text},
    {"DTVALIDADE", DateTime},
    {"RECADO_MOBILE", Text},
    {"DTENTREGA", DateTime},
    {"ID_NUMERO_MOB", Int},
    {"SERIAL_CELULAR", Text},
    {"SITUACAO", Text, constant("P")},
    {"TAXA_DESCONTO", Float},  // kept as a whole number
};

// NUMERO_DAV, DATA_EMISSAO and SERIAL_CELULAR are kept on the item too, read from the item's own
// received row and not copied from the header.
const Bindings kDavItem = {
    {"ID_DAV_CABECALHO", Int, constant(0)},  // the header's key, given by the server
    {"ID_PRODUTO", Int},
    {"NUMERO_DAV", Text},
    {"DATA_EMISSAO", DateTime},
    {"ITEM", Int},
    {"QUANTIDADE", Float},
    {"VALOR_UNITARIO", Float},
    {"VALOR_TOTAL", Float},
    {"GTIN_PRODUTO", Text},
    {"NOME_PRODUTO", Text},
    {"UNIDADE_PRODUTO", Text},
    {"TOTALIZADOR_PARCIAL", Text},
    {"TAXA_ICMS", Float},
    {"ECF_ICMS_ST", Text},
    {"ID_LOCAL", Int},
    {"ACRESCIMO", Float},
    {"TAXA_ACRESCIMO", Float},
    {"DESCONTO", Float},
    {"TAXA_DESCONTO", Float},
    {"VALOR_LIQUIDO", Float},
    {"ID_FILIAL", Int},
    {"VENDEDOR", Text},
    {"TABELA", Text},
    {"SERIAL_CELULAR", Text},
    {"CANCELADO", Text, constant("N")},
};

// "INSERT INTO table (A, B) VALUES (:A, :B)" for the columns of `bindings`.
std::string insert_statement(std::string_view table, const Bindings& bindings) {
    // Placeholders carry the column names, so a row read with the same bindings supplies the
    // values by name. A list that is still empty marks the first column, which takes no comma.
    std::string columns, values;
    for (const auto& b : bindings) {
        columns += (columns.empty() ? "" : ", ") + b.column;
        values += (values.empty() ? ":" : ", :") + b.column;
    }
    return "INSERT INTO " + std::string(table) + " (" + columns + ") VALUES (" + values + ")";
}

// The rows of `ds` not stored yet by `stored`, read by `columns`.
std::vector<std::vector<db::Value>> new_rows(Call& c, const dataset::Dataset& ds,
                                             const Bindings& columns, const char* stored,
                                             const Bindings& identity) {
    const module::RowReader read(&c, ds, columns);
    std::vector<std::vector<db::Value>> rows;
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        // One query runs per received row, and it sees only the table: two equal rows in the same
        // dataset both pass and are left to the insert.
        if (!c.db().exists(stored, module::read_row(ds, r, identity).params()))
            rows.push_back(read(r).values());
    }
    return rows;
}

// Headers stored before their items fail stay: the resend skips them and stores the items.
void record_sales(Call& c, const Bindings& header, const Bindings& item) {
    const auto& headers = module::single_dataset(c, "dsVendas");
    // Column names and row values both follow the order of `header`; taking them from different
    // bindings would put values in the wrong columns.
    db::insert_new_rows(c.db(), "venda", module::column_names(header),
                        new_rows(c, headers, header, kSaleStored, kSaleIdentity));
    // Items are tested on their own, even when their header was skipped as stored; this is what
    // lets a resend complete a sale whose items failed.
    const auto& items = module::single_dataset(c, "dsItens");
    db::insert_new_rows(c.db(), "vendasprod", module::column_names(item),
                        new_rows(c, items, item, kItemStored, kItemIdentity));
}

// A DAV is stored whole or not at all, its items under the key its header was given, so that a
// failed call leaves nothing and the resend stores it all.
void record_dav(Call& c) {
    const auto& headers = module::single_dataset(c, "dsVendas");
    // Row 0 is read next, so an empty list has to stop here.
    if (headers.row_count() == 0) throw std::runtime_error("dsVendas holds no DAV header");
    // A stored header is proof enough that its items are stored too, since both are committed
    // together; the items are not compared.
    if (c.db().exists(kDavStored, module::read_row(headers, 0, kDavIdentity).params())) return;
    const auto& items = module::single_dataset(c, "dsItens");

    // Both datasets are fetched before the transaction opens, so a failure to get them happens
    // with no unit begun.
    db::Transaction unit(c.db());
    auto header = module::read_row(c, headers, 0, kDavHeader);
    // Drops the fraction toward zero without rounding: 12.75 is stored as 12. The item rates keep
    // their fractions.
    header.set("TAXA_DESCONTO", std::trunc(header.real("TAXA_DESCONTO")));
    // The columns never change, so the text is built on the first call and reused.
    static const std::string kInsertHeader = insert_statement("dav_cabecalho", kDavHeader);
    // The generated key is known only after this insert, which is why the header must go before
    // its items.
    const std::uint64_t id = c.db().execute(kInsertHeader, header.params()).insert_id;

    static const std::string kInsertItem = insert_statement("dav_detalhe", kDavItem);
    const module::RowReader read(&c, items, kDavItem);
    // Every received item goes under the one header read from row 0.
    for (std::size_t r = 0; r < items.row_count(); ++r) {
        auto item = read(r);
        // Replaces the constant 0, and must come before params() so that both the check and the
        // insert see the real key.
        item.set("ID_DAV_CABECALHO", static_cast<std::int64_t>(id));
        const db::Params p = item.params();
        // The header is new, so an item found here was stored by an earlier turn of this loop: a
        // second row with the same ITEM is skipped and the first one stays.
        if (!c.db().exists(kDavItemStored, p)) c.db().execute(kInsertItem, p);
    }
    // An exception before this line leaves the unit uncommitted, so neither the header nor any
    // item remains.
    unit.commit();
}

}  // namespace

void register_sales_force(module::Module& m) {
    // Neither moves stock nor creates receivables or customers.
    Bindings header = variant_of(
        header_columns(),
        {"DESCONTO_ENTRADA", "NUMERO_PROTOCOLO", "situacao_nota", "NUNFCE", "AMBIENTE", "vCHAVEXML",
         "digito_chave_acesso", "ARQUIVO", "CLIENTE_CONTINUO", "USOCONT", "EMAIL", "TELEFONE",
         "ENVIARECEITA", "ENVIADO", "DESISTIU", "TROCO_SOLIDARIO", "CODIGO_NUMERO"},
        {{"ID_GERADO_CAIXA", Int}, {"VLRDEV", Float, constant(0.0)}, {"ID_REPRESENTADA", Int}});
    Bindings item = variant_of(
        item_columns(),
        {"DESCONTO_ENTRADA", "USOCONT", "QTD_DIA", "DATA_INICIO", "DATA_FIM", "vpVLRFRETE"},
        {{"ID_GERADO_CAIXA", Int}, {"vpVLRDEV", Float, constant(0.0)}});
    // The lambda takes over the two column lists, which are built once at registration and must
    // outlive this function; calls only read them.
    m.recording("GetGravaVendasFV",
                {{"dsVendas", ParamType::DataSets}, {"dsItens", ParamType::DataSets}},
                [header = std::move(header), item = std::move(item)](Call& c) {
                    record_sales(c, header, item);
                });

    // Needs no captured lists, as the DAV bindings are constants of this namespace.
    m.recording("GravaDAVFV", {{"dsVendas", ParamType::DataSets}, {"dsItens", ParamType::DataSets}},
                record_dav);
}

}  // namespace quorvi::methods::sales
