/*
 * Stores closed bar orders as sales, through two write methods that a client calls separately.
 * GetInsDelPedidoItens is a batch description over vendasprod, whose rows carry the COD_VENDA they
 * were sent with. GetInsDelPedido goes through record_sales: a row reader turns each dataset row
 * into values laid out by kSaleHeader, the row is inserted into venda, and an UPDATE then derives
 * COD_VENDA from the key the insert gave. That number cannot be sent along with the insert, so
 * both statements share one transaction per row.
 */
#include "methods/bar/order_sales.h"

#include "module/db/batch.h"

namespace quorvi::methods::bar {
namespace {

using namespace module::notation;

// Sale items of a closed order; they move no stock.
const Bindings kSaleItem = {{"COD_VENDA", Int64},
                            {"SEQITEM", Int},
                            {"REFERENCIA", Text},
                            {"CODI", Int},
                            {"CODALT", Text},
                            {"NOME", Text},
                            {"UNIDADE", Text},
                            {"QUANTIDADE", Float},
                            {"QTDENT", Float},
                            {"DTPENT", DateTime},
                            {"DATA", DateTime},
                            {"VLRUNIT", Float},
                            {"VLRTOTAL", Float},
                            {"VLRTOTLIQ", Float},
                            {"ESTOQUE", Float},
                            {"VLRCUSTO", Float},
                            {"CODEST", Int},
                            {"PLIQUIDO", Float},
                            {"PBRUTO", Float},
                            {"CODLOC", Int},
                            {"NSERIE", Text},
                            {"QTDEMB", Float},
                            {"DATAVEN", DateTime},
                            {"PRDPRM", Text},
                            {"CODIGO", Text},
                            {"vpBONIFI", Text},
                            {"vpBONIFICACAO", Float},
                            {"INDICE", Text},
                            {"vpCODTRIB", Int},
                            {"vpSITTRIB", Text},
                            {"CODFUN", Int},
                            {"ID_FUNCIONARIO", Int},
                            {"OBSITEM", Text},
                            {"VENDEDOR", Text},
                            {"MOVIMENTA_ESTOQUE", Text},
                            {"xCONTRO", Text},
                            {"LOTE", Text},
                            {"NOTIFI", Text},
                            {"DTPRES", DateTime},
                            {"NREGISTRO", Text},
                            {"COMPRA", Text},
                            {"NDOCUM", Text},
                            {"TPDOCU", Text},
                            {"ORGEXP", Text},
                            {"UFCOMP", Text},
                            {"TPOREC", Int},
                            {"IDADE", Int},
                            {"SEXO", Text},
                            {"ENDERECO", Text},
                            {"NUMERO", Text},
                            {"BAIRRO", Text},
                            {"CIDADE", Text},
                            {"CIDADE_UF", Text},
                            {"TELEFONE", Text}};

// The header of a bar sale. It has no terminal key: CHAVE stays NULL, which keeps bar sales
// out of the unique keys that make terminal sales safe to resend.
const Bindings kSaleHeader = {{"DATA", DateTime},
                              {"HORA", Text},
                              {"IDMOVIMENTO", Int, received_as("idMovimento")},
                              {"CODCLI", Int, received_as("idCliente")},
                              {"VENDEDOR", Text, received_as("idVendedor")},
                              {"CODEMP", Int},
                              {"CAIXA", Int},
                              {"CAIXASEQ", Int},
                              {"SITUACAO", Text},
                              {"CFO", Text},
                              {"NATOP", Text},
                              {"ORIGEM", Text},
                              {"TERMINAL", Text},
                              {"VLRARR", Float},
                              {"ID_ECF_PRE_VENDA_CABECALHO", Int, received_as("idPreVenda")},
                              {"NUDAV", Text},
                              {"TPOVEN", Text}};

// The sale number is "99" followed by the header's own key, known once it is inserted.
constexpr const char* kNumberSale =
    "UPDATE venda SET COD_VENDA = CAST(CONCAT('99', ID) AS SIGNED) WHERE ID = :id";

// Each row is one sale: its header and its number are stored together or not at all.
void record_sales(Call& c) {
    const std::string tipo = c.args().text("Tipo");
    const dataset::Dataset& ds = module::single_dataset(c, "ds_Pedido");
    // The empty list is dealt with before Tipo is looked at, so a call without rows ends quietly
    // whatever Tipo it carries. Once there are rows, "I" is the one code with a statement here.
    if (ds.row_count() == 0) return;
    if (tipo != "I") module::no_statement(tipo, "venda");
    // The column names and the row reader both come from kSaleHeader, so name number n and value
    // number n belong to the same column. Adding a column means touching that list alone; building
    // either side from another list would put values under the wrong names.
    const auto names = module::column_names(kSaleHeader);
    const module::RowReader read(&c, ds, kSaleHeader);
    db::Connection& conn = c.db();
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        const auto row = read(r);
        // Opened inside the loop, so each sale stands alone: when the third row fails, the first
        // two are already committed and stay stored.
        db::Transaction unit(conn);
        const auto inserted = db::insert_rows(conn, "venda", names, row.values());
        // One row goes into each insert, so first_id is the key of this very sale. With ID 1234,
        // CONCAT gives the text 991234 and the CAST turns it into the number stored as COD_VENDA.
        conn.execute(kNumberSale, {{"id", static_cast<std::int64_t>(inserted.first_id)}});
        unit.commit();
    }
}

}  // namespace

void register_order_sales(module::Module& m) {
    // An item is singled out by its sale number together with its position in the sale; SEQITEM
    // alone repeats from one sale to the next.
    m.batch("GetInsDelPedidoItens", {.list = "ds_PedidoItens",
                                     .table = "vendasprod",
                                     .key = {"COD_VENDA", "SEQITEM"},
                                     .columns = kSaleItem,
                                     .codes = "ID",
                                     .result = BatchResult::Boolean});

    m.method("GetInsDelPedido", MethodKind::Write,
             {{"Tipo", ParamType::String}, {"ds_Pedido", ParamType::DataSets}}, ResultType::Boolean,
             [](Call& c) -> Result {
                 record_sales(c);
                 // Every normal return answers false, for an empty list as well as for stored
                 // sales, so the value does not tell a caller whether anything was written.
                 return false;
             });
}

}  // namespace quorvi::methods::bar
