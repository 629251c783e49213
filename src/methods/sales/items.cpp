/*
 * Records the items of a sale and takes their quantities out of stock. A received row is used
 * twice: kItem maps it to the stored columns, and move_stock reads it again for the balance
 * changes. A second table, kTemporaryItem, serves the batch on vendasprod_temp, which has no stock
 * effect. The check query looks an item up by the same three columns that identify it when it is
 * recorded, so those two must change together.
 */
#include "methods/sales/items.h"

#include "methods/stock/stock_moves.h"

namespace quorvi::methods::sales {
namespace {

using namespace module::notation;

// What a recorded item stores: every received column, the identity still empty and the stamp.
const Bindings kItem = {
    {"ID_GERADO_CAIXA", Int, received_as("ID")},
    {"ID_TERMINAL", Int},
    {"ID_CAIXA", Int},
    {"ID_TURNO", Int},
    {"CHAVE", Text},
    {"COD_VENDA", Int64},
    {"SEQITEM", Int},
    {"REFERENCIA", Text},
    {"DATA", DateTime},
    {"CODI", Int},
    {"CODALT", Text},
    {"NOME", Text},
    {"QUANTIDADE", Float},
    {"VLRUNIT", Float},
    {"VLRTOTAL", Float},
    {"VLRTOTLIQ", Float},
    {"VLRCUSTO", Float},
    {"vpCODTRIB", Int},
    {"ALIQ", Float},
    {"INDICE", Text},
    {"DESCP", Float},
    {"VLRDESC", Float},
    {"vpVLRARRED", Float},
    {"CODEST", Int},
    {"NSERIE", Text},
    {"PLIQUIDO", Float},
    {"PBRUTO", Float},
    {"ID_EMPRESA", Int},
    {"CODLOC", Int},
    {"xCONTRO", Text},
    {"NREGISTRO", Text},
    {"LOTE", Text},
    {"NOTIFI", Text},
    {"DTPRES", DateTime},
    {"COMPRA", Text},
    {"NDOCUM", Text},
    {"TPDOCU", Text},
    {"ORGEXP", Text},
    {"UFCOMP", Text},
    {"TPOREC", Int},
    {"IDADE", Int},
    {"SEXO", Text},
    {"CODFUN", Int},
    {"ID_FUNCIONARIO", Int},
    {"CODIGO", Text},
    {"CANCELADO", Text},
    {"BASE_ICMS", Float},
    {"VALOR_ICMS", Float},
    {"TABELA", Text},
    {"OBSITEM", Text},
    {"vpBONIFI", Text},
    {"vpBICMSSUB", Float},
    {"CFOEST", Int},
    {"vpTRIBPIS", Text},
    {"vpNATRECPIS", Text},
    {"vpTRIBCOF", Text},
    {"vpNATRECCOF", Text},
    {"vpVL_BC_PIS", Float},
    {"vpALIQPIS", Float},
    {"vpVL_PIS", Float},
    {"vpVL_BC_COFINS", Float},
    {"vpALIQCOF", Float},
    {"vpVL_COFINS", Float},
    {"vpDESCCRT", Float},
    {"vpVLRISENTA", Float},
    {"vpSITTRIB", Text},
    {"vpCOO", Int},
    {"vpCCF", Int},
    {"vpTOTIMP", Float},
    {"VLRPBM_CLI", Float},
    {"VLRPBM_SUB", Float},
    {"VLRPBM_REE", Float},
    {"VLRPBM_REP", Float},
    {"VLRPBM_COM", Float},
    {"vpPBM", Text},
    {"vpVLRPMC", Float},
    {"vpVLRPMIC", Float},
    {"ISSQN", Float},
    {"TAXA_ACRESCIMO", Float},
    {"ACRESCIMO", Float},
    {"ACRESCIMO_RATEIO", Float},
    {"DESCONTO_RATEIO", Float},
    {"MOVIMENTA_ESTOQUE", Text},
    {"HASH_TRIPA", Text},
    {"TOTALIZADOR_PARCIAL", Text},
    {"DEVOLVIDO", Text},
    {"vpVLRDEV", Float},
    {"vpVLRDEVOLUCAO", Float},
    {"vpVLRCANCELADO", Float},
    {"HASH_INCREMENTO", Int},
    {"VENDEDOR", Text},
    {"ICMS_NAO_TRIBUTADO", Float},
    {"DESCONTO_ENTRADA", Float},
    {"USOCONT", Text},
    {"QTD_DIA", Int},
    {"DATA_INICIO", DateTime},
    {"DATA_FIM", DateTime},
    {"vpVLRFRETE", Float},
    {"CHAVE_IDENT", Text, constant("")},
    {"DATA_SINCRONIZACAO", DateTime, server_date},
    {"HORA_SINCRONIZACAO", Text, server_time_text},
};

// Read on its own, before the stock columns, so that a cancelled item is dismissed without looking
// at the rest of its row.
const Bindings kCancelled = {{"CANCELADO", Text}};
// Quantities move stock exactly, with four decimals.
const Bindings kStockEffect = {{"CODEMP", Int},       {"CODLOC", Int},  {"CODI", Int},
                               {"QUANTIDADE", Money}, {"CONTRO", Text}, {"LOTE", Text}};

// Every new item that was not cancelled at the till takes its quantity out of the balance of
// its store and location, and a controlled one also out of its lot.
void move_stock(Call& c, const module::ReceivedRow& received) {
    // Returns before both moves, so a cancelled item changes neither the general balance nor that
    // of a lot. The item itself is still listed for storage with its CANCELADO value.
    if (received.read(kCancelled).text("CANCELADO") == "S") return;
    // CODEMP and CONTRO are not among the columns of kItem, which has ID_EMPRESA and xCONTRO. They
    // come from the received row, so this step needs more from the terminal than the stored item
    // keeps.
    const auto item = received.read(kStockEffect);
    // The direction is carried by out, not by the sign: a sold quantity of 2.5 is passed as 2.5
    // with out set, and must not be negated here as well.
    const stock::StockMove move{.branch = item.integer("CODEMP"),
                                .location = item.integer("CODLOC"),
                                .product = item.integer("CODI"),
                                .quantity = item.decimal("QUANTIDADE"),
                                .out = true};
    // Taken once, so that the general move and the lot move of one item carry the same time.
    const db::DateTime now = c.local_now();
    stock::move_balance(c.db(), move, now);
    // The lot move comes on top of the general one and does not replace it. For a controlled item
    // of quantity 3, both balances are asked to give up 3; with any CONTRO other than "S" the lot
    // is ignored.
    if (item.text("CONTRO") == "S") stock::move_lot_balance(c.db(), move, item.text("LOTE"), now);
}

// ID is left out on purpose of the inserted columns: it is used as the key by which the batch
// deletes rows. Quantities are Float here because no stock is moved from these rows.
const Bindings kTemporaryItem = {
    {"CODI", Int},
    {"QUANTIDADE", Float},
    {"vpVLRPMC", Float},
    {"VLRUNIT", Float},
    {"VLRTOTAL", Float},
    {"VLRTOTLIQ", Float},
    {"VLRCUSTO", Float},
    {"ESTOQUE", Float},
    {"vpSITTRIB", Text},
    {"vpCODTRIB", Int},
    {"INDICE", Text},
    {"ALIQ", Float},
    {"vpTRIBPIS", Text},
    {"vpTRIBCOF", Text},
    {"vpNATRECPIS", Text},
    {"vpNATRECCOF", Text},
    {"TAXA_ISSQN", Float},
    {"ISSQN", Float},
    {"PRDPEND", Text},
    {"ENTREGUE", Text},
    {"DTENTREGUE", DateTime},
    {"CODEST", Int},
    {"NSERIE", Text},
    {"CODLOC", Int},
    {"VALIDADE", DateTime},
    {"QTDENT", Float},
    {"DTPENT", DateTime},
    {"QTDDEV", Float},
    {"QTDEMB", Int},
    {"PRDPRM", Text},
    {"CODFUN", Int},
    {"TABELA", Text},
    {"OBSITEM", Text},
    {"vpBONIFI", Text},
    {"CFOEST", Int},
    {"CFOOUT", Int},
    {"XCONTRO", Text},
    {"MOVIMENTA_ESTOQUE", Text},
    {"TOTALIZADOR_PARCIAL", Text},
    {"ENDERECO", Text},
    {"NUMERO", Text},
    {"BAIRRO", Text},
    {"CIDADE", Text},
    {"CIDADE_UF", Text},
    {"TELEFONE", Text},
    {"ID_FUNCIONARIO", Int},
    {"vpVLRPMIC", Float},
    {"vpBONIFICACAO", Text},
    {"vpMOVCONT", Text},
};

// One matching row is enough to answer, hence LIMIT 1. Key, sale number and item sequence are all
// needed: items 1 and 2 of sale 120 share the first two.
constexpr const char* kItemStored =
    "SELECT ID, CHAVE, COD_VENDA, SEQITEM FROM vendasprod WHERE CHAVE = :sChave AND "
    "COD_VENDA = :idVenda AND SEQITEM = :iItem LIMIT 1";

}  // namespace

const module::Bindings& item_columns() {
    // Hands out the same table that GetGravaVendasDetalhe records with, so a column added to kItem
    // also reaches the callers of this function.
    return kItem;
}

void register_items(module::Module& m) {
    // The identity columns must all appear in kItem, and move_stock is attached as the effect of a
    // new row. Changing the identity changes what counts as new, and with it when stock moves.
    m.row_recording("GetGravaVendasDetalhe", {.list = "dsItens",
                                              .table = "vendasprod",
                                              .columns = kItem,
                                              .identity = {"CHAVE", "COD_VENDA", "SEQITEM"},
                                              .effects = move_stock});

    // The placeholders :sChave, :idVenda and :iItem in kItemStored carry the names of these
    // parameters, so a rename has to be made in both places. idVenda is 64 bits wide, as COD_VENDA
    // is in kItem.
    m.scalar("VerificaGravacaoItens",
             {{"sCampo", ParamType::String},
              {"sChave", ParamType::String},
              {"idVenda", ParamType::Int64},
              {"iItem", ParamType::Integer}},
             ResultType::Boolean, kItemStored);

    // "D" and "DI" both remove the received rows by their ID: clearing the whole table would
    // take other terminals' rows with it.
    m.batch("GetInsDelVendasItens", {.list = "ds_VendasItens",
                                     .table = "vendasprod_temp",
                                     .columns = kTemporaryItem,
                                     .codes = "I",
                                     .aliases = {{"DI", "D"}},
                                     .result = BatchResult::Boolean,
                                     .deletes = {{"D", {{"ID", Int}}}}});
}

}  // namespace quorvi::methods::sales
