#include "methods/sales/headers.h"

#include "module/db/batch.h"

namespace quorvi::methods::sales {
namespace {

using namespace module::notation;

// What a recorded header stores: every received column, the identity still empty and the stamp.
const Bindings kHeader = {
    {"NOME_CAIXA", Text},
    {"ID_GERADO_CAIXA", Int, received_as("ID")},
    {"ID_TERMINAL", Int},
    {"CHAVE", Text},
    {"COD_VENDA", Int64},
    {"DATA", DateTime},
    {"HORA", Text},
    {"VENDEDOR", Text},
    {"REFERENCIAS", Float},
    {"PECAS", Float},
    {"CODCLI", Int},
    {"SUBTOTAL", Float},
    {"TOTAL", Float},
    {"DESCP", Float},
    {"DESVLR", Float},
    {"VLRARR", Float},
    {"CFO", Text},
    {"OBS", Text},
    {"OBS1", Text},
    {"VLRRECEBIDO", Float},
    {"TROCO", Float},
    {"EMITE", Text},
    {"SITUACAO", Text},
    {"USUARIO", Int},
    {"COMPRADO", Text},
    {"CODEMP", Int},
    {"NCUPOM", Int},
    {"NUCCF", Int},
    {"NUDAV", Text},
    {"NUCOO", Int},
    {"NUMECF", Text},
    {"CODENT", Int},
    {"NUSERIE", Text},
    {"NCARTAO", Text},
    {"TPOVEN", Text},
    {"QTDPARC", Text},
    {"TEMENT", Text},
    {"VLRENT", Float},
    {"DSCFORMA", Text},
    {"VLRCAN", Float},
    {"BASE_ICMS", Float},
    {"VALOR_ICMS", Float},
    {"CODCLI_CRT", Int},
    {"CFOP", Int},
    {"BICMSSUB", Float},
    {"vBASEPIS", Float},
    {"vVLRPIS", Float},
    {"vBASECOF", Float},
    {"vVLRCOFINS", Float},
    {"vDESCCRT", Float},
    {"vCODCVN", Int},
    {"vVLRISENTA", Float},
    {"ICMS_NAO_TRIBUTADO", Float},
    {"vVLRIMP", Float},
    {"AUTORIZACAO", Text},
    {"VLRPBM", Float},
    {"vORDEM", Int},
    {"HASH_TRIPA", Text},
    {"IDMOVIMENTO", Int},
    {"CAIXA", Int},
    {"CAIXASEQ", Int},
    {"ID_ECF_PRE_VENDA_CABECALHO", Int},
    {"TOTAL_PRODUTOS", Float},
    {"TOTAL_DOCUMENTO", Float},
    {"ICMS_OUTRAS", Float},
    {"ISSQN", Float},
    {"ACRESCIMO_ITENS", Float},
    {"DESCONTO_ITENS", Float},
    {"ID_ECF_DAVOS", Int},
    {"CPF_POPULAR", Text},
    {"CPF_POPULAR_VEND", Text},
    {"CONSELHO", Text},
    {"DATA_RECEITA", DateTime},
    {"DATASAID", DateTime},
    {"DATACHEG", DateTime},
    {"ENTREGA", Text},
    {"ID_ENDERECO", Int},
    {"VLRDEV", Float},
    {"HASH_INCREMENTO", Int},
    {"DESCONTO_ENTRADA", Float},
    {"NUMERO_PROTOCOLO", Text},
    {"situacao_nota", Text},
    {"AMBIENTE", Text},
    {"vCHAVEXML", Text},
    {"digito_chave_acesso", Text},
    {"ARQUIVO", Text},
    {"NUNFCE", Text},
    {"CLIENTE_CONTINUO", Text},
    {"USOCONT", Text},
    {"EMAIL", Text},
    {"TELEFONE", Text},
    {"ENVIARECEITA", Text},
    {"ENVIADO", Text},
    {"DESISTIU", Text},
    {"TROCO_SOLIDARIO", Float},
    {"CODIGO_NUMERO", Text},
    {"CHAVE_IDENT", Text, constant("")},
    {"DATA_SINCRONIZACAO", DateTime, server_date},
    {"HORA_SINCRONIZACAO", Text, server_time_text},
};

const Bindings kSaleIdentity = {{"CODEMP", Int}, {"CHAVE", Text}, {"COD_VENDA", Int64}};
const Bindings kCustomer = {{"CODCLI", Int}, {"CODEMP", Int}};

constexpr const char* kCustomerKnown = "SELECT 1 FROM cliente WHERE CODICLI = :CODCLI";
constexpr const char* kInsertPlaceholder =
    "INSERT INTO cliente (CODICLI, TIPO, NOME) VALUES (:CODCLI, 'Física', "
    "CONCAT('CLIENTE NÃO CADASTRADO, LOJA: ', :CODEMP))";
constexpr const char* kSaleStored =
    "SELECT 1 FROM venda WHERE CODEMP = :CODEMP AND CHAVE = :CHAVE AND COD_VENDA = :COD_VENDA "
    "LIMIT 1";
// Unlike the resend test of recording, this one ignores the store.
constexpr const char* kSaleRecorded =
    "SELECT ID, CHAVE, COD_VENDA FROM venda WHERE CHAVE = :sChave AND COD_VENDA = :idVenda "
    "LIMIT 1";

// A sale may name a customer this server does not know yet: it gets a placeholder that an
// operator completes later, stored whatever happens to the sale. Code 0 names no customer, and
// inserting it would make the database number a new one.
void ensure_customer(db::Connection& conn, const module::RowValues& sale) {
    if (sale.integer("CODCLI") <= 0) return;
    const db::Params p = sale.params();
    if (conn.exists(kCustomerKnown, p)) return;
    try {
        conn.execute(kInsertPlaceholder, p);
    } catch (const db::Error& e) {
        if (!e.is_duplicate_key()) throw;  // a concurrent sale created it first
    }
}

// All new headers travel in one insert. When a concurrent recording stored one of them
// meanwhile, the unique key refuses the whole statement; the headers then go one by one and
// those already stored are skipped.
void insert_headers(db::Connection& conn, const std::vector<std::vector<db::Value>>& rows) {
    static const std::vector<std::string> columns = module::column_names(kHeader);
    try {
        db::insert_rows(conn, "venda", columns, rows);
        return;
    } catch (const db::Error& e) {
        if (!e.is_duplicate_key()) throw;
    }
    for (const auto& row : rows) {
        try {
            db::insert_rows(conn, "venda", columns, std::span(&row, 1));
        } catch (const db::Error& e) {
            if (!e.is_duplicate_key()) throw;
        }
    }
}

// Headers go in one insert, not a unit per row: they bring nothing with them but the
// placeholder customer, which stays whatever happens to the sale.
void record_headers(Call& c) {
    const auto& ds = module::single_dataset(c, "dsVendas");
    const module::RowReader read(&c, ds, kHeader);
    std::vector<std::vector<db::Value>> rows;
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        ensure_customer(c.db(), module::read_row(ds, r, kCustomer));
        if (!c.db().exists(kSaleStored, module::read_row(ds, r, kSaleIdentity).params()))
            rows.push_back(read(r).values());
    }
    if (!rows.empty()) insert_headers(c.db(), rows);
}

}  // namespace

const module::Bindings& header_columns() {
    return kHeader;
}

void register_headers(module::Module& m) {
    m.recording("GetGravaVendasCabecalho", {{"dsVendas", ParamType::DataSets}}, record_headers);

    m.scalar("VerificaGravacaoVenda",
             {{"sCampo", ParamType::String},
              {"sChave", ParamType::String},
              {"idVenda", ParamType::Int64}},
             ResultType::Boolean, kSaleRecorded);
}

}  // namespace quorvi::methods::sales
