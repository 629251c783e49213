#include "payments.h"

#include "db/batch.h"
#include "recording.h"
#include "server_clock.h"

namespace quorvi::methods::sales {
namespace {

using db::BindingType;
using module::ParamType;

constexpr BindingType T = BindingType::Text;
constexpr BindingType I = BindingType::Integer;
constexpr BindingType I64 = BindingType::Int64;
constexpr BindingType F = BindingType::Float;
constexpr BindingType DT = BindingType::DateTime;

const std::vector<Field> kPayment = {
    {"ID_GERADO_CAIXA", I, "ID"},
    {"ID_EMPRESA", I},
    {"ID_TERMINAL", I},
    {"ID_CAIXA", I},
    {"ID_TURNO", I},
    {"CHAVE", T},
    {"COD_VENDA", I64},
    {"CODCLI", I},
    {"SEQPARC", I},
    {"HORA", T},
    {"DATA", DT},
    {"VENC", DT},
    {"VLRPARC", F},
    {"CODTIPO", T},
    {"TPDOC", T},
    {"CODCART", I},
    {"VLRNOTA", F},
    {"DISPESA", F},
    {"VLRRECEB", F},
    {"vDISPFIN", F},
    {"vpDESCCRT", F},
    {"CARTAO_DC", T},
    {"NSU", T},
    {"REDE", T},
    {"DATAHORA", DT},
    {"FINALIZACAO", T},
    {"ESTORNO", T},
    {"BCO", T},
    {"AGENCIA", T},
    {"NCONTA", T},
    {"NCHEQUE", T},
    {"CODEMIT", I},
    {"VLRCHEQUE", F},
    {"AUTORIZA", T},
    {"HASH_TRIPA", T},
    {"HASH_INCREMENTO", I},
};

const std::vector<module::Binding> kPaymentIdentity = {
    {"CHAVE", T}, {"COD_VENDA", I64}, {"SEQPARC", I}};

// What the receivable takes from the payment row, header data repeated on it included.
const std::vector<module::Binding> kReceivable = {
    {"ID_EMPRESA", I},  {"ID_TERMINAL", I}, {"CAIXA", I},    {"CAIXASEQ", I}, {"CHAVE", T},
    {"COD_VENDA", I64}, {"CODCLI", I},      {"DATA", DT},    {"HORA", T},     {"SEQPARC", I},
    {"CODTIPO", T},     {"TPDOC", T},       {"CODCART", I},  {"CODEMIT", I},  {"BCO", T},
    {"AGENCIA", T},     {"NCONTA", T},      {"NCHEQUE", T},  {"VENC", DT},    {"VLRPARC", F},
    {"vpDESCCRT", F},   {"COMPRADO", T},    {"VENDEDOR", T}, {"AUTORIZA", T}, {"DISPESA", F},
    {"NUCOO", I},       {"vCODCVN", I},
};

// The sale number is the document number; a form paid at once is settled as it is created.
constexpr const char* kInsertReceivable =
    "INSERT INTO receber (CODEMP, ID_TERMINAL, CODCAI, CAIXASEQ, CHAVE, COD_VENDA, CODCLI, "
    "DATALANC, HORA, NUMDOC, SEQDOC, CODTIPO, TIPODOC, CODCARTAO, CODEMIT, BANCO, AGENCIA, "
    "NCONTA, NCHEQUE, COMPENS, LIVRE, NOSSON, CHAVE_IDENT, DTVENC, DTBASE, VRPREV, SALDO, "
    "VRPAGO, TIPOBAIXA, DTPGTO, RESPONSVEL, VENDEDOR, AUTORIZ, DISPESA, ORIG, CODCOO, CANCEL, "
    "rCODCVN, DATA_ALTER, ATUALIZADO) VALUES (:ID_EMPRESA, :ID_TERMINAL, :CAIXA, :CAIXASEQ, "
    ":CHAVE, :COD_VENDA, :CODCLI, :DATA, :HORA, :COD_VENDA, :SEQPARC, :CODTIPO, :TPDOC, "
    ":CODCART, :CODEMIT, :BCO, :AGENCIA, :NCONTA, :NCHEQUE, '', '', '', '', :VENC, :VENC, "
    ":VLRPARC - :vpDESCCRT, IF(:settled, 0, :VLRPARC - :vpDESCCRT), "
    "IF(:settled, :VLRPARC - :vpDESCCRT, NULL), IF(:settled, 'T', NULL), "
    "IF(:settled, :hoje, NULL), :COMPRADO, :VENDEDOR, :AUTORIZA, :DISPESA, 'V', :NUCOO, 'N', "
    ":vCODCVN, :hoje, 'S')";

// A form missing from PRAZO, or neither "V" nor "P", leaves the receivable open: the debt is
// kept, and settling it later is an ordinary operation.
bool settled_at_once(db::Connection& conn, const db::Params& p) {
    const db::Value kind =
        conn.scalar("SELECT TPVENC FROM prazo WHERE SIGLA = :CODTIPO LIMIT 1", p);
    const auto* text = kind.get_if<std::string>();
    return text != nullptr && *text == "V";
}

void create_receivable(module::Call& c, const dataset::Dataset& ds, std::size_t row,
                       const db::DateTime& today) {
    db::Params p = module::bound_params(ds, row, kReceivable);
    const bool settled = settled_at_once(c.db(), p);
    if (c.db().exists("SELECT 1 FROM receber WHERE CHAVE = :CHAVE AND CODCLI = :CODCLI AND "
                      "COD_VENDA = :COD_VENDA AND SEQDOC = :SEQPARC LIMIT 1",
                      p))
        return;
    p.set("settled", settled);
    p.set("hoje", today);
    c.db().execute(kInsertReceivable, p);
}

void record_payments(module::Call& c) {
    const auto& ds = module::single_dataset(c, "dsParcelas");
    const auto bindings = received_bindings(kPayment);
    const auto columns = recorded_columns(kPayment);
    const SyncStamp stamp = sync_stamp(c);
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        record_row(c.db(),
                   {.already_stored =
                        [&] {
                            return c.db().exists(
                                "SELECT 1 FROM vendasparc WHERE CHAVE = :CHAVE AND COD_VENDA = "
                                ":COD_VENDA AND SEQPARC = :SEQPARC LIMIT 1",
                                module::bound_params(ds, r, kPaymentIdentity));
                        },
                    .insert =
                        [&] {
                            const auto values = recorded_values(ds, r, bindings, stamp);
                            db::insert_rows(c.db(), "vendasparc", columns, std::span(&values, 1));
                        },
                    .effects = [&] { create_receivable(c, ds, r, stamp.date); }});
    }
}

}  // namespace

void register_payments(module::Module& m) {
    m.recording("GetGravaVendasPagamento", {{"dsParcelas", ParamType::DataSets}}, record_payments);

    m.method("VerificaGravacaoParcela",
             {{"sCampo", ParamType::String},
              {"sChave", ParamType::String},
              {"idVenda", ParamType::Int64},
              {"iParcela", ParamType::Integer}},
             module::ResultType::Boolean, [](module::Call& c) -> transport::Result {
                 const auto& a = c.args();
                 return c.db().exists(
                     "SELECT ID, CHAVE, COD_VENDA, SEQPARC FROM vendasparc WHERE CHAVE = "
                     ":sChave AND COD_VENDA = :idVenda AND SEQPARC = :iParcela LIMIT 1",
                     {{"sChave", a.text("sChave")},
                      {"idVenda", a.int64("idVenda")},
                      {"iParcela", a.integer("iParcela")}});
             });
}

}  // namespace quorvi::methods::sales
