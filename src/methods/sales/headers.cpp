#include "headers.h"

#include "db/batch.h"
#include "recording.h"

namespace quorvi::methods::sales {
namespace {

using db::BindingType;
using module::ParamType;

constexpr BindingType T = BindingType::Text;
constexpr BindingType I = BindingType::Integer;
constexpr BindingType I64 = BindingType::Int64;
constexpr BindingType F = BindingType::Float;
constexpr BindingType DT = BindingType::DateTime;

const std::vector<Field> kHeader = {
    {"NOME_CAIXA", T},
    {"ID_GERADO_CAIXA", I, "ID"},
    {"ID_TERMINAL", I},
    {"CHAVE", T},
    {"COD_VENDA", I64},
    {"DATA", DT},
    {"HORA", T},
    {"VENDEDOR", T},
    {"REFERENCIAS", F},
    {"PECAS", F},
    {"CODCLI", I},
    {"SUBTOTAL", F},
    {"TOTAL", F},
    {"DESCP", F},
    {"DESVLR", F},
    {"VLRARR", F},
    {"CFO", T},
    {"OBS", T},
    {"OBS1", T},
    {"VLRRECEBIDO", F},
    {"TROCO", F},
    {"EMITE", T},
    {"SITUACAO", T},
    {"USUARIO", I},
    {"COMPRADO", T},
    {"CODEMP", I},
    {"NCUPOM", I},
    {"NUCCF", I},
    {"NUDAV", T},
    {"NUCOO", I},
    {"NUMECF", T},
    {"CODENT", I},
    {"NUSERIE", T},
    {"NCARTAO", T},
    {"TPOVEN", T},
    {"QTDPARC", T},
    {"TEMENT", T},
    {"VLRENT", F},
    {"DSCFORMA", T},
    {"VLRCAN", F},
    {"BASE_ICMS", F},
    {"VALOR_ICMS", F},
    {"CODCLI_CRT", I},
    {"CFOP", I},
    {"BICMSSUB", F},
    {"vBASEPIS", F},
    {"vVLRPIS", F},
    {"vBASECOF", F},
    {"vVLRCOFINS", F},
    {"vDESCCRT", F},
    {"vCODCVN", I},
    {"vVLRISENTA", F},
    {"ICMS_NAO_TRIBUTADO", F},
    {"vVLRIMP", F},
    {"AUTORIZACAO", T},
    {"VLRPBM", F},
    {"vORDEM", I},
    {"HASH_TRIPA", T},
    {"IDMOVIMENTO", I},
    {"CAIXA", I},
    {"CAIXASEQ", I},
    {"ID_ECF_PRE_VENDA_CABECALHO", I},
    {"TOTAL_PRODUTOS", F},
    {"TOTAL_DOCUMENTO", F},
    {"ICMS_OUTRAS", F},
    {"ISSQN", F},
    {"ACRESCIMO_ITENS", F},
    {"DESCONTO_ITENS", F},
    {"ID_ECF_DAVOS", I},
    {"CPF_POPULAR", T},
    {"CPF_POPULAR_VEND", T},
    {"CONSELHO", T},
    {"DATA_RECEITA", DT},
    {"DATASAID", DT},
    {"DATACHEG", DT},
    {"ENTREGA", T},
    {"ID_ENDERECO", I},
    {"VLRDEV", F},
    {"HASH_INCREMENTO", I},
    {"DESCONTO_ENTRADA", F},
    {"NUMERO_PROTOCOLO", T},
    {"situacao_nota", T},
    {"AMBIENTE", T},
    {"vCHAVEXML", T},
    {"digito_chave_acesso", T},
    {"ARQUIVO", T},
    {"NUNFCE", T},
    {"CLIENTE_CONTINUO", T},
    {"USOCONT", T},
    {"EMAIL", T},
    {"TELEFONE", T},
    {"ENVIARECEITA", T},
    {"ENVIADO", T},
    {"DESISTIU", T},
    {"TROCO_SOLIDARIO", F},
    {"CODIGO_NUMERO", T},
};

const std::vector<module::Binding> kSaleIdentity = {
    {"CODEMP", I}, {"CHAVE", T}, {"COD_VENDA", I64}};
const std::vector<module::Binding> kCustomer = {{"CODCLI", I}, {"CODEMP", I}};

// A sale may name a customer this server does not know yet: it gets a placeholder that an
// operator completes later, stored whatever happens to the sale. Code 0 names no customer, and
// inserting it would make the database number a new one.
void ensure_customer(db::Connection& conn, const db::Params& p) {
    const auto* code = p.find("CODCLI")->get_if<std::int64_t>();
    if (code == nullptr || *code <= 0) return;
    if (conn.exists("SELECT 1 FROM cliente WHERE CODICLI = :CODCLI", p)) return;
    try {
        conn.execute(
            "INSERT INTO cliente (CODICLI, TIPO, NOME) VALUES (:CODCLI, 'Física', "
            "CONCAT('CLIENTE NÃO CADASTRADO, LOJA: ', :CODEMP))",
            p);
    } catch (const db::Error& e) {
        if (!is_duplicate_key(e)) throw;  // a concurrent sale created it first
    }
}

// All new headers travel in one insert. When a concurrent recording stored one of them
// meanwhile, the unique key refuses the whole statement; the headers then go one by one and
// those already stored are skipped.
void insert_headers(db::Connection& conn, const std::vector<std::string>& columns,
                    const std::vector<std::vector<db::Value>>& rows) {
    try {
        db::insert_rows(conn, "venda", columns, rows);
        return;
    } catch (const db::Error& e) {
        if (!is_duplicate_key(e)) throw;
    }
    for (const auto& row : rows) {
        try {
            db::insert_rows(conn, "venda", columns, std::span(&row, 1));
        } catch (const db::Error& e) {
            if (!is_duplicate_key(e)) throw;
        }
    }
}

void record_headers(module::Call& c) {
    const auto& ds = module::single_dataset(c, "dsVendas");
    const auto bindings = received_bindings(kHeader);
    const auto columns = recorded_columns(kHeader);
    const SyncStamp stamp = sync_stamp(c);
    std::vector<std::vector<db::Value>> rows;
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        ensure_customer(c.db(), module::bound_params(ds, r, kCustomer));
        const bool stored = c.db().exists(
            "SELECT 1 FROM venda WHERE CODEMP = :CODEMP AND CHAVE = :CHAVE AND COD_VENDA = "
            ":COD_VENDA LIMIT 1",
            module::bound_params(ds, r, kSaleIdentity));
        if (!stored) rows.push_back(recorded_values(ds, r, bindings, stamp));
    }
    if (!rows.empty()) insert_headers(c.db(), columns, rows);
}

}  // namespace

void register_headers(module::Module& m) {
    m.recording("GetGravaVendasCabecalho", {{"dsVendas", ParamType::DataSets}}, record_headers);

    // Unlike the resend test of recording, this one ignores the store.
    m.method("VerificaGravacaoVenda",
             {{"sCampo", ParamType::String},
              {"sChave", ParamType::String},
              {"idVenda", ParamType::Int64}},
             module::ResultType::Boolean, [](module::Call& c) -> transport::Result {
                 return c.db().exists(
                     "SELECT ID, CHAVE, COD_VENDA FROM venda WHERE CHAVE = :sChave AND "
                     "COD_VENDA = :idVenda LIMIT 1",
                     {{"sChave", c.args().text("sChave")}, {"idVenda", c.args().int64("idVenda")}});
             });
}

}  // namespace quorvi::methods::sales
