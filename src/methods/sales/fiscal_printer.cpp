/*
 * Registers three batches that insert the sale headers, items and payments of fiscal printer
 * terminals, the header batch also cancelling. Each column list is derived from the one used for
 * ordinary sales: columns the printer does not supply are dropped and the printer's identification
 * is added. The Ident argument of the call reaches the rows through ident().
 */
#include "methods/sales/fiscal_printer.h"

#include "methods/sales/headers.h"
#include "methods/sales/items.h"
#include "methods/sales/payments.h"

namespace quorvi::methods::sales {
namespace {

using namespace module::notation;

// The printer's rows carry the call's identification instead of a terminal key. CHAVE is not
// written: left NULL, these rows stay outside the keys that refuse a terminal's resent sale.
db::Value ident(const Call& c) {
    // Taken from the call and not from the row, so all rows of one call get the same value.
    return c.args().text("Ident");
}
// header_columns() has both names as well, but fills ID_GERADO_CAIXA from the received ID and
// CHAVE_IDENT with a constant. Here the first is read under its own name.
const Bindings kPrinterColumns = {{"ID_GERADO_CAIXA", Int}, {"CHAVE_IDENT", Text, ident}};

// "A" cancels the header alone: a printer's items moved no stock and made no receivable.
const module::UpdateCode kCancelHeader = {
    .code = "A",
    .key = {"CODEMP", "COD_VENDA"},
    .columns = {{"CODEMP", Int},
                {"COD_VENDA", Int64},
                {"SITUACAO", Text, constant("C")},
                {"BOLCANCELADO", Text, constant("S")},
                {"HASH_TRIPA", Text},
                {"DATA_SINCRONIZACAO", DateTime, server_date},
                {"HORA_SINCRONIZACAO", Text, server_time_text}}};

}  // namespace

void register_fiscal_printer(module::Module& m) {
    const std::vector<Param> ident_first = {{"Ident", ParamType::String}};
    // Works on a copy, because the four columns added below belong to the header alone and
    // kPrinterColumns also serves items and payments.
    Bindings printer_header = kPrinterColumns;
    for (const char* column : {"CICCLI", "NOME_CLIENTE", "HORASAID", "HORACHEG"})
        printer_header.emplace_back(column, Text);
    Bindings header = variant_of(header_columns(), {"ID_TERMINAL",      "CHAVE",
                                                    "VLRDEV",           "DESCONTO_ENTRADA",
                                                    "NUMERO_PROTOCOLO", "situacao_nota",
                                                    "NUNFCE",           "AMBIENTE",
                                                    "vCHAVEXML",        "digito_chave_acesso",
                                                    "ARQUIVO",          "CLIENTE_CONTINUO",
                                                    "USOCONT",          "EMAIL",
                                                    "TELEFONE",         "ENVIARECEITA",
                                                    "ENVIADO",          "DESISTIU",
                                                    "TROCO_SOLIDARIO",  "CODIGO_NUMERO"},
                                 printer_header);
    // Code "I" inserts with the full column list, while "A" uses the key and columns of
    // kCancelHeader. A cancelling row therefore needs only CODEMP, COD_VENDA and HASH_TRIPA; the
    // rest is constant or set by the server.
    m.batch("GravaEcfVendaCabecalho",
            {.list = "ds_Vendas",
             .table = "venda",
             .columns = std::move(header),
             .codes = "I",
             .result = BatchResult::Boolean,
             .updates = {kCancelHeader}},
            ident_first);

    m.batch("GravaEcfVendaDetalhe",
            {.list = "ds_VendasItens",
             .table = "vendasprod",
             .columns = variant_of(item_columns(),
                                   {"ID_TERMINAL", "ID_CAIXA", "ID_TURNO", "CHAVE", "DATA",
                                    "DEVOLVIDO", "vpVLRDEV", "vpVLRDEVOLUCAO", "DESCONTO_ENTRADA",
                                    "USOCONT", "QTD_DIA", "DATA_INICIO", "DATA_FIM", "vpVLRFRETE"},
                                   kPrinterColumns),
             .codes = "I",
             .result = BatchResult::Boolean},
            ident_first);

    // Like the items, payments accept only "I": cancelling a sale leaves their rows as they were.
    m.batch(
        "GravaEcfTotalTipoPagamento",
        {.list = "ds_VendasParcelas",
         .table = "vendasparc",
         .columns = variant_of(payment_columns(), {"ID_TERMINAL", "ID_CAIXA", "ID_TURNO", "CHAVE"},
                               kPrinterColumns),
         .codes = "I",
         .result = BatchResult::Boolean},
        ident_first);
}

}  // namespace quorvi::methods::sales
