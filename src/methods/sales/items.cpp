#include "items.h"

#include "db/batch.h"
#include "recording.h"
#include "server_clock.h"
#include "stock/stock_moves.h"

namespace quorvi::methods::sales {
namespace {

using db::BindingType;
using module::ParamType;

constexpr BindingType T = BindingType::Text;
constexpr BindingType I = BindingType::Integer;
constexpr BindingType I64 = BindingType::Int64;
constexpr BindingType F = BindingType::Float;
constexpr BindingType DT = BindingType::DateTime;

const std::vector<Field> kItem = {
    {"ID_GERADO_CAIXA", I, "ID"},
    {"ID_TERMINAL", I},
    {"ID_CAIXA", I},
    {"ID_TURNO", I},
    {"CHAVE", T},
    {"COD_VENDA", I64},
    {"SEQITEM", I},
    {"REFERENCIA", T},
    {"DATA", DT},
    {"CODI", I},
    {"CODALT", T},
    {"NOME", T},
    {"QUANTIDADE", F},
    {"VLRUNIT", F},
    {"VLRTOTAL", F},
    {"VLRTOTLIQ", F},
    {"VLRCUSTO", F},
    {"vpCODTRIB", I},
    {"ALIQ", F},
    {"INDICE", T},
    {"DESCP", F},
    {"VLRDESC", F},
    {"vpVLRARRED", F},
    {"CODEST", I},
    {"NSERIE", T},
    {"PLIQUIDO", F},
    {"PBRUTO", F},
    {"ID_EMPRESA", I},
    {"CODLOC", I},
    {"xCONTRO", T},
    {"NREGISTRO", T},
    {"LOTE", T},
    {"NOTIFI", T},
    {"DTPRES", DT},
    {"COMPRA", T},
    {"NDOCUM", T},
    {"TPDOCU", T},
    {"ORGEXP", T},
    {"UFCOMP", T},
    {"TPOREC", I},
    {"IDADE", I},
    {"SEXO", T},
    {"CODFUN", I},
    {"ID_FUNCIONARIO", I},
    {"CODIGO", T},
    {"CANCELADO", T},
    {"BASE_ICMS", F},
    {"VALOR_ICMS", F},
    {"TABELA", T},
    {"OBSITEM", T},
    {"vpBONIFI", T},
    {"vpBICMSSUB", F},
    {"CFOEST", I},
    {"vpTRIBPIS", T},
    {"vpNATRECPIS", T},
    {"vpTRIBCOF", T},
    {"vpNATRECCOF", T},
    {"vpVL_BC_PIS", F},
    {"vpALIQPIS", F},
    {"vpVL_PIS", F},
    {"vpVL_BC_COFINS", F},
    {"vpALIQCOF", F},
    {"vpVL_COFINS", F},
    {"vpDESCCRT", F},
    {"vpVLRISENTA", F},
    {"vpSITTRIB", T},
    {"vpCOO", I},
    {"vpCCF", I},
    {"vpTOTIMP", F},
    {"VLRPBM_CLI", F},
    {"VLRPBM_SUB", F},
    {"VLRPBM_REE", F},
    {"VLRPBM_REP", F},
    {"VLRPBM_COM", F},
    {"vpPBM", T},
    {"vpVLRPMC", F},
    {"vpVLRPMIC", F},
    {"ISSQN", F},
    {"TAXA_ACRESCIMO", F},
    {"ACRESCIMO", F},
    {"ACRESCIMO_RATEIO", F},
    {"DESCONTO_RATEIO", F},
    {"MOVIMENTA_ESTOQUE", T},
    {"HASH_TRIPA", T},
    {"TOTALIZADOR_PARCIAL", T},
    {"DEVOLVIDO", T},
    {"vpVLRDEV", F},
    {"vpVLRDEVOLUCAO", F},
    {"vpVLRCANCELADO", F},
    {"HASH_INCREMENTO", I},
    {"VENDEDOR", T},
    {"ICMS_NAO_TRIBUTADO", F},
    {"DESCONTO_ENTRADA", F},
    {"USOCONT", T},
    {"QTD_DIA", I},
    {"DATA_INICIO", DT},
    {"DATA_FIM", DT},
    {"vpVLRFRETE", F},
};

const std::vector<module::Binding> kItemIdentity = {
    {"CHAVE", T}, {"COD_VENDA", I64}, {"SEQITEM", I}};
const std::vector<module::Binding> kCancelled = {{"CANCELADO", T}};
// Quantities move stock exactly, with four decimals.
const std::vector<module::Binding> kStockEffect = {
    {"CODEMP", I}, {"CODLOC", I}, {"CODI", I}, {"QUANTIDADE", BindingType::Currency},
    {"CONTRO", T}, {"LOTE", T}};

std::string text_of(const db::Value& v) {
    const auto* s = v.get_if<std::string>();
    return s ? *s : std::string();
}
std::int64_t integer_of(const db::Value& v) {
    const auto* i = v.get_if<std::int64_t>();
    return i ? *i : 0;
}

// Every new item that was not cancelled at the till takes its quantity out of the balance of
// its store and location, and a controlled one also out of its lot.
void move_stock(module::Call& c, const dataset::Dataset& ds, std::size_t row,
                const db::DateTime& now) {
    if (text_of(module::bound_values(ds, row, kCancelled)[0]) == "S") return;
    const auto v = module::bound_values(ds, row, kStockEffect);
    const auto* quantity = v[3].get_if<db::Decimal>();
    const stock::StockMove move{.branch = integer_of(v[0]),
                                .location = integer_of(v[1]),
                                .product = integer_of(v[2]),
                                .quantity = quantity ? *quantity : db::Decimal{"0"},
                                .out = true};
    stock::move_balance(c.db(), move, now);
    if (text_of(v[4]) == "S") stock::move_lot_balance(c.db(), move, text_of(v[5]), now);
}

void record_items(module::Call& c) {
    const auto& ds = module::single_dataset(c, "dsItens");
    const auto bindings = received_bindings(kItem);
    const auto columns = recorded_columns(kItem);
    const SyncStamp stamp = sync_stamp(c);
    const db::DateTime now = module::local_date_time(c.now());
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        record_row(c.db(),
                   {.already_stored =
                        [&] {
                            return c.db().exists(
                                "SELECT 1 FROM vendasprod WHERE CHAVE = :CHAVE AND COD_VENDA = "
                                ":COD_VENDA AND SEQITEM = :SEQITEM LIMIT 1",
                                module::bound_params(ds, r, kItemIdentity));
                        },
                    .insert =
                        [&] {
                            const auto values = recorded_values(ds, r, bindings, stamp);
                            db::insert_rows(c.db(), "vendasprod", columns, std::span(&values, 1));
                        },
                    .effects = [&] { move_stock(c, ds, r, now); }});
    }
}

const std::vector<module::Binding> kTemporaryItem = {
    {"CODI", I},
    {"QUANTIDADE", F},
    {"vpVLRPMC", F},
    {"VLRUNIT", F},
    {"VLRTOTAL", F},
    {"VLRTOTLIQ", F},
    {"VLRCUSTO", F},
    {"ESTOQUE", F},
    {"vpSITTRIB", T},
    {"vpCODTRIB", I},
    {"INDICE", T},
    {"ALIQ", F},
    {"vpTRIBPIS", T},
    {"vpTRIBCOF", T},
    {"vpNATRECPIS", T},
    {"vpNATRECCOF", T},
    {"TAXA_ISSQN", F},
    {"ISSQN", F},
    {"PRDPEND", T},
    {"ENTREGUE", T},
    {"DTENTREGUE", DT},
    {"CODEST", I},
    {"NSERIE", T},
    {"CODLOC", I},
    {"VALIDADE", DT},
    {"QTDENT", F},
    {"DTPENT", DT},
    {"QTDDEV", F},
    {"QTDEMB", I},
    {"PRDPRM", T},
    {"CODFUN", I},
    {"TABELA", T},
    {"OBSITEM", T},
    {"vpBONIFI", T},
    {"CFOEST", I},
    {"CFOOUT", I},
    {"XCONTRO", T},
    {"MOVIMENTA_ESTOQUE", T},
    {"TOTALIZADOR_PARCIAL", T},
    {"ENDERECO", T},
    {"NUMERO", T},
    {"BAIRRO", T},
    {"CIDADE", T},
    {"CIDADE_UF", T},
    {"TELEFONE", T},
    {"ID_FUNCIONARIO", I},
    {"vpVLRPMIC", F},
    {"vpBONIFICACAO", T},
    {"vpMOVCONT", T},
};

// "D" and "DI" both remove the received rows by their ID: clearing the whole table would
// take other terminals' rows with it.
const module::BatchSpec kTemporaryInsert = {.list = "ds_VendasItens",
                                            .table = "vendasprod_temp",
                                            .columns = kTemporaryItem,
                                            .codes = "I",
                                            .result = module::BatchResult::Boolean};
const module::BatchSpec kTemporaryDelete = {.list = "ds_VendasItens",
                                            .table = "vendasprod_temp",
                                            .key = {"ID"},
                                            .columns = {{"ID", I}},
                                            .codes = "D",
                                            .result = module::BatchResult::Boolean};

}  // namespace

void register_items(module::Module& m) {
    m.recording("GetGravaVendasDetalhe", {{"dsItens", ParamType::DataSets}}, record_items);

    m.method("VerificaGravacaoItens",
             {{"sCampo", ParamType::String},
              {"sChave", ParamType::String},
              {"idVenda", ParamType::Int64},
              {"iItem", ParamType::Integer}},
             module::ResultType::Boolean, [](module::Call& c) -> transport::Result {
                 const auto& a = c.args();
                 return c.db().exists(
                     "SELECT ID, CHAVE, COD_VENDA, SEQITEM FROM vendasprod WHERE CHAVE = "
                     ":sChave AND COD_VENDA = :idVenda AND SEQITEM = :iItem LIMIT 1",
                     {{"sChave", a.text("sChave")},
                      {"idVenda", a.int64("idVenda")},
                      {"iItem", a.integer("iItem")}});
             });

    m.method("GetInsDelVendasItens",
             {{"Tipo", ParamType::String}, {"ds_VendasItens", ParamType::DataSets}},
             module::ResultType::Boolean, [](module::Call& c) -> transport::Result {
                 const auto& ds = module::single_dataset(c, "ds_VendasItens");
                 const std::string tipo = c.args().text("Tipo");
                 if (tipo == "DI" || tipo == "D") {
                     module::apply_batch(c, kTemporaryDelete, "D", ds);
                 } else {
                     module::apply_batch(c, kTemporaryInsert, tipo, ds);
                 }
                 return false;
             });
}

}  // namespace quorvi::methods::sales
