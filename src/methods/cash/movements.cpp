/*
 * Stores what terminals report about cash shifts and money movements, mostly from descriptions
 * rather than hand-written statements. A binding list names a row's values and their types, a
 * BatchSpec joins such a list to a table and a key or row codes, and apply_batch or m.batch
 * carries it out. Shift uploads are the exception: upload_shifts must look in caixamov before it
 * knows whether a row inserts or updates, so it runs its own SQL. Two plain insert methods also
 * write openings to caixamov, each with its own column list.
 */
#include "methods/cash/movements.h"

namespace quorvi::methods::cash {
namespace {

using namespace module::notation;

// The opening date is part of this test but not of the update in kCloseShift. A shift stored with
// the same id, register and branch but another date counts as not stored, and its row goes to
// kOpenShift.
constexpr const char* kShiftStored =
    "SELECT 1 FROM caixamov WHERE DTAABE = :DTAABE AND CODCAI = :CODCAI "
    "AND ID_GERADO_CAIXA = :ID AND CODFIL = :CODFIL LIMIT 1";
// Every copy of the terminal's shift is closed, whatever its opening date.
constexpr const char* kCloseShift =
    "UPDATE caixamov SET DATFEC = :DATFEC, HORFEC = IF(:has_time, :HORFEC, HORFEC), "
    "USUFEC = :USUFEC, SITUACAO = :SITUACAO, TOTAL_SUPRIMENTO = :TOTAL_SUPRIMENTO, "
    "TOTAL_SANGRIA = :TOTAL_SANGRIA, TOTAL_NAO_FISCAL = :TOTAL_NAO_FISCAL, "
    "TOTAL_VENDA = :TOTAL_VENDA, TOTAL_DESCONTO = :TOTAL_DESCONTO, "
    "TOTAL_ACRESCIMO = :TOTAL_ACRESCIMO, TOTAL_FINAL = :TOTAL_FINAL, "
    "TOTAL_RECEBIDO = :TOTAL_RECEBIDO, TOTAL_TROCO = :TOTAL_TROCO, "
    "TOTAL_CANCELADO = :TOTAL_CANCELADO, DATA_SICRONIZACAO = :DATA_SICRONIZACAO, "
    "HORA_SICRONIZACAO = :HORA_SICRONIZACAO "
    "WHERE ID_GERADO_CAIXA = :ID AND CODFIL = :CODFIL AND CODCAI = :CODCAI";
// No closing column or total is named, so those keep their column defaults until kCloseShift fills
// them.
constexpr const char* kOpenShift =
    "INSERT INTO caixamov (ID_GERADO_CAIXA, CODFIL, CODCAI, DTAABE, SEQABE, HORABE, USUABE, "
    "SITUACAO, NUM_ECF, ID_ECF_IMPRESSORA, ID_ECF_TURNO, ID_GERENTE_SUPERVISOR, "
    "DATA_SICRONIZACAO, HORA_SICRONIZACAO) VALUES (:ID, :CODFIL, :CODCAI, :DTAABE, :SEQABE, "
    ":HORABE, :USUABE, :SITUACAO, :NUM_ECF, :ID_ECF_IMPRESSORA, :ID_ECF_TURNO, "
    ":ID_GERENTE_SUPERVISOR, :DATA_SICRONIZACAO, :HORA_SICRONIZACAO)";

// The times of a shift are TIME columns: a missing time is midnight rather than a failure.
const Bindings kIdentity = {{"ID", Int}, {"CODFIL", Int}, {"CODCAI", Int}, {"DTAABE", Date}};
// The names must match the placeholders of kCloseShift, which has one more, has_time, added by
// upload_shifts. HORFEC is read as Text, not Time, so that a missing hour arrives as empty text
// and can be told from midnight.
const Bindings kClosing = {{"ID", Int},
                           {"CODFIL", Int},
                           {"CODCAI", Int},
                           {"DATFEC", DateTime},
                           {"HORFEC", Text},
                           {"USUFEC", Int},
                           {"SITUACAO", Text},
                           {"TOTAL_SUPRIMENTO", Float},
                           {"TOTAL_SANGRIA", Float},
                           {"TOTAL_NAO_FISCAL", Float},
                           {"TOTAL_VENDA", Float},
                           {"TOTAL_DESCONTO", Float},
                           {"TOTAL_ACRESCIMO", Float},
                           {"TOTAL_FINAL", Float},
                           {"TOTAL_RECEBIDO", Float},
                           {"TOTAL_TROCO", Float},
                           {"TOTAL_CANCELADO", Float},
                           {"DATA_SICRONIZACAO", Date, server_date},
                           {"HORA_SICRONIZACAO", Text, server_time_text}};
// ID goes into ID_GERADO_CAIXA, the column kShiftStored searches, so a later upload of the same
// shift is recognised.
const Bindings kOpening = {{"ID", Int},
                           {"CODFIL", Int},
                           {"CODCAI", Int},
                           {"DTAABE", DateTime},
                           {"SEQABE", Int},
                           {"HORABE", Time},
                           {"USUABE", Int},
                           {"SITUACAO", Text},
                           {"NUM_ECF", Text},
                           {"ID_ECF_IMPRESSORA", Int},
                           {"ID_ECF_TURNO", Int},
                           {"ID_GERENTE_SUPERVISOR", Int},
                           {"DATA_SICRONIZACAO", Date, server_date},
                           {"HORA_SICRONIZACAO", Text, server_time_text}};

// The first upload of a shift opens it, later ones close it; rows apply one by one.
void upload_shifts(Call& c) {
    const auto& ds = module::single_dataset(c, "dsCaixa");
    // The look-up runs again for each row, after the rows before it were written. If one upload
    // holds the same new shift twice, the first row inserts it and the second finds it and closes
    // it.
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        if (c.db().exists(kShiftStored, read_row(ds, r, kIdentity).params())) {
            db::Params p = read_row(c, ds, r, kClosing).params();
            // The result of find is used without a test, so HORFEC has to stay in kClosing.
            const std::string time = p.find("HORFEC")->text_or_empty();
            // Drives the IF in kCloseShift. With HORFEC "18:30:00" the hour is stored; with empty
            // text the column keeps the hour it had, while DATFEC and the totals are still
            // overwritten.
            p.set("has_time", !time.empty());
            c.db().execute(kCloseShift, p);
        } else {
            // Totals sent with the row that opens a shift are not written; they need a later row
            // for the same shift.
            c.db().execute(kOpenShift, read_row(c, ds, r, kOpening).params());
        }
    }
}

const Bindings kMovement = {{"SS", Text},     {"DATA", Date},  {"PAGTO", Text},
                            {"VALOR", Money}, {"OBS", Text},   {"CODCAI", Int},
                            {"CODEMP", Int},  {"CXASEQ", Int}, {"ID_ECF_MOVIMENTO", Int}};

// Takes the list by value, so the stamp goes into a copy and kMovement stays unstamped for
// GetInsDelSupSang. These column names have an N that caixamov's stamp columns lack, so the
// entries cannot be shared with kClosing or kOpening.
Bindings stamped(Bindings b) {
    b.push_back({"DATA_SINCRONIZACAO", Date, server_date});
    b.push_back({"HORA_SINCRONIZACAO", Text, server_time_text});
    return b;
}

}  // namespace

void register_movements(module::Module& m) {
    m.recording("GetGravaMovimento", {{"dsCaixa", ParamType::DataSets}}, upload_shifts);

    // The specs are static because the handlers, which capture nothing, use them after this
    // function has returned. This one names no ID_GERADO_CAIXA, so its rows are stored without the
    // id by which upload_shifts looks for a shift.
    static const module::BatchSpec opening = {.table = "caixamov",
                                              .columns = {{"CODFIL", Int},
                                                          {"CODCAI", Int},
                                                          {"DTAABE", Date},
                                                          {"SEQABE", Int},
                                                          {"NOMFIL", Text},
                                                          {"NOMCAI", Text},
                                                          {"HORABE", Time},
                                                          {"USUABE", Text},
                                                          {"USUABN", Text},
                                                          {"SITUACAO", Text}},
                                              .codes = "I"};
    m.recording("SetAbreCaixaMov", {{"ds", ParamType::DataSets}},
                [](Call& c) { module::apply_batch(c, opening, "I", c.list("ds")); });

    // Tipo is part of the signature; these only insert, and a failure is the call's error.
    static const module::BatchSpec listed_opening = {
        .table = "caixamov",
        .columns = {{"CODFIL", Int},
                    {"CODCAI", Int},
                    {"DTAABE", DateTime},
                    {"SEQABE", Int},
                    {"NOMFIL", Text, received_as("NMEFANT")},
                    {"NOMCAI", Text, received_as("NMECONTA")},
                    {"HORABE", Time},
                    {"USUABE", Int},
                    {"USUABN", Text, received_as("Usuario_Abertura")},
                    {"SITUACAO", Text}},
        .codes = "I"};
    m.method("GetInsDelCaixa", MethodKind::Write,
             {{"Tipo", ParamType::String}, {"ds_Caixa", ParamType::DataSets}}, ResultType::Boolean,
             [](Call& c) -> Result {
                 module::apply_batch(c, listed_opening, "I", c.list("ds_Caixa"));
                 // The answer is fixed: false follows a completed insert and is no sign of
                 // failure.
                 return false;
             });

    static const module::BatchSpec supplies = {
        .table = "supsang", .columns = stamped(kMovement), .codes = "I"};
    m.recording("GetSuprimento", {{"dsCaixa", ParamType::DataSets}},
                [](Call& c) { module::apply_batch(c, supplies, "I", c.list("dsCaixa")); });

    // Same table and columns as supplies but without the stamp, so an insert here gives no value
    // for DATA_SINCRONIZACAO and HORA_SINCRONIZACAO.
    static const module::BatchSpec movements = {
        .table = "supsang", .columns = kMovement, .codes = "I"};
    m.method("GetInsDelSupSang", MethodKind::Write,
             {{"Tipo", ParamType::String}, {"ds_SupSang", ParamType::DataSets}},
             ResultType::Boolean, [](Call& c) -> Result {
                 module::apply_batch(c, movements, "I", c.list("ds_SupSang"));
                 return false;
             });

    // Entries can be inserted or deleted but not changed. CONTROLE is the key yet not a column, so
    // an insert carries no value for it.
    m.batch("GetInsDelCaixa4", {.table = "caixa4",
                                .key = {"CONTROLE"},
                                .columns = {{"DATA", Date},
                                            {"HISTORICO", Text},
                                            {"NUMDOC", Text},
                                            {"VALOR", Float},
                                            {"OPERACAO", Text},
                                            {"CONTA", Int},
                                            {"CAIXA", Int},
                                            {"SEQTIT", Int},
                                            {"CODEMP", Int},
                                            {"SEQCAI", Int},
                                            {"CODOPE", Int},
                                            {"CODTPO", Text},
                                            {"MOVTO", Text},
                                            {"SEQORD", Int},
                                            {"PCONTA", Text}},
                                .codes = "ID"});

    // Other programs write these movements; the server only deletes them.
    m.batch("GetInsDelMovCaixa", {.table = "movcaixa", .key = {"CONTROLE"}, .codes = "D"});

    // In contrast to caixa4, CONTROLE is a column here as well as the key, and is also named as
    // the computed key; the three mentions have to agree.
    m.batch("GetInsDelMovToBanc", {.table = "movtobanc",
                                   .key = {"CONTROLE"},
                                   .columns = {{"CONTROLE", Int},
                                               {"CODFUN", Int},
                                               {"DTAPRG", Date},
                                               {"VLRSAL", Float},
                                               {"DSCVAL", Float}},
                                   .computed_key = "CONTROLE"});
}

}  // namespace quorvi::methods::cash
