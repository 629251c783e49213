#include "methods/sync/feeds.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "methods/sync/feed.h"

namespace quorvi::methods::sync {
namespace {

using namespace module::notation;

// The columns of `names` but those in `except`, each after `alias` ("P." or "").
std::string listed(std::string_view alias, std::span<const std::string_view> names,
                   std::initializer_list<std::string_view> except = {}) {
    // With alias "P." and the names ID, CODI and CSOSN, excluding CSOSN, the result is "P.ID,
    // P.CODI".
    std::string out;
    for (std::string_view n : names) {
        if (std::find(except.begin(), except.end(), n) != except.end()) continue;
        // Testing the output and not the position avoids a leading comma when the first name is
        // excluded.
        if (!out.empty()) out += ", ";
        out.append(alias).append(n);
    }
    return out;
}

// The product columns every product feed sends, in this order.
constexpr std::string_view kProduct[] = {
    "ID",
    "CODI",
    "CODALT",
    "REFERENCIA",
    "CODIGO",
    "DESCRICAO",
    "DESCRICAO_PDV",
    "SERVICO",
    "NCMSH",
    "NSERIE",
    "MARCA",
    "MODELO",
    "UN",
    "QTEMB",
    "LOCALIZACAO",
    "LINHA",
    "FORNECEDOR",
    "GRUPO",
    "CODSUBGP",
    "ESTMIN",
    "ESTMAX",
    "VLRPMC",
    "TOTIMP",
    "TRNCENTR",
    "CODTPP",
    "TPITSPED",
    "CODTRIB",
    "RESULTA",
    "ALIQ",
    "TOTPARC",
    "SITTRIB",
    "CSOSN",
    "MVA",
    "pCOD_ENQ",
    "ALIQUIPI",
    "TRIBCOF",
    "NATRECCOF",
    "TRIBPIS",
    "NATRECPIS",
    "IAT",
    "IPPT",
    "CODGENERO",
    "DTCADASTRO",
    "DTALTERACAO",
    "ESPESSURA",
    "LARGURA",
    "CODEST",
    "PLIQUIDO",
    "PBRUTO",
    "CONTRO",
    "CODCLASS",
    "TPLIST",
    "USOCON",
    "REGISTROMS",
    "TIPRECEITA",
    "GENERICO",
    "TAMANHO",
    "COR",
    "SITUACAO",
    "OBS",
    "MOVEST",
    "pUSAFUNC",
    "COMPOSICAO",
    "QTD_APRESENTACAO",
    "CODLAB",
    "pVALOR_APROX_FED",
    "pVALOR_APROX_EST",
    "pVALOR_APROX_MUL",
    "HASH_TRIPA",
    "HASH_INCREMENTO",
    "ARREDONDA_METRO",
    "QTD_CAIXA",
};

// Shared by the terminals' price feeds and the app's, which leaves out VLR_MINIMO; a column added
// here reaches both.
constexpr std::string_view kSalePrice[] = {
    "ID",          "ID_PRODUTO", "ID_FILIAL", "TABELA",   "MARGEM",      "VLRVENDA", "VLR_MINIMO",
    "VLRCOMISSAO", "PVANTERIOR", "DESCOMAX",  "TEMDESCO", "DTALTERACAO", "DTVAL"};

// DTHR_ALTERACAO is not among the columns sent, although the feeds filter on it.
constexpr std::string_view kTicketPromotion[] = {
    "ID",        "CODIGO",   "TITULO",   "DESCRICAO",
    "TIPO",      "DATA_INI", "DATA_FIM", "LIMITE_POR_TICKET",
    "PRECO",     "DESCONTO", "PAGA",     "DESCRICAO_PRODUTO",
    "COD_BARRA", "QTD_ITENS"};

// Products with their price of table "001" in the feed's branch: a product without one is
// not sent.
const std::string kPricedFrom =
    " FROM produto P JOIN kvtppv V ON V.ID_PRODUTO = P.CODI AND V.TABELA = '001'";

// `extra` goes between the last column and FROM, so it must be empty or start with a comma. Since
// the price join is limited to one table but not to one branch, a feed without a branch parameter
// would get a product once for every branch that prices it. The changed and flagged columns are
// qualified because the source joins.
Source priced_product(std::string_view extra) {
    return {.select = "SELECT " + listed("P.", kProduct) + ", P.ID_CATEGORIA, V.VLRVENDA" +
                      std::string(extra) + kPricedFrom,
            .branch = "V.ID_FILIAL",
            .key = "P.CODI",
            .dates = "P.DTALTERACAO",
            .changed = "P.DTHR_ALTERACAO",
            .flagged = "P.ATUALIZADO"};
}

// Sends one column more than the source below it. GetImpProdutoTodos uses the shorter one, so its
// rows have a different shape from those of the other priced product feeds.
const Source kPricedProduct = priced_product(", P.COD_PROMOCAO_SCANNT");
const Source kPricedProductNoPromotion = priced_product("");

// Only active products marked for the app, without price or stock; kAppProductPriced adds those to
// the same choice of rows.
const Source kAppProduct = {.select = "SELECT " + listed("", kProduct) + " FROM produto",
                            .where = "ENVIA_FV = 'S' AND SITUACAO = 'A'"};

// The app's prices come from branch 1 and its stock from branch 3, location 1, as the app
// has always read them.
const Source kAppProductPriced = {
    .select =
        "SELECT " + listed("P.", kProduct, {"CSOSN"}) +
        ", COALESCE((SELECT V.VLRVENDA FROM kvtppv V WHERE V.ID_PRODUTO = P.CODI"
        " AND V.ID_FILIAL = 1 AND V.TABELA = '001' ORDER BY V.ID LIMIT 1), 0) AS VALOR_VENDA01"
        ", COALESCE((SELECT V.VLRVENDA FROM kvtppv V WHERE V.ID_PRODUTO = P.CODI"
        " AND V.ID_FILIAL = 1 AND V.TABELA = '002' ORDER BY V.ID LIMIT 1), 0) AS VALOR_VENDA02"
        ", COALESCE((SELECT E.QNTPRD FROM estoque E WHERE E.ID_PRODUTO = P.CODI"
        " AND E.ID_CODFIL = 3 AND E.ID_CODLOC = 1 LIMIT 1), 0) AS ESTOQUE"
        " FROM produto P",
    .where = "P.ENVIA_FV = 'S' AND P.SITUACAO = 'A'"};

// The default changed and flagged columns are unqualified, and both estoque and produto have them.
// Feeds that choose rows by change or by flag therefore read kStock, which has no join.
const Source kStockWithProduct = {
    .select =
        "SELECT E.ID_PRODUTO, E.ID_CODFIL, E.ID_CODLOC, E.QNTPRD, E.RESERVA, P.CONTRO, "
        "E.ULTENT, E.ULTSAI, E.ULTAJU FROM estoque E JOIN produto P ON E.ID_PRODUTO = P.CODI",
    .branch = "E.ID_CODFIL",
    .key = "E.ID_PRODUTO",
    .dates = "E.DATA_ESTOQUE"};

// Names no key or date column, so a feed that selects by product or date range would be refused at
// registration.
const Source kStock = {
    .select = "SELECT ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, RESERVA FROM estoque",
    .branch = "ID_CODFIL"};

// A lot comes once for every stock row of its product and branch (one per location).
const Source kLotWithStock = {
    .select =
        "SELECT C.CODFIL, C.CODPRD, C.CODLOC, C.LOTEME, C.SALDOP, C.MESVEN, C.ANOVEN, "
        "C.VALIDADE FROM controlados C "
        "JOIN estoque E ON E.ID_CODFIL = C.CODFIL AND E.ID_PRODUTO = C.CODPRD",
    .branch = "C.CODFIL",
    .key = "C.CODPRD",
    .dates = "E.DATA_ESTOQUE"};

// Reads the lots without joining the stock, so each comes once and the unqualified change columns
// are unambiguous. It serves the changed-since and flagged lot feeds.
const Source kLot = {.select =
                         "SELECT CODFIL, CODPRD, CODLOC, LOTEME, SALDOP, MESVEN, ANOVEN, "
                         "VALIDADE FROM controlados",
                     .branch = "CODFIL"};

// The branch filter applies only to feeds that take idFilial: GetImpPPC_FV reads this source
// without it and gets the costs of every branch.
const Source kCostPrice = {.select =
                               "SELECT ID, ID_PRODUTO, ID_FILIAL, VLRCUSTO, VLRCOMPRA, "
                               "VLRCUSTOMED, DTALTERACAO FROM kvtppc",
                           .branch = "ID_FILIAL",
                           .key = "ID_PRODUTO",
                           .dates = "DTALTERACAO"};

// Rows of every price table are sent, told apart by TABELA, unlike the product feeds, which read
// table "001" alone.
const Source kSalePriceSource = {.select = "SELECT " + listed("", kSalePrice) + " FROM kvtppv",
                                 .branch = "ID_FILIAL",
                                 .key = "ID_PRODUTO",
                                 .dates = "DTALTERACAO"};

// Without a branch column this source can only serve feeds that send the prices of all branches;
// ID_FILIAL in each row tells them apart.
const Source kAppSalePrice = {.select = "SELECT " + listed("", kSalePrice, {"VLR_MINIMO"}) +
                                        " FROM kvtppv"};

// SELECT * sends whatever columns the table has, so a change to the table changes what the
// customer feeds return.
const Source kCustomer = {.select = "SELECT * FROM cliente",
                          .where = "CLIENTE = 'S'",
                          .key = "CODICLI",
                          .dates = "DATA_ALTER"};

// Chosen by ENVIA_FV alone; the CLIENTE condition of kCustomer does not apply here.
const Source kAppCustomer = {.select = "SELECT * FROM cliente", .where = "ENVIA_FV = 'S'"};

// Keyed by the customer, so one idCliente can bring back several agreements. DATA_ALTER selects
// the rows of a date range but is not sent.
const Source kAgreement = {.select =
                               "SELECT CODCONV, CODCLI, CONVENIADO, ATIVO, CPF, SETOR, "
                               "cLIMITE, CODCARTAO, convRG_OE FROM convenios",
                           .key = "CODCLI",
                           .dates = "DATA_ALTER"};

// A customer key reads that customer's rows in every branch, since no branch column is named;
// ID_FILIAL is sent with each row.
const Source kDiscount = {.select =
                              "SELECT ID, ID_CLIENTE, ID_CLASSE, VLRCOMIS, DATA_ALTER, "
                              "ID_FILIAL, ID_TIPO FROM comissao_classe",
                          .key = "ID_CLIENTE",
                          .dates = "DATA_ALTER"};

const Source kCard = {.select = "SELECT * FROM cartao"};
const Source kTerm = {.select = "SELECT * FROM prazo"};
const Source kGroup = {.select = "SELECT CODI, DESCRICAO, MASCFEM FROM grupo"};
const Source kSubgroup = {.select =
                              "SELECT CODGRUPO, CODSUBGP, DESCRICA, MARKUP, MASCFEM FROM subgrupo"};

// GetImpGrupoPar passes the branch as idGrupo and GetImpGrupoParAut as idFilial, yet both filter
// GPAID_FILIAL. GPAID_GRUPO is only sent.
const Source kGroupParameters = {
    .select =
        "SELECT GPAID, GPAID_GRUPO, GPAID_FILIAL, GPAEST_NEGATIVO, GPACOMISSAO, "
        "GPADESCONTO, GPAMARGEM, GPAQTD_CAIXA_GTS FROM kvtgpa",
    .branch = "GPAID_FILIAL"};

const Source kUnit = {
    .select = "SELECT ID, CODIPROD, SEQPRODI, UNIDADE, QUANTUNI, VLRUNITA FROM unidade",
    .key = "ID_PRODUTO"};

// Does not send the branch, so rows of different branches look alike apart from their ID.
// kPromotionOfBranches adds ID_FILIAL for the feed that reads them all.
const Source kPromotion = {
    .select =
        "SELECT ID, ID_PRODUTO, DATA_INICIO, DATA_FIM, QUANTIDADE_EM_PROMOCAO, "
        "QUANTIDADE_MAXIMA_CLIENTE, VALOR, PRD_COMBO FROM produto_promocao",
    .key = "ID_PRODUTO"};

const Source kPromotionOfBranches = {
    .select =
        "SELECT ID, ID_FILIAL, ID_PRODUTO, DATA_INICIO, DATA_FIM, QUANTIDADE_EM_PROMOCAO, "
        "QUANTIDADE_MAXIMA_CLIENTE, VALOR, PRD_COMBO FROM produto_promocao"};

// The range of the plain ticket-promotion feed applies to the rows' change date.
const Source kTicketPromotionSource = {
    .select = "SELECT " + listed("", kTicketPromotion) + " FROM promocao_scanntech",
    .dates = "DTHR_ALTERACAO"};

// No date column is named although GetImpPrescritor takes a range; registration accepts this
// because Rows::Every does not use dates.
const Source kPrescriber = {.select =
                                "SELECT CODIGO, NOMEPR, CONSEL, CONSUF, NREGISTRO, "
                                "RMS_REGISTRO, DTEMISSAO, DATA_ALTER FROM prescritor"};

// Not limited to a branch: a changed-since read returns the changed receivables of all branches,
// with CODEMP in each row.
const Source kReceivable = {
    .select =
        "SELECT CONTROLE, CHAVE, COD_VENDA, CODCLI, CC, CCNOME, DATALANC, NUMDOC, SEQDOC, "
        "CODTIPO, TIPODOC, DTVENC, DTBASE, VRPREV, DTPGTO, VRPAGO, TIPOBAIXA, SALDO, "
        "VENDEDOR, CODEMP, ORIG, CODNEGOC, CANCEL, NUMNOT, DTNEGOC, rCODCVN, rDISPFIN "
        "FROM receber"};

// Terminals log users in offline, so the user feeds send the passwords opened.
const Source kUser = {.select = "SELECT * FROM usu", .secrets = {"SENHA", "SENHA_MB"}};
// Columns listed as secrets are stored sealed and sent opened, so a sealed column that SELECT *
// brings in but this list omits would go out as stored.
const Source kSeller = {.select = "SELECT * FROM vendedor", .secrets = {"SENHA"}};

// The names must match those feed.cpp looks for, since its checks and its bindings find parameters
// by name.
const Param kSinceParam = {"DataHoraSinc", ParamType::DateTime};
const Param kFromParam = {"DataInicial", ParamType::DateTime};
const Param kToParam = {"DataFinal", ParamType::DateTime};
const Param kBranchParam = {"idFilial", ParamType::Integer};
const Param kProductParam = {"idProduto", ParamType::Integer};
const Param kCustomerParam = {"idCliente", ParamType::Integer};

const std::vector<Param> kChanged = {kSinceParam};
const std::vector<Param> kRange = {kFromParam, kToParam};
// Needed by the KeyOrDates feeds: the customer when idCliente is above 0, otherwise the range.
// Both dates belong in the signature even when the key makes them unused.
const std::vector<Param> kCustomerRange = {kCustomerParam, kFromParam, kToParam};
const std::vector<Param> kBranch = {kBranchParam};
const std::vector<Param> kBranchChanged = {kBranchParam, kSinceParam};
// Covers all that KeyDatesOrAll can ask for, plus the branch, which applies in each of its three
// cases. Even idProduto below 0 reads every row of one branch only.
const std::vector<Param> kBranchProductRange = {kBranchParam, kProductParam, kFromParam, kToParam};
const std::vector<Param> kOneProduct = {kProductParam};

using R = Rows;

const std::vector<Feed> kFeeds = {
    {"GetImpCartao", &kCard, R::Every},
    {"GetImpCartaoAut", &kCard, R::ChangedSince, kChanged},
    {"GetImpCartaoTodos", &kCard, R::Flagged},

    {"GetImpCliente", &kCustomer, R::KeyOrDates, kCustomerRange},
    {"GetImpClienteAut", &kCustomer, R::ChangedSince, kChanged},
    {"GetImpClienteFV", &kAppCustomer, R::Every},
    {"GetImpClienteTodos", &kCustomer, R::Flagged},

    {"GetImpConvenio", &kAgreement, R::KeyOrDates, kCustomerRange},
    {"GetImpConvenioAut", &kAgreement, R::ChangedSince, kChanged},
    {"GetImpConvenioTodos", &kAgreement, R::Flagged},

    {"GetImpDesconto", &kDiscount, R::KeyOrDates, kCustomerRange},
    {"GetImpDescontoAut", &kDiscount, R::ChangedSince, kChanged},
    {"GetImpDescontoTodos", &kDiscount, R::Flagged},

    {"GetImpEstoque", &kStockWithProduct, R::KeyDatesOrAll, kBranchProductRange},
    {"GetImpEstoqueAut", &kStock, R::ChangedSince, kBranchChanged},
    {"GetImpEstoqueGeral", &kStockWithProduct, R::Every, kBranch},
    {"GetImpEstoqueTodos", &kStock, R::Flagged, kBranch},

    {"GetImpEstoqueCont", &kLotWithStock, R::KeyDatesOrAll, kBranchProductRange},
    {"GetImpEstoqueContAut", &kLot, R::ChangedSince, kBranchChanged},
    {"GetImpEstoqueContGeral", &kLotWithStock, R::Every, kBranch},
    {"GetImpEstoqueContTodos", &kLot, R::Flagged, kBranch},

    {"GetImpGrupo", &kGroup, R::Every},
    {"GetImpGrupoAut", &kGroup, R::ChangedSince, kChanged},
    {"GetImpGrupoTodos", &kGroup, R::Flagged},
    // The branch comes under the name idGrupo.
    {"GetImpGrupoPar", &kGroupParameters, R::Every, {{"idGrupo", ParamType::Integer}}},
    {"GetImpGrupoParAut", &kGroupParameters, R::ChangedSince, kBranchChanged},

    {"GetImpPPC", &kCostPrice, R::KeyDatesOrAll, kBranchProductRange},
    {"GetImpPPCAut", &kCostPrice, R::ChangedSince, kBranchChanged},
    {"GetImpPPCGeral", &kCostPrice, R::Every, kBranch},
    {"GetImpPPCTodos", &kCostPrice, R::Flagged, kBranch},
    {"GetImpPPC_FV", &kCostPrice, R::Every},

    {"GetImpPPV", &kSalePriceSource, R::KeyDatesOrAll, kBranchProductRange},
    {"GetImpPPVAut", &kSalePriceSource, R::ChangedSince, kBranchChanged},
    {"GetImpPPVGeral", &kSalePriceSource, R::Every, kBranch},
    {"GetImpPPVTodos", &kSalePriceSource, R::Flagged, kBranch},
    {"GetImpPPV_FV", &kAppSalePrice, R::Every},

    {"GetImpPrazoFV", &kTerm, R::Every},

    {"GetImpProduto", &kPricedProduct, R::KeyDatesOrAll, kBranchProductRange},
    {"GetImpProdutoAut", &kPricedProduct, R::ChangedSince, kBranchChanged},
    {"GetImpProdutoGeral", &kPricedProduct, R::Every, kBranch, "P.ID"},
    {"GetImpProdutoTodos", &kPricedProductNoPromotion, R::Flagged, kBranch},
    {"GetImpProdutoFV", &kAppProduct, R::Every},
    {"GetImpPrdFV", &kAppProductPriced, R::Every},
    {"GetImpProdutoUnidade", &kUnit, R::KeyOrAll, kOneProduct},
    {"GetImpProdutoPromocao", &kPromotion, R::KeyOrAll, kOneProduct},
    {"GetImpProdutoPromocaoGeral", &kPromotionOfBranches, R::Every},
    {"GetImpProdutoPromocaoSCANNT", &kTicketPromotionSource, R::Dates, kRange},
    {"GetImpProdutoPromocaoSCANNTAut", &kTicketPromotionSource, R::ChangedSince, kChanged},
    {"GetImpProdutoPromocaoSCANNTGeral", &kTicketPromotionSource, R::Every},

    // The dates of the plain prescriber, user and seller feeds are taken and not used.
    {"GetImpPrescritor", &kPrescriber, R::Every, kRange},
    {"GetImpPrescritorAut", &kPrescriber, R::ChangedSince, kChanged},
    {"GetImpPrescritorTodos", &kPrescriber, R::Flagged},

    // Sincronizado is taken and not used.
    {"GetImpReceberAut",
     &kReceivable,
     R::ChangedSince,
     {{"Sincronizado", ParamType::String}, kSinceParam}},

    {"GetImpSubGrupo", &kSubgroup, R::Every, {}, "CODGRUPO, CODSUBGP"},
    {"GetImpSubGrupoAut", &kSubgroup, R::ChangedSince, kChanged, "CODGRUPO, CODSUBGP"},

    {"GetImpUsuario", &kUser, R::Every, kRange},
    {"GetImpUsuarioAut", &kUser, R::ChangedSince, kChanged},
    {"GetImpUsuarioFV", &kUser, R::Every},
    {"GetImpUsuarioTodos", &kUser, R::Flagged},

    {"GetImpVendedor", &kSeller, R::Every, kRange},
    {"GetImpVendedorAut", &kSeller, R::ChangedSince, kChanged},
    {"GetImpVendedorTodos", &kSeller, R::Flagged},
};

}  // namespace

void register_feeds(module::Module& m) {
    register_feeds(m, kFeeds);
    // Published with its parameters but never given a query: it answers no list.
    m.method("GetImpReceber", MethodKind::Read,
             {{"Sincronizado", ParamType::String}, kFromParam, kToParam}, ResultType::DataSets,
             [](Call&) -> Result { return NullResult{}; });
}

}  // namespace quorvi::methods::sync
