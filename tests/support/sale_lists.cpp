/*
 * Builds the JSON dataset lists of sale headers, items and payments from rows held as text. Three
 * strings of letter-and-name words define the columns: they are split into pairs, turned into
 * typed dataset columns, and then drive the writing of every row, where each cell's text is
 * converted according to its column's type. The row builders supply typical values under the same
 * column names, and a caller may change the returned map before passing it on. Rows of one sale
 * are tied together by equal CHAVE and COD_VENDA values.
 */
#include "sale_lists.h"

#include <sstream>

#include "dataset/dataset_list.h"
#include "dataset/stream_writer.h"

namespace quorvi::test {
namespace {

// Type letter and name of each column a terminal sends: T text, I integer, L 64-bit,
// F floating point, D date-time.
constexpr const char* kHeaderColumns =
    "T:NOME_CAIXA I:ID I:ID_TERMINAL T:CHAVE L:COD_VENDA D:DATA T:HORA T:VENDEDOR F:REFERENCIAS "
    "F:PECAS I:CODCLI F:SUBTOTAL F:TOTAL F:DESCP F:DESVLR F:VLRARR T:CFO T:OBS T:OBS1 "
    "F:VLRRECEBIDO F:TROCO T:EMITE T:SITUACAO I:USUARIO T:COMPRADO I:CODEMP I:NCUPOM I:NUCCF "
    "T:NUDAV I:NUCOO T:NUMECF I:CODENT T:NUSERIE T:NCARTAO T:TPOVEN T:QTDPARC T:TEMENT F:VLRENT "
    "T:DSCFORMA F:VLRCAN F:BASE_ICMS F:VALOR_ICMS I:CODCLI_CRT I:CFOP F:BICMSSUB F:vBASEPIS "
    "F:vVLRPIS F:vBASECOF F:vVLRCOFINS F:vDESCCRT I:vCODCVN F:vVLRISENTA F:ICMS_NAO_TRIBUTADO "
    "F:vVLRIMP T:AUTORIZACAO F:VLRPBM I:vORDEM T:HASH_TRIPA I:IDMOVIMENTO I:CAIXA I:CAIXASEQ "
    "I:ID_ECF_PRE_VENDA_CABECALHO F:TOTAL_PRODUTOS F:TOTAL_DOCUMENTO F:ICMS_OUTRAS F:ISSQN "
    "F:ACRESCIMO_ITENS F:DESCONTO_ITENS I:ID_ECF_DAVOS T:CPF_POPULAR T:CPF_POPULAR_VEND "
    "T:CONSELHO D:DATA_RECEITA D:DATASAID D:DATACHEG T:ENTREGA I:ID_ENDERECO F:VLRDEV "
    "I:HASH_INCREMENTO F:DESCONTO_ENTRADA T:NUMERO_PROTOCOLO T:situacao_nota T:AMBIENTE "
    "T:vCHAVEXML T:digito_chave_acesso T:ARQUIVO T:NUNFCE T:CLIENTE_CONTINUO T:USOCONT T:EMAIL "
    "T:TELEFONE T:ENVIARECEITA T:ENVIADO T:DESISTIU F:TROCO_SOLIDARIO T:CODIGO_NUMERO";

// The words are split at whitespace, so each literal but the last must end in a space, or its last
// word would fuse with the first word of the next literal.
constexpr const char* kItemColumns =
    "I:ID I:ID_TERMINAL I:ID_CAIXA I:ID_TURNO T:CHAVE L:COD_VENDA I:SEQITEM T:REFERENCIA D:DATA "
    "I:CODI T:CODALT T:NOME F:QUANTIDADE F:VLRUNIT F:VLRTOTAL F:VLRTOTLIQ F:VLRCUSTO I:vpCODTRIB "
    "F:ALIQ T:INDICE F:DESCP F:VLRDESC F:vpVLRARRED I:CODEST T:NSERIE F:PLIQUIDO F:PBRUTO "
    "I:ID_EMPRESA I:CODLOC T:xCONTRO T:NREGISTRO T:LOTE T:NOTIFI D:DTPRES T:COMPRA T:NDOCUM "
    "T:TPDOCU T:ORGEXP T:UFCOMP I:TPOREC I:IDADE T:SEXO I:CODFUN I:ID_FUNCIONARIO T:CODIGO "
    "T:CANCELADO F:BASE_ICMS F:VALOR_ICMS T:TABELA T:OBSITEM T:vpBONIFI F:vpBICMSSUB I:CFOEST "
    "T:vpTRIBPIS T:vpNATRECPIS T:vpTRIBCOF T:vpNATRECCOF F:vpVL_BC_PIS F:vpALIQPIS F:vpVL_PIS "
    "F:vpVL_BC_COFINS F:vpALIQCOF F:vpVL_COFINS F:vpDESCCRT F:vpVLRISENTA T:vpSITTRIB I:vpCOO "
    "I:vpCCF F:vpTOTIMP F:VLRPBM_CLI F:VLRPBM_SUB F:VLRPBM_REE F:VLRPBM_REP F:VLRPBM_COM T:vpPBM "
    "F:vpVLRPMC F:vpVLRPMIC F:ISSQN F:TAXA_ACRESCIMO F:ACRESCIMO F:ACRESCIMO_RATEIO "
    "F:DESCONTO_RATEIO T:MOVIMENTA_ESTOQUE T:HASH_TRIPA T:TOTALIZADOR_PARCIAL T:DEVOLVIDO "
    "F:vpVLRDEV F:vpVLRDEVOLUCAO F:vpVLRCANCELADO I:HASH_INCREMENTO T:VENDEDOR "
    "F:ICMS_NAO_TRIBUTADO F:DESCONTO_ENTRADA T:USOCONT I:QTD_DIA D:DATA_INICIO D:DATA_FIM "
    "F:vpVLRFRETE I:CODEMP T:CONTRO";

// CHAVE and COD_VENDA have the same letters, T and L, in all three lists. The store appears here
// only as ID_EMPRESA, in the header list only as CODEMP, and in the item list under both names.
constexpr const char* kPaymentColumns =
    "I:ID I:ID_EMPRESA I:ID_TERMINAL I:ID_CAIXA I:ID_TURNO T:CHAVE L:COD_VENDA I:CODCLI "
    "I:SEQPARC T:HORA D:DATA D:VENC F:VLRPARC T:CODTIPO T:TPDOC I:CODCART F:VLRNOTA F:DISPESA "
    "F:VLRRECEB F:vDISPFIN F:vpDESCCRT T:CARTAO_DC T:NSU T:REDE D:DATAHORA T:FINALIZACAO "
    "T:ESTORNO T:BCO T:AGENCIA T:NCONTA T:NCHEQUE I:CODEMIT F:VLRCHEQUE T:AUTORIZA T:HASH_TRIPA "
    "I:HASH_INCREMENTO I:CAIXA I:CAIXASEQ T:COMPRADO T:VENDEDOR I:NUCOO I:vCODCVN";

std::vector<dataset::Column> columns_of(SalePart part, const std::string& omit) {
    std::vector<dataset::Column> out;
    for (const auto& [name, kind] : sale_columns(part)) {
        dataset::Column c;
        c.name = name;
        // The comparison is case-sensitive, and names such as vBASEPIS mix cases. An empty omit,
        // or a name that is not in the list, drops nothing.
        if (c.name == omit) continue;
        switch (kind) {
            case 'T':
                c.type = dataset::DataType::AnsiString;
                c.size = 60;
                break;
            case 'I':
                c.type = dataset::DataType::Int32;
                break;
            case 'L':
                c.type = dataset::DataType::Int64;
                break;
            case 'F':
                c.type = dataset::DataType::Double;
                break;
            // Meant for D, but any letter without a case of its own lands here too, so a new type
            // letter needs a case both here and in write_cell.
            default:
                c.type = dataset::DataType::DateTime;
        }
        // Every column must accept null, because sale_list writes null wherever a row does not
        // name the column.
        c.attributes.set(dataset::Attribute::AllowNull);
        out.push_back(std::move(c));
    }
    return out;
}

// Numeric cells must start with a number: std::stoll and std::stod throw on empty or non-numeric
// text. A text cell is passed on as it is, so an empty string there is written as text and not as
// null.
void write_cell(dataset::StreamWriter& w, const dataset::Column& c, const std::string& cell) {
    switch (c.type) {
        case dataset::DataType::AnsiString:
            return w.text(cell);
        case dataset::DataType::Int32:
        case dataset::DataType::Int64:
            // Parsing stops at the first character that does not belong to an integer, so "10.5"
            // in an integer column becomes 10.
            return w.int64(std::stoll(cell));
        case dataset::DataType::Double:
            return w.float64(std::stod(cell));
        // Fields are cut at fixed positions. "2026-12-15" has 10 characters, so its time becomes
        // 00:00:00; in "2026-12-15 10:11:12" the hour starts at 11, the minute at 14 and the
        // second at 17. Single-digit months or days must therefore be padded with a zero.
        default:
            // "YYYY-MM-DD" or "YYYY-MM-DD hh:nn:ss"
            w.date_time(
                {{std::stoi(cell.substr(0, 4)), static_cast<unsigned>(std::stoi(cell.substr(5, 2))),
                  static_cast<unsigned>(std::stoi(cell.substr(8, 2)))},
                 {cell.size() > 10 ? static_cast<unsigned>(std::stoi(cell.substr(11, 2))) : 0u,
                  cell.size() > 10 ? static_cast<unsigned>(std::stoi(cell.substr(14, 2))) : 0u,
                  cell.size() > 10 ? static_cast<unsigned>(std::stoi(cell.substr(17, 2))) : 0u,
                  0}});
    }
}

}  // namespace

std::vector<std::pair<std::string, char>> sale_columns(SalePart part) {
    const char* text = part == SalePart::Header ? kHeaderColumns
                       : part == SalePart::Item ? kItemColumns
                                                : kPaymentColumns;
    // "I:CODCLI" becomes the pair CODCLI and 'I': the first character is the letter, and the name
    // starts after the colon. Order is kept, as it decides the order of the cells in each row.
    std::vector<std::pair<std::string, char>> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) out.emplace_back(word.substr(2), word[0]);
    return out;
}

std::string sale_list(SalePart part, const std::vector<Cells>& rows, const std::string& omit) {
    // The same vector declares the dataset and drives the cell loop below, so cells cannot get out
    // of step with their columns, even when one is omitted.
    const auto columns = columns_of(part, omit);
    std::string out;
    dataset::DatasetListWriter list(out, dataset::ListKind::DataSets, dataset::JsonLayout::Berlin);
    auto& w = list.begin_dataset("memAuxiliar", columns);
    for (const auto& row : rows) {
        w.row();
        for (const auto& c : columns) {
            // The lookup goes from column to row, so a row key that matches no column, such as a
            // misspelled or omitted one, is ignored without an error.
            const auto it = row.find(c.name);
            if (it == row.end()) {
                w.null();
            } else {
                write_cell(w, c, it->second);
            }
        }
        w.end_row();
    }
    // The dataset is ended before the list is finished, and out is returned only after both.
    list.end_dataset();
    list.finish();
    return out;
}

std::string list_body(const std::string& list_json) {
    // The list is inserted unescaped, so it must already be valid JSON: [1] gives
    // {"_parameters":[[1]]}.
    return R"({"_parameters":[)" + list_json + "]}";
}

Cells header_row(const std::string& chave, std::int64_t sale, int store, int customer) {
    // ID is a 32-bit column while the sale number may need 64 bits, so only its last five digits
    // are used: sale 4294967301 gives ID 67301. COD_VENDA keeps the full number. TOTAL stays 150.5
    // whatever items or payments accompany the header, so a test that compares sums has to set it.
    return {{"ID", std::to_string(sale % 100000)},
            {"NOME_CAIXA", "CAIXA 1"},
            {"ID_TERMINAL", "3"},
            {"CHAVE", chave},
            {"COD_VENDA", std::to_string(sale)},
            {"DATA", "2026-12-15"},
            {"HORA", "10:11:12"},
            {"VENDEDOR", "V01"},
            {"CODCLI", std::to_string(customer)},
            {"TOTAL", "150.5"},
            {"SITUACAO", "F"},
            {"CODEMP", std::to_string(store)},
            {"CAIXA", "1"},
            {"CAIXASEQ", "4"},
            {"HASH_TRIPA", "abc"}};
}

Cells item_row(const std::string& chave, std::int64_t sale, int seq, int product,
               const std::string& quantity, int store, int location) {
    // The sequence number serves as both ID and SEQITEM, so items of one sale need different ones.
    // The quantity stays text until it is written, which lets a test pass "2.5" directly. VLRTOTAL
    // is not filled in from quantity and price and goes out as null unless the caller adds it.
    return {{"ID", std::to_string(seq)},
            {"CHAVE", chave},
            {"COD_VENDA", std::to_string(sale)},
            {"SEQITEM", std::to_string(seq)},
            {"DATA", "2026-12-15"},
            {"CODI", std::to_string(product)},
            {"NOME", "PRODUTO " + std::to_string(product)},
            {"QUANTIDADE", quantity},
            {"VLRUNIT", "10"},
            {"ID_EMPRESA", std::to_string(store)},
            {"CODLOC", std::to_string(location)},
            {"CANCELADO", "N"},
            {"CODEMP", std::to_string(store)},
            {"CONTRO", "N"}};
}

Cells payment_row(const std::string& chave, std::int64_t sale, int seq, const std::string& form,
                  const std::string& value, int store, int customer) {
    // The form goes into CODTIPO alone; TPDOC remains "DINHEIRO" for every form, so a test of
    // another document type must replace it. As with items, the sequence number fills two columns,
    // here ID and SEQPARC.
    return {{"ID", std::to_string(seq)},
            {"ID_EMPRESA", std::to_string(store)},
            {"ID_TERMINAL", "3"},
            {"CHAVE", chave},
            {"COD_VENDA", std::to_string(sale)},
            {"CODCLI", std::to_string(customer)},
            {"SEQPARC", std::to_string(seq)},
            {"HORA", "10:11:12"},
            {"DATA", "2026-12-15"},
            {"VENC", "2027-01-15"},
            {"VLRPARC", value},
            {"CODTIPO", form},
            {"TPDOC", "DINHEIRO"},
            {"CAIXA", "1"},
            {"CAIXASEQ", "4"},
            {"COMPRADO", "MARIA"},
            {"VENDEDOR", "V01"},
            {"NUCOO", "55"}};
}

}  // namespace quorvi::test
