/*
 * Records the payments of a sale and creates a receivable for each new one. The received row is
 * mapped through kPayment for vendasparc and read again through kReceivable for receber, which
 * also needs header data that the payment does not store. The payment form decides whether the
 * receivable starts open or settled. A lookup before the insert keeps an existing receivable from
 * being created again.
 */
#include "methods/sales/payments.h"

namespace quorvi::methods::sales {
namespace {

using namespace module::notation;

// What a recorded payment stores: every received column, the identity still empty and the stamp.
const Bindings kPayment = {
    {"ID_GERADO_CAIXA", Int, received_as("ID")},
    {"ID_EMPRESA", Int},
    {"ID_TERMINAL", Int},
    {"ID_CAIXA", Int},
    {"ID_TURNO", Int},
    {"CHAVE", Text},
    {"COD_VENDA", Int64},
    {"CODCLI", Int},
    {"SEQPARC", Int},
    {"HORA", Text},
    {"DATA", DateTime},
    {"VENC", DateTime},
    {"VLRPARC", Float},
    {"CODTIPO", Text},
    {"TPDOC", Text},
    {"CODCART", Int},
    {"VLRNOTA", Float},
    {"DISPESA", Float},
    {"VLRRECEB", Float},
    {"vDISPFIN", Float},
    {"vpDESCCRT", Float},
    {"CARTAO_DC", Text},
    {"NSU", Text},
    {"REDE", Text},
    {"DATAHORA", DateTime},
    {"FINALIZACAO", Text},
    {"ESTORNO", Text},
    {"BCO", Text},
    {"AGENCIA", Text},
    {"NCONTA", Text},
    {"NCHEQUE", Text},
    {"CODEMIT", Int},
    {"VLRCHEQUE", Float},
    {"AUTORIZA", Text},
    {"HASH_TRIPA", Text},
    {"HASH_INCREMENTO", Int},
    {"CHAVE_IDENT", Text, constant("")},
    {"DATA_SINCRONIZACAO", DateTime, server_date},
    {"HORA_SINCRONIZACAO", Text, server_time_text},
};

// What the receivable takes from the payment row, header data repeated on it included.
const Bindings kReceivable = {
    {"ID_EMPRESA", Int},  {"ID_TERMINAL", Int}, {"CAIXA", Int},     {"CAIXASEQ", Int},
    {"CHAVE", Text},      {"COD_VENDA", Int64}, {"CODCLI", Int},    {"DATA", DateTime},
    {"HORA", Text},       {"SEQPARC", Int},     {"CODTIPO", Text},  {"TPDOC", Text},
    {"CODCART", Int},     {"CODEMIT", Int},     {"BCO", Text},      {"AGENCIA", Text},
    {"NCONTA", Text},     {"NCHEQUE", Text},    {"VENC", DateTime}, {"VLRPARC", Float},
    {"vpDESCCRT", Float}, {"COMPRADO", Text},   {"VENDEDOR", Text}, {"AUTORIZA", Text},
    {"DISPESA", Float},   {"NUCOO", Text},      {"vCODCVN", Int},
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

// TPVENC tells how a form falls due. The form is found by its SIGLA, which the payment row carries
// as CODTIPO.
constexpr const char* kPaymentForm = "SELECT TPVENC FROM prazo WHERE SIGLA = :CODTIPO LIMIT 1";
// SEQDOC holds the payment's SEQPARC, so instalments 1 and 2 of one sale are separate receivables.
// The customer is part of the match too.
constexpr const char* kReceivableStored =
    "SELECT 1 FROM receber WHERE CHAVE = :CHAVE AND CODCLI = :CODCLI AND COD_VENDA = :COD_VENDA "
    "AND SEQDOC = :SEQPARC LIMIT 1";
// Uses the same three columns as the identity given to GetGravaVendasPagamento; the two have to
// stay in step.
constexpr const char* kPaymentStored =
    "SELECT ID, CHAVE, COD_VENDA, SEQPARC FROM vendasparc WHERE CHAVE = :sChave AND "
    "COD_VENDA = :idVenda AND SEQPARC = :iParcela LIMIT 1";

// A form missing from PRAZO, or neither "V" nor "P", leaves the receivable open: the debt is
// kept, and settling it later is an ordinary operation.
void create_receivable(Call& c, const module::ReceivedRow& received) {
    // One parameter set serves the three statements below. The two lookups use a few of its
    // values, while the insert uses all of them.
    db::Params p = received.read(kReceivable).params();
    // A form that is not found gives empty text, which differs from "V", so the receivable is left
    // open.
    const bool settled = c.db().scalar(kPaymentForm, p).text_or_empty() == "V";
    // Must stay ahead of the insert: a receivable that already exists is left as it is, including
    // whatever has been paid on it since.
    if (c.db().exists(kReceivableStored, p)) return;
    // These two values are not in the received row, and the insert names both. The same day serves
    // as payment date, when settled, and as date of change.
    p.set("settled", settled).set("hoje", db::DateTime{c.today()});
    // With VLRPARC 100 and vpDESCCRT 3, the expected value is 97. A settled form gets SALDO 0,
    // VRPAGO 97, TIPOBAIXA 'T' and today as DTPGTO; an open one gets SALDO 97 and null in the
    // other three.
    c.db().execute(kInsertReceivable, p);
}

}  // namespace

const module::Bindings& payment_columns() {
    // This is the table that the recording below uses, not a separate list, so an added column
    // shows up in both.
    return kPayment;
}

void register_payments(module::Module& m) {
    // create_receivable runs as the effect of recording a payment. Its own lookup goes by customer
    // as well as by these identity columns.
    m.row_recording("GetGravaVendasPagamento", {.list = "dsParcelas",
                                                .table = "vendasparc",
                                                .columns = kPayment,
                                                .identity = {"CHAVE", "COD_VENDA", "SEQPARC"},
                                                .effects = create_receivable});

    // The names and order of meaning follow kPaymentStored: :sChave, :idVenda and :iParcela are
    // filled from the parameters spelled the same way.
    m.scalar("VerificaGravacaoParcela",
             {{"sCampo", ParamType::String},
              {"sChave", ParamType::String},
              {"idVenda", ParamType::Int64},
              {"iParcela", ParamType::Integer}},
             ResultType::Boolean, kPaymentStored);
}

}  // namespace quorvi::methods::sales
