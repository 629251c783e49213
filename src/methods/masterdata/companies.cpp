/*
 * Serves the records of the business and its fiscal set-up: branches, the company, accountants,
 * tax rates, note numbering, operation codes, municipalities and note types. register_companies
 * hands one Module to five helpers, which attach query builders for the reads and table
 * descriptions for the batch writes. A query lambda turns the arguments of a client's call into
 * SQL with named parameters. Branches need extra care: both of their reads and their write name
 * the same list of password columns, so that what is sealed on the way in is opened on the way
 * out.
 */
#include "methods/masterdata/companies.h"

#include "module/db/batch.h"

namespace quorvi::methods::masterdata {
namespace {

using namespace module::notation;

// The branch columns that hold passwords: stored sealed, returned opened.
const std::vector<std::string> kBranchSecrets = {"SENHACE", "SENHAAN", "SENHAAR", "NFESSENH",
                                                 "POPULAR_SENHA_LOJA"};

// Every column of a branch, by the roles they play; dates are bound as date-times.
// clang-format off
const Bindings kBranchColumns = {
    // Identity and address
    {"CODFIL", Int}, {"CODPAIZ", Int}, {"CODMUNI", Int}, {"NMEFIL", Text}, {"NMEFANT", Text},
    {"NOMEEMP", Text}, {"CNPJFIL", Text}, {"INSCEST", Text}, {"INSCMUN", Text}, {"CNAE", Text},
    {"SUFRAMA", Text}, {"ENDERFI", Text}, {"NUMCASA", Text}, {"COMPLEMENTO", Text},
    {"BAIRROF", Text}, {"CEPFILI", Text}, {"CIDADEF", Text}, {"UFFILIA", Text}, {"FONE01F", Text},
    {"FONE02F", Text}, {"EMAILFI", Text}, {"RESPONS", Text}, {"IMAGEM", Text}, {"LOGOMA", Text},
    {"LOGO_MARCA", Text}, {"ATIVO", Text}, {"DATACAD", DateTime},
    // Tax regime
    {"TPOEMPRESA", Int}, {"RAMO_DE_ATIVEIDADE", Int}, {"CRTEMIT", Text}, {"REGIMEINC", Text},
    {"SUBSTITUTO", Text}, {"VALOR_PIS", Float}, {"VALOR_COF", Float}, {"ALIQUOTA_PIS", Float},
    {"ALIQUOTA_COFINS", Float}, {"cnfVALOR_PIS", Float}, {"cnfVALOR_COF", Float},
    // Fiscal printer and application identification
    {"IDENTIFICA", Int}, {"SERIALF", Text}, {"NMIMPRE", Text}, {"PORTACO", Text},
    {"NUMSERI", Text}, {"NMEAPLI", Text}, {"NUMVERS", Text}, {"CODAUTE", Text},
    // Responsible pharmacist
    {"RESPNME", Text}, {"RESPCPF", Text}, {"RESPEMA", Text}, {"RESPCRF", Text}, {"RESPUFE", Text},
    {"NMEFARM", Text}, {"CRFFARM", Text}, {"UFFARMA", Text}, {"CPFFARM", Text}, {"EMAILFA", Text},
    {"SENHAAN", Text}, {"SENHAAR", Text}, {"CAMINHO_SNGPC", Text}, {"RESPDTR", DateTime},
    {"RESPDTI", DateTime}, {"DTAEMIC", DateTime}, {"DTTRANS", DateTime},
    // Electronic invoice
    {"TIPAMB", Int}, {"TIPDNF", Int}, {"FRMEMI", Int}, {"FORTRA", Int}, {"CODTRANS", Int},
    {"CERTIFI", Text}, {"SENHACE", Text}, {"CERTCAM", Text}, {"NFESHOST", Text},
    {"NFESPORT", Text}, {"NFESUSUA", Text}, {"NFESSENH", Text}, {"NFEASSUN", Text},
    {"NFECONTU", Text}, {"SALVAR", Text}, {"CANCEL", Text}, {"DPECH", Text}, {"INUTIL", Text},
    {"NFE", Text}, {"PDF", Text}, {"ESQUEMA", Text}, {"REPORT", Text}, {"flDIRENV", Text},
    {"flDIRREC", Text}, {"flDIRDADOSENV", Text}, {"flDIRDADOSREC", Text}, {"flATUALIZA", Text},
    // Bank slips
    {"BOLCMR", Int}, {"BOLESP", Int}, {"BOLCMP", Int}, {"BOLDDS", Int}, {"BOLNNM", Int},
    {"QTDDIA", Int}, {"DIASPROT", Int}, {"BOLBCO", Text}, {"BOLAGE", Text}, {"BOLAGD", Text},
    {"BOLCNT", Text}, {"BOLCTD", Text}, {"BOLCDD", Text}, {"BOLCVN", Text}, {"BOLCTR", Text},
    {"BOLCDC", Text}, {"BOLNNP", Text}, {"BOLCCT", Text}, {"BOLDIR", Text}, {"BOLIS1", Text},
    {"BOLIS2", Text}, {"BOLIS3", Text}, {"LOCPAG", Text}, {"CNAB", Text}, {"LAYOUT", Text},
    {"DIRLOGBCO", Text}, {"BOLTXB", Float}, {"BOLJRM", Float}, {"BOLMLT", Float}, {"BOLDSC", Float},
    // Price-composition settings
    {"PAR_CALC_PRECO", Int}, {"SELECAO_MARGEM", Int}, {"USA_SUBGRUPO", Text}, {"flADM", Float},
    {"flAGUAENE", Float}, {"flSRVTERC", Float}, {"flCOMISSOES", Float}, {"flTRANSP", Float},
    {"flSIMPLES", Float}, {"flDISP", Float}, {"flMARGEM", Float},
    // Card transaction centre
    {"TRNCENTRE_TIMEOUT", Int}, {"TRNCENTRE_CAMINHO_BACKUP", Text},
    {"TRNCENTRE_CAMINHO_ENVIO", Text}, {"TRNCENTRE_CAMINHO_RESPOSTA", Text},
    {"TRNCENTRE_CAMINHO_EXE", Text}, {"TRNCENTRE_GERALOG", Text}, {"TRNCENTRE_TIPOPAGTO", Text},
    // Agreement and benefit programmes
    {"POPULAR_AMBIENTE", Int}, {"ePharma_Tempo", Int}, {"ARQUIV_EXP_MG", Text},
    {"ARQUIV_IMP_MG", Text}, {"ARQUIV_EXP_VIDA", Text}, {"ARQUIV_IMP_VIDA", Text},
    {"POPULAR_LOGIN_LOJA", Text}, {"POPULAR_SENHA_LOJA", Text}, {"POPULAR_PathDNA", Text},
    {"POPULAR_PathGbas", Text}, {"POPULAR_DNA_ESTACAO", Text}, {"ePharma_Envio", Text},
    {"ePharma_Recebe", Text}, {"ePharma_Terminal", Text}, {"ePharma_Executavel", Text},
    // Stock period
    {"HASH_ESTOQUE", Text}, {"DATA_MOVIMENTO", DateTime}, {"DATA_ESTOQUE", DateTime},
    {"HORA_ESTOQUE", DateTime}, {"DT_ATUAL_ESTOQUE", DateTime},
    // Other
    {"CMP01T", Int}, {"CMP02T", Int}, {"CMP03T", Int}, {"CMP04T", Int}, {"CMP05T", Int},
    {"CMP06T", Int}, {"CMP07T", Int}, {"CMP08T", Int}, {"REM_CONTADOR", Int}, {"CaminhoRar", Text},
    {"CONEXAO", Text}, {"Porta_CONEXAO", Text}, {"USO_CONTROLE", Text}
};
// clang-format on

void register_branch(module::Module& m) {
    // An idEmpresa of 0 or less lists all branches with a positive code; 3 narrows the same
    // statement to CODFIL > 0 AND CODFIL = 3.
    m.query("GetAbreFilial", {{"idEmpresa", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                // SELECT * brings every password column along, so the secrets list has to
                // accompany this query; without it clients would receive the sealed values. A
                // column added to the table reaches clients without a change here.
                q.sql("SELECT * FROM filial WHERE CODFIL > 0").secrets(kBranchSecrets);
                if (a.integer("idEmpresa") > 0)
                    q.sql("AND CODFIL = :idEmpresa", "idEmpresa", a.integer("idEmpresa"));
            });

    // A shorter view of one branch. Unlike GetAbreFilial it has no "all" case: idEmpresa 0 looks
    // for a branch numbered 0.
    m.query(
        "GetAbreEmpresa", {{"idEmpresa", ParamType::Integer}},
        [](QueryBuilder& q, const Arguments& a) {
            // SENHAAN is the one password column selected here, yet the full list is passed.
            // Sharing the list means another password column can be added to this SELECT without a
            // second list to maintain.
            q.sql("SELECT CODFIL, CNPJFIL, NMEFIL, NMEFANT, UFFILIA, CRTEMIT, flADM, flAGUAENE,")
                .sql("flSRVTERC, flCOMISSOES, flTRANSP, flSIMPLES, flDISP, flMARGEM,")
                .sql("USA_SUBGRUPO, LOCPAG, CNAB, LAYOUT, DIRLOGBCO, DIASPROT, REGIMEINC,")
                .sql("CPFFARM, SENHAAN, EMAILFA, ARQUIV_EXP_MG, ARQUIV_IMP_MG,")
                .sql("RAMO_DE_ATIVEIDADE, CaminhoRar, CAMINHO_SNGPC FROM filial")
                .sql("WHERE CODFIL = :idEmpresa", "idEmpresa", a.integer("idEmpresa"))
                .secrets(kBranchSecrets);
        });

    // The password columns are bound as text like their neighbours in kBranchColumns; naming them
    // in .secrets is what gets them sealed. A new password column therefore belongs in both
    // constants: in the first to be written at all, in the second to be sealed by this batch and
    // opened by the two reads above.
    m.batch("GetInsDelFilial", {.table = "filial",
                                .key = {"CODFIL"},
                                .columns = kBranchColumns,
                                .secrets = kBranchSecrets});
}

void register_company_queries(module::Module& m) {
    // Takes no arguments and has no WHERE, so it returns every row of empresa, in no guaranteed
    // order. A client that expects a single company relies on the table holding one row.
    m.query("GetEmpresa", {}, [](QueryBuilder& q, const Arguments&) {
        q.sql("SELECT CONTROLE, RAZAO, CNPJ, FANTASIA, INSCEST, ENDEREO, BAIRRO, CEP, CIDADE,")
            .sql("ESTADO, CONTATO, FONE, FAX, DATA, OUTRO, DTCADASTRO FROM empresa");
    });

    m.query("GetAbreContador", {{"idCont", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                // CODIGO > 0 does two jobs: it hides codes of 0 or less and gives the optional
                // filter a WHERE to extend with AND.
                q.sql("SELECT * FROM contabilista WHERE CODIGO > 0");
                if (a.integer("idCont") > 0)
                    q.sql("AND CODIGO = :idCont", "idCont", a.integer("idCont"));
            });
}

// In these reads an integer filter of 0 or less, or an empty text where the code tests for it,
// means "do not filter". Conditions such as CODALI > 0 stay in place so that whatever follows can
// start with AND, in any combination. The filters that are added without such a test are
// mandatory, as the regime in GetBuscaCST is.
void register_tax_queries(module::Module& m) {
    // Shared by the two rate searches so that clients call both with the same names and types; a
    // change here alters both signatures.
    const std::vector<module::Param> rate_params = {{"CodAli", ParamType::Integer},
                                                    {"IdFilial", ParamType::Integer}};
    m.query("getAliquota", rate_params, [](QueryBuilder& q, const Arguments& a) {
        q.sql("SELECT * FROM aliquota WHERE CODALI > 0");
        // Both filters are independent. Rates are keyed by branch and code together, so CodAli 5
        // with IdFilial 0 can return one row for each branch that has a rate 5, while CodAli 5
        // with IdFilial 2 aims at a single one.
        if (a.integer("IdFilial") > 0)
            q.sql("AND CODFIL = :IdFilial", "IdFilial", a.integer("IdFilial"));
        if (a.integer("CodAli") > 0) q.sql("AND CODALI = :CodAli", "CodAli", a.integer("CodAli"));
        q.sql("ORDER BY SIGLAE, TIPPED");
    });

    // CodAli is part of the signature clients call but selects nothing.
    m.query("GetBuscaAliquota", rate_params, [](QueryBuilder& q, const Arguments& a) {
        // The join adds the description of the product type. Being an inner join, it leaves out a
        // rate whose TIPPRD has no match in tipoprd, although getAliquota still returns it.
        q.sql("SELECT A.CODFIL, A.CODALI, A.SIGLAE, A.TIPPED, A.TIPCLI, A.CODFIS, A.TIPPRD,")
            .sql("T.DSCTPP, A.ALQICM, A.SITTRB, A.ALICMS, A.ALQIPI, A.ALQISS, A.FATRED,")
            .sql("A.ALIQUOTA_INT_DEST, A.ALIQUOTA_FCP, A.ALIQUOTA_PART, A.ALIQUOTA_INT")
            .sql("FROM aliquota A JOIN tipoprd T ON A.TIPPRD = T.CODTPP");
        // The statement has no fixed condition, so this filter opens the WHERE itself. A further
        // filter placed after it could not simply start with AND, because with IdFilial 0 there
        // would be no WHERE to extend.
        if (a.integer("IdFilial") > 0)
            q.sql("WHERE A.CODFIL = :IdFilial", "IdFilial", a.integer("IdFilial"));
        q.sql("ORDER BY A.SIGLAE, A.TIPPED");
    });

    m.query("GetClassificacao", {{"CodClas", ParamType::Integer}, {"IdFilial", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                // The columns are listed one by one, so a column added to classificacao stays
                // invisible to clients until it is named here, and in GetInsDelClassificacao if
                // they are to write it.
                q.sql("SELECT CODCLA, CODFIL, TIPNOT, TIPNTN, TIPPRD, TIPCLI, CFOEST, CFOOUT")
                    .sql("FROM classificacao WHERE CODCLA > 0");
                // CodClas alone may match the same code in several branches, as the key of this
                // table is the code plus the branch; sorting by CODFIL first keeps the rows of
                // each branch together.
                if (a.integer("CodClas") > 0)
                    q.sql("AND CODCLA = :CodClas", "CodClas", a.integer("CodClas"));
                if (a.integer("IdFilial") > 0)
                    q.sql("AND CODFIL = :IdFilial", "IdFilial", a.integer("IdFilial"));
                q.sql("ORDER BY CODFIL, CODCLA");
            });

    m.query("GetSimples", {{"IdFilial", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                // MESSIM and ANOSIM come back as plain data: no argument selects a period, so the
                // client has to compare them with the month it is working on.
                q.sql("SELECT CODFIL, MESSIM, ANOSIM, ALIQSP, TIPPED, OBSER1, OBSER2 FROM simples")
                    .sql("WHERE CODFIL > 0");
                if (a.integer("IdFilial") > 0)
                    q.sql("AND CODFIL = :IdFilial", "IdFilial", a.integer("IdFilial"));
                q.sql("ORDER BY CODFIL");
            });

    // CodNota is matched against CODNTF, the code of the control row, and not against NUMNTF. For
    // a row with CODNTF 1 and NUMNTF 5000, the client passes 1.
    m.query("GetControleNotaFiscal",
            {{"IdFilial", ParamType::Integer}, {"CodNota", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT CODNTF, CODFIL, SERNTF, NUMNTF, SELNTF, NSLNTF, DTULTE, CLIPAD,")
                    .sql("SSELON, NTAELE FROM notfisc WHERE CODNTF > 0");
                if (a.integer("IdFilial") > 0)
                    q.sql("AND CODFIL = :IdFilial", "IdFilial", a.integer("IdFilial"));
                if (a.integer("CodNota") > 0)
                    q.sql("AND CODNTF = :CodNota", "CodNota", a.integer("CodNota"));
                // Sorting stops at the branch, so several control rows of one branch come in no
                // guaranteed order among themselves.
                q.sql("ORDER BY CODFIL");
            });

    // The two filters work differently: Cfop has to equal the stored code once trimmed, while
    // Descricao is a LIKE search. Given together, both must hold.
    m.query("GetBuscaCfop", {{"Cfop", ParamType::String}, {"Descricao", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT ID, CFOP, DESCRICAO, APLICACAO, TIPO_MOV FROM cfop WHERE ID > 0");
                // ID > 0 above supplies the WHERE, so with both arguments empty the whole list
                // with positive IDs is returned, sorted by description.
                if (!a.text("Cfop").empty())
                    q.sql("AND CFOP = :Cfop", "Cfop", trimmed(a.text("Cfop")));
                if (!a.text("Descricao").empty())
                    q.sql("AND DESCRICAO LIKE :Descricao", "Descricao",
                          containing(a.text("Descricao")));
                q.sql("ORDER BY DESCRICAO");
            });

    m.query("GetBuscaCST", {{"sRegime", ParamType::String}, {"sTesto", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                // The regime is mandatory: an empty sRegime is still compared and finds just the
                // rows whose REGIME is empty, not those of all regimes.
                q.sql("SELECT CODSIT, DSCSIT, REGIME, TESTO, ICMS_ST FROM sittrib")
                    .sql("WHERE REGIME = :sRegime", "sRegime", trimmed(a.text("sRegime")));
                // sTesto is compared with ICMS_ST and not with the TESTO column that the query
                // also returns. It is an equality, so part of a value finds nothing.
                if (!a.text("sTesto").empty())
                    q.sql("AND ICMS_ST = :sTesto", "sTesto", trimmed(a.text("sTesto")));
                q.sql("ORDER BY CODSIT");
            });

    m.query("GetBuscaNatReceita", {{"sCst", ParamType::String}, {"sTesto", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                // Both conditions are present in every call. sCst is compared as it arrives,
                // without the trimming that the CST and CFOP searches apply, and a row with a null
                // DESCRICAO does not match even when sTesto is empty.
                q.sql("SELECT * FROM natreceita WHERE CST = :sCst", "sCst", a.text("sCst"))
                    .sql("AND DESCRICAO LIKE :sTesto", "sTesto", containing(a.text("sTesto")));
            });

    m.query("GetBuscaPIS", {}, [](QueryBuilder& q, const Arguments&) {
        // The CV = 'S' condition is fixed in the statement, so rows with another value or null in
        // CV cannot be reached through this method.
        q.sql("SELECT pcID, pcDESCRICAO, CV FROM piscofins WHERE CV = 'S' ORDER BY pcID");
    });

    // IdMunicipio is text although CODMUN is compared with a number below, so "not given" is the
    // empty string here and not 0. An IdMunicipio of "0" is a real filter and, combined with
    // CODMUN > 0, returns nothing.
    m.query(
        "GetBuscaMunicipio", {{"IdMunicipio", ParamType::String}, {"Descricao", ParamType::String}},
        [](QueryBuilder& q, const Arguments& a) {
            q.sql("SELECT CODMUN, SIGEST, NMEMUN, CODPAIS FROM municipio WHERE CODMUN > 0");
            if (!a.text("IdMunicipio").empty())
                q.sql("AND CODMUN = :IdMunicipio", "IdMunicipio", trimmed(a.text("IdMunicipio")));
            // This narrows the same list further. When a code and a name are both given, a
            // municipality that matches only one of them is not returned.
            if (!a.text("Descricao").empty())
                q.sql("AND NMEMUN LIKE :Descricao", "Descricao", containing(a.text("Descricao")));
            q.sql("ORDER BY NMEMUN");
        });
}

// These two searches read the same table but treat missing input differently: GetBuscaTipoNF
// applies both of its conditions in every call, while getTipoNotaFiscal adds a condition just for
// the arguments that hold text.
void register_document_types(module::Module& m) {
    // The searched column is the caller's: used only when it is a column of tipnf.
    m.queries("GetBuscaTipoNF",
              {{"sTipo", ParamType::String},
               {"sCampo", ParamType::String},
               {"sTesto", ParamType::String}},
              [](Call& c) {
                  const auto& a = c.args();
                  // The name ends up inside the SQL text, where a bound parameter cannot stand, so
                  // it has to pass the catalogue and be quoted first. Keep both steps ahead of the
                  // concatenation below.
                  const std::string column =
                      db::quote_identifier(c.catalogue().column(c.db(), "tipnf", a.text("sCampo")));
                  QueryBuilder q;
                  // With sCampo APELIDO the conditions read TIPOMOV = :sTipo AND APELIDO LIKE
                  // :sTesto, with the column quoted. An empty sTipo does not widen the search; it
                  // asks for rows whose TIPOMOV is empty. The order stays by Descricao whichever
                  // column is searched.
                  q.sql("SELECT * FROM tipnf WHERE TIPOMOV = :sTipo", "sTipo", a.text("sTipo"))
                      .sql("AND " + column + " LIKE :sTesto", "sTesto",
                           containing(trimmed(a.text("sTesto"))))
                      .sql("ORDER BY Descricao");
                  return std::vector<Query>{q.take()};
              });

    // Registered through queries since resolving campos takes the catalogue and the database held
    // by the Call. The handler must return a vector, hence the list of one query at the end.
    m.queries("getTipoNotaFiscal",
              {{"id", ParamType::String},
               {"Desc", ParamType::String},
               {"TipoMov", ParamType::String},
               {"campos", ParamType::String}},
              [](Call& c) {
                  const auto& a = c.args();
                  QueryBuilder q;
                  // The key of tipnf is text, so the fixed condition is <> '' where the numeric
                  // tables use > 0. It drops empty and null codes and gives the filters below
                  // their WHERE.
                  q.sql("SELECT " + c.catalogue().column_list(c.db(), "tipnf", a.text("campos")))
                      .sql("FROM tipnf WHERE TIPNF <> ''");
                  // The code is searched with LIKE and not with equality, so one id may return
                  // several note types; a client that wants exactly one has to pick it from the
                  // result.
                  if (!a.text("id").empty())
                      q.sql("AND TIPNF LIKE :id", "id", containing(a.text("id")));
                  if (!a.text("Desc").empty())
                      q.sql("AND DESCRICAO LIKE :Desc", "Desc", containing(a.text("Desc")));
                  if (!a.text("TipoMov").empty())
                      q.sql("AND TIPOMOV LIKE :TipoMov", "TipoMov", containing(a.text("TipoMov")));
                  // The sort does not depend on campos: SQL can order by DESCRICAO even when the
                  // client did not ask for that column.
                  q.sql("ORDER BY DESCRICAO");
                  return std::vector<Query>{q.take()};
              });
}

// Every batch here lists its key among its columns as well, because clients supply the codes
// themselves. When a table gains a column, add it to .columns with its type, and to the matching
// search if that one names its columns.
void register_fiscal_writes(module::Module& m) {
    m.batch("GetInsDelEmitente", {.table = "emitente",
                                  .key = {"CODEMIT"},
                                  .columns = {{"CODEMIT", Int},
                                              {"CPFEMIT", Text},
                                              {"NOME", Text},
                                              {"ENDER", Text},
                                              {"CIDADE", Text},
                                              {"FONE", Text},
                                              {"NUMERO", Int},
                                              {"DATA_ALTER", Date}}});

    // The key pairs branch and code, so each branch keeps its own rates: code 1 of branch 1 and
    // code 1 of branch 2 are separate rows. With CODALI alone as key, a change meant for one
    // branch would reach the others.
    m.batch("GetInsDelAliquota", {.table = "aliquota",
                                  .key = {"CODFIL", "CODALI"},
                                  .columns = {{"CODFIL", Int},
                                              {"CODALI", Int},
                                              {"SIGLAE", Text},
                                              {"TIPPED", Text},
                                              {"TIPCLI", Text},
                                              {"CODFIS", Text},
                                              {"TIPPRD", Int},
                                              {"ALQICM", Float},
                                              {"SITTRB", Text},
                                              {"ALICMS", Float},
                                              {"ALQIPI", Float},
                                              {"ALQISS", Float},
                                              {"FATRED", Float},
                                              {"ALIQUOTA_INT_DEST", Float},
                                              {"ALIQUOTA_FCP", Float},
                                              {"ALIQUOTA_PART", Float},
                                              {"ALIQUOTA_INT", Float}}});

    // CFOEST and CFOOUT are bound as integers here, while the code that is the key of codfisc is
    // bound as text; a comparison between the two tables has to allow for that.
    m.batch("GetInsDelClassificacao", {.table = "classificacao",
                                       .key = {"CODCLA", "CODFIL"},
                                       .columns = {{"CODCLA", Int},
                                                   {"CODFIL", Int},
                                                   {"TIPNOT", Text},
                                                   {"TIPNTN", Text},
                                                   {"TIPPRD", Int},
                                                   {"TIPCLI", Text},
                                                   {"CFOEST", Int},
                                                   {"CFOOUT", Int}}});

    // The branch alone is the key. MESSIM and ANOSIM are ordinary columns, so for this batch two
    // periods of one branch are the same row, and a new month takes the place of the old one
    // instead of standing beside it.
    m.batch("GetInsDelSimples", {.table = "simples",
                                 .key = {"CODFIL"},
                                 .columns = {{"CODFIL", Int},
                                             {"MESSIM", Int},
                                             {"ANOSIM", Int},
                                             {"ALIQSP", Float},
                                             {"TIPPED", Text},
                                             {"OBSER1", Text},
                                             {"OBSER2", Text}}});

    // CODNTF is unique only within a branch, so both columns are needed to reach one numbering
    // row. DTULTE is bound as Date, unlike the dates of a branch, which are bound as DateTime.
    m.batch("GetInsDelControlaNotaFiscal", {.table = "notfisc",
                                            .key = {"CODFIL", "CODNTF"},
                                            .columns = {{"CODNTF", Int},
                                                        {"CODFIL", Int},
                                                        {"SERNTF", Text},
                                                        {"NUMNTF", Int},
                                                        {"SELNTF", Text},
                                                        {"NSLNTF", Int},
                                                        {"DTULTE", Date},
                                                        {"CLIPAD", Text},
                                                        {"SSELON", Text},
                                                        {"NTAELE", Text}}});

    // TXTCFO is bound as bytes and the other columns as text. Keep the two apart: the binding type
    // has to suit the column it is written to.
    m.batch("GetInsDelCodFisc", {.table = "codfisc",
                                 .key = {"CODCFO"},
                                 .columns = {{"CODCFO", Text},
                                             {"DESCFO", Text},
                                             {"INDEST", Text},
                                             {"DESABV", Text},
                                             {"DIFALQ", Text},
                                             {"TIPMOV", Text},
                                             {"TIPDED", Text},
                                             {"TIPREG", Text},
                                             {"TXTCFO", Bytes}}});

    // TIPNF is a text key. A type stored with an empty TIPNF would be hidden by getTipoNotaFiscal,
    // though GetBuscaTipoNF could still return it, because that search has no condition on the
    // code.
    m.batch("GetInsDelTipoNotaFiscal", {.table = "tipnf",
                                        .key = {"TIPNF"},
                                        .columns = {{"TIPNF", Text},
                                                    {"DESCRICAO", Text},
                                                    {"APELIDO", Text},
                                                    {"GRMOV", Text},
                                                    {"MOVEST", Text},
                                                    {"TIPOMOV", Text},
                                                    {"EMITPED", Text},
                                                    {"TPOPREC", Text},
                                                    {"COMIVEN", Text},
                                                    {"USAECF", Text},
                                                    {"EMITNF", Text},
                                                    {"TIPNTF", Text},
                                                    {"CFOP_INT", Int},
                                                    {"CFOP_EXT", Int},
                                                    {"FINALIDADE", Int},
                                                    {"CALCULA_IPI", Text},
                                                    {"CALCULA_PISCOFINS", Text}}});
}

}  // namespace

// Gathers the helpers behind the single function that other code can call, since they sit in an
// unnamed namespace. They pass nothing to one another beyond the module, so a new group of methods
// needs its own helper and a call here; without the call its methods are not registered.
void register_companies(module::Module& m) {
    register_branch(m);
    register_company_queries(m);
    register_tax_queries(m);
    register_document_types(m);
    register_fiscal_writes(m);
}

}  // namespace quorvi::methods::masterdata
