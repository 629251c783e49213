/*
 * Declares the calls on the table faltas as one batch, with no handler code of its own: rows are
 * identified by CODIGO and their fields are converted by the types listed.
 */
#include "methods/stock/shortages.h"

namespace quorvi::methods::stock {

using namespace module::notation;

void register_shortages(module::Module& m) {
    // No codes, list name or result type are given here, so the batch's defaults apply, unlike in
    // GravaInventario and GravaLotes.
    m.batch("GetInsDelFaltas",
            {.table = "faltas",
             .key = {"CODIGO"},
             .columns = {{"CODIGO", Int},        {"CODALT", Text},   {"VENDID", Int},
                         {"PEDIDO", Text},       {"CODFOR", Int},    {"CODFIL", Int},
                         {"CODPED", Int},        {"MENSAG", Text},   {"TPOFAT", Text},
                         {"APONTA", Int},        {"VALVLD", Int},    {"TIPPAG", Int},
                         {"PZOPAG", Int},        {"CODPAG", Text},   {"VALDES", Float},
                         {"VALFAB", Float},      {"DTAFLT", Date},   {"fSALDO", Float},
                         {"fDTALNC", Date},      {"ID_CODFIL", Int}, {"SELECIONA", Text},
                         {"NOME_PRODUTO", Text}, {"VENDEDOR", Text}, {"ID_GERADO_CAIXA", Int},
                         {"SINCRONIZADO", Text}}});
}

}  // namespace quorvi::methods::stock
