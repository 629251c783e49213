#include "shortages.h"

namespace quorvi::methods::stock {

using db::BindingType;

void register_shortages(module::Module& m) {
    m.batch(
        "GetInsDelFaltas",
        {.table = "faltas",
         .key = {"CODIGO"},
         .columns = {{"CODIGO", BindingType::Integer},   {"CODALT", BindingType::Text},
                     {"VENDID", BindingType::Integer},   {"PEDIDO", BindingType::Text},
                     {"CODFOR", BindingType::Integer},   {"CODFIL", BindingType::Integer},
                     {"CODPED", BindingType::Integer},   {"MENSAG", BindingType::Text},
                     {"TPOFAT", BindingType::Text},      {"APONTA", BindingType::Integer},
                     {"VALVLD", BindingType::Integer},   {"TIPPAG", BindingType::Integer},
                     {"PZOPAG", BindingType::Integer},   {"CODPAG", BindingType::Text},
                     {"VALDES", BindingType::Float},     {"VALFAB", BindingType::Float},
                     {"DTAFLT", BindingType::Date},      {"fSALDO", BindingType::Float},
                     {"fDTALNC", BindingType::Date},     {"ID_CODFIL", BindingType::Integer},
                     {"SELECIONA", BindingType::Text},   {"NOME_PRODUTO", BindingType::Text},
                     {"VENDEDOR", BindingType::Text},    {"ID_GERADO_CAIXA", BindingType::Integer},
                     {"SINCRONIZADO", BindingType::Text}}});
}

}  // namespace quorvi::methods::stock
