#include "companies.h"

#include "columns.h"
#include "db/batch.h"
#include "read_helpers.h"

namespace quorvi::methods::masterdata {
namespace {

using db::BindingType;
using module::Binding;
using module::Call;
using module::ParamType;
using module::Query;
using module::QueryBuilder;
using transport::Arguments;

// The branch columns that hold passwords: stored sealed, returned opened.
const std::vector<std::string> kBranchSecrets = {"SENHACE", "SENHAAN", "SENHAAR", "NFESSENH",
                                                 "POPULAR_SENHA_LOJA"};

// Every column of a branch, by the roles they play; dates are bound as date-times.
std::vector<Binding> branch_columns() {
    Columns c;
    // Identity and address
    c.add(BindingType::Integer, "CODFIL CODPAIZ CODMUNI")
        .add(BindingType::Text,
             "NMEFIL NMEFANT NOMEEMP CNPJFIL INSCEST INSCMUN CNAE SUFRAMA ENDERFI NUMCASA "
             "COMPLEMENTO BAIRROF CEPFILI CIDADEF UFFILIA FONE01F FONE02F EMAILFI RESPONS IMAGEM "
             "LOGOMA LOGO_MARCA ATIVO")
        .add(BindingType::DateTime, "DATACAD");
    // Tax regime
    c.add(BindingType::Integer, "TPOEMPRESA RAMO_DE_ATIVEIDADE")
        .add(BindingType::Text, "CRTEMIT REGIMEINC SUBSTITUTO")
        .add(BindingType::Float,
             "VALOR_PIS VALOR_COF ALIQUOTA_PIS ALIQUOTA_COFINS cnfVALOR_PIS cnfVALOR_COF");
    // Fiscal printer and application identification
    c.add(BindingType::Integer, "IDENTIFICA")
        .add(BindingType::Text, "SERIALF NMIMPRE PORTACO NUMSERI NMEAPLI NUMVERS CODAUTE");
    // Responsible pharmacist
    c.add(BindingType::Text,
          "RESPNME RESPCPF RESPEMA RESPCRF RESPUFE NMEFARM CRFFARM UFFARMA CPFFARM EMAILFA "
          "SENHAAN SENHAAR CAMINHO_SNGPC")
        .add(BindingType::DateTime, "RESPDTR RESPDTI DTAEMIC DTTRANS");
    // Electronic invoice
    c.add(BindingType::Integer, "TIPAMB TIPDNF FRMEMI FORTRA CODTRANS")
        .add(BindingType::Text,
             "CERTIFI SENHACE CERTCAM NFESHOST NFESPORT NFESUSUA NFESSENH NFEASSUN NFECONTU "
             "SALVAR CANCEL DPECH INUTIL NFE PDF ESQUEMA REPORT flDIRENV flDIRREC flDIRDADOSENV "
             "flDIRDADOSREC flATUALIZA");
    // Bank slips
    c.add(BindingType::Integer, "BOLCMR BOLESP BOLCMP BOLDDS BOLNNM QTDDIA DIASPROT")
        .add(BindingType::Text,
             "BOLBCO BOLAGE BOLAGD BOLCNT BOLCTD BOLCDD BOLCVN BOLCTR BOLCDC BOLNNP BOLCCT BOLDIR "
             "BOLIS1 BOLIS2 BOLIS3 LOCPAG CNAB LAYOUT DIRLOGBCO")
        .add(BindingType::Float, "BOLTXB BOLJRM BOLMLT BOLDSC");
    // Price-composition settings
    c.add(BindingType::Integer, "PAR_CALC_PRECO SELECAO_MARGEM")
        .add(BindingType::Text, "USA_SUBGRUPO")
        .add(BindingType::Float,
             "flADM flAGUAENE flSRVTERC flCOMISSOES flTRANSP flSIMPLES flDISP flMARGEM");
    // Card transaction centre
    c.add(BindingType::Integer, "TRNCENTRE_TIMEOUT")
        .add(BindingType::Text,
             "TRNCENTRE_CAMINHO_BACKUP TRNCENTRE_CAMINHO_ENVIO TRNCENTRE_CAMINHO_RESPOSTA "
             "TRNCENTRE_CAMINHO_EXE TRNCENTRE_GERALOG TRNCENTRE_TIPOPAGTO");
    // Agreement and benefit programmes
    c.add(BindingType::Integer, "POPULAR_AMBIENTE ePharma_Tempo")
        .add(BindingType::Text,
             "ARQUIV_EXP_MG ARQUIV_IMP_MG ARQUIV_EXP_VIDA ARQUIV_IMP_VIDA POPULAR_LOGIN_LOJA "
             "POPULAR_SENHA_LOJA POPULAR_PathDNA POPULAR_PathGbas POPULAR_DNA_ESTACAO "
             "ePharma_Envio ePharma_Recebe ePharma_Terminal ePharma_Executavel");
    // Stock period
    c.add(BindingType::Text, "HASH_ESTOQUE")
        .add(BindingType::DateTime, "DATA_MOVIMENTO DATA_ESTOQUE HORA_ESTOQUE DT_ATUAL_ESTOQUE");
    // Other
    c.add(BindingType::Integer,
          "CMP01T CMP02T CMP03T CMP04T CMP05T CMP06T CMP07T CMP08T REM_CONTADOR")
        .add(BindingType::Text, "CaminhoRar CONEXAO Porta_CONEXAO USO_CONTROLE");
    return c.take();
}

void register_branch(module::Module& m) {
    m.query("GetAbreFilial", {{"idEmpresa", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT * FROM filial WHERE CODFIL > 0").secrets(kBranchSecrets);
                if (a.integer("idEmpresa") > 0)
                    q.sql("AND CODFIL = :idEmpresa", "idEmpresa", a.integer("idEmpresa"));
            });

    m.query(
        "GetAbreEmpresa", {{"idEmpresa", ParamType::Integer}},
        [](QueryBuilder& q, const Arguments& a) {
            q.sql("SELECT CODFIL, CNPJFIL, NMEFIL, NMEFANT, UFFILIA, CRTEMIT, flADM, flAGUAENE,")
                .sql("flSRVTERC, flCOMISSOES, flTRANSP, flSIMPLES, flDISP, flMARGEM,")
                .sql("USA_SUBGRUPO, LOCPAG, CNAB, LAYOUT, DIRLOGBCO, DIASPROT, REGIMEINC,")
                .sql("CPFFARM, SENHAAN, EMAILFA, ARQUIV_EXP_MG, ARQUIV_IMP_MG,")
                .sql("RAMO_DE_ATIVEIDADE, CaminhoRar, CAMINHO_SNGPC FROM filial")
                .sql("WHERE CODFIL = :idEmpresa", "idEmpresa", a.integer("idEmpresa"))
                .secrets(kBranchSecrets);
        });

    m.batch("GetInsDelFilial", {.table = "filial",
                                .key = {"CODFIL"},
                                .columns = branch_columns(),
                                .secrets = kBranchSecrets});
}

void register_company_queries(module::Module& m) {
    m.query("GetEmpresa", {}, [](QueryBuilder& q, const Arguments&) {
        q.sql("SELECT CONTROLE, RAZAO, CNPJ, FANTASIA, INSCEST, ENDEREO, BAIRRO, CEP, CIDADE,")
            .sql("ESTADO, CONTATO, FONE, FAX, DATA, OUTRO, DTCADASTRO FROM empresa");
    });

    m.query("GetAbreContador", {{"idCont", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT * FROM contabilista WHERE CODIGO > 0");
                if (a.integer("idCont") > 0)
                    q.sql("AND CODIGO = :idCont", "idCont", a.integer("idCont"));
            });
}

void register_tax_queries(module::Module& m) {
    const std::vector<module::Param> rate_params = {{"CodAli", ParamType::Integer},
                                                    {"IdFilial", ParamType::Integer}};
    m.query("getAliquota", rate_params, [](QueryBuilder& q, const Arguments& a) {
        q.sql("SELECT * FROM aliquota WHERE CODALI > 0");
        if (a.integer("IdFilial") > 0)
            q.sql("AND CODFIL = :IdFilial", "IdFilial", a.integer("IdFilial"));
        if (a.integer("CodAli") > 0) q.sql("AND CODALI = :CodAli", "CodAli", a.integer("CodAli"));
        q.sql("ORDER BY SIGLAE, TIPPED");
    });

    // CodAli is part of the signature clients call but selects nothing.
    m.query("GetBuscaAliquota", rate_params, [](QueryBuilder& q, const Arguments& a) {
        q.sql("SELECT A.CODFIL, A.CODALI, A.SIGLAE, A.TIPPED, A.TIPCLI, A.CODFIS, A.TIPPRD,")
            .sql("T.DSCTPP, A.ALQICM, A.SITTRB, A.ALICMS, A.ALQIPI, A.ALQISS, A.FATRED,")
            .sql("A.ALIQUOTA_INT_DEST, A.ALIQUOTA_FCP, A.ALIQUOTA_PART, A.ALIQUOTA_INT")
            .sql("FROM aliquota A JOIN tipoprd T ON A.TIPPRD = T.CODTPP");
        if (a.integer("IdFilial") > 0)
            q.sql("WHERE A.CODFIL = :IdFilial", "IdFilial", a.integer("IdFilial"));
        q.sql("ORDER BY A.SIGLAE, A.TIPPED");
    });

    m.query("GetClassificacao", {{"CodClas", ParamType::Integer}, {"IdFilial", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT CODCLA, CODFIL, TIPNOT, TIPNTN, TIPPRD, TIPCLI, CFOEST, CFOOUT")
                    .sql("FROM classificacao WHERE CODCLA > 0");
                if (a.integer("CodClas") > 0)
                    q.sql("AND CODCLA = :CodClas", "CodClas", a.integer("CodClas"));
                if (a.integer("IdFilial") > 0)
                    q.sql("AND CODFIL = :IdFilial", "IdFilial", a.integer("IdFilial"));
                q.sql("ORDER BY CODFIL, CODCLA");
            });

    m.query("GetSimples", {{"IdFilial", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT CODFIL, MESSIM, ANOSIM, ALIQSP, TIPPED, OBSER1, OBSER2 FROM simples")
                    .sql("WHERE CODFIL > 0");
                if (a.integer("IdFilial") > 0)
                    q.sql("AND CODFIL = :IdFilial", "IdFilial", a.integer("IdFilial"));
                q.sql("ORDER BY CODFIL");
            });

    m.query("GetControleNotaFiscal",
            {{"IdFilial", ParamType::Integer}, {"CodNota", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT CODNTF, CODFIL, SERNTF, NUMNTF, SELNTF, NSLNTF, DTULTE, CLIPAD,")
                    .sql("SSELON, NTAELE FROM notfisc WHERE CODNTF > 0");
                if (a.integer("IdFilial") > 0)
                    q.sql("AND CODFIL = :IdFilial", "IdFilial", a.integer("IdFilial"));
                if (a.integer("CodNota") > 0)
                    q.sql("AND CODNTF = :CodNota", "CodNota", a.integer("CodNota"));
                q.sql("ORDER BY CODFIL");
            });

    m.query("GetBuscaCfop", {{"Cfop", ParamType::String}, {"Descricao", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT ID, CFOP, DESCRICAO, APLICACAO, TIPO_MOV FROM cfop WHERE ID > 0");
                if (!a.text("Cfop").empty())
                    q.sql("AND CFOP = :Cfop", "Cfop", trimmed(a.text("Cfop")));
                if (!a.text("Descricao").empty())
                    q.sql("AND DESCRICAO LIKE :Descricao", "Descricao",
                          containing(a.text("Descricao")));
                q.sql("ORDER BY DESCRICAO");
            });

    m.query("GetBuscaCST", {{"sRegime", ParamType::String}, {"sTesto", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT CODSIT, DSCSIT, REGIME, TESTO, ICMS_ST FROM sittrib")
                    .sql("WHERE REGIME = :sRegime", "sRegime", trimmed(a.text("sRegime")));
                if (!a.text("sTesto").empty())
                    q.sql("AND ICMS_ST = :sTesto", "sTesto", trimmed(a.text("sTesto")));
                q.sql("ORDER BY CODSIT");
            });

    m.query("GetBuscaNatReceita", {{"sCst", ParamType::String}, {"sTesto", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT * FROM natreceita WHERE CST = :sCst", "sCst", a.text("sCst"))
                    .sql("AND DESCRICAO LIKE :sTesto", "sTesto", containing(a.text("sTesto")));
            });

    m.query("GetBuscaPIS", {}, [](QueryBuilder& q, const Arguments&) {
        q.sql("SELECT pcID, pcDESCRICAO, CV FROM piscofins WHERE CV = 'S' ORDER BY pcID");
    });

    m.query(
        "GetBuscaMunicipio", {{"IdMunicipio", ParamType::String}, {"Descricao", ParamType::String}},
        [](QueryBuilder& q, const Arguments& a) {
            q.sql("SELECT CODMUN, SIGEST, NMEMUN, CODPAIS FROM municipio WHERE CODMUN > 0");
            if (!a.text("IdMunicipio").empty())
                q.sql("AND CODMUN = :IdMunicipio", "IdMunicipio", trimmed(a.text("IdMunicipio")));
            if (!a.text("Descricao").empty())
                q.sql("AND NMEMUN LIKE :Descricao", "Descricao", containing(a.text("Descricao")));
            q.sql("ORDER BY NMEMUN");
        });
}

void register_document_types(module::Module& m) {
    // The searched column is the caller's: used only when it is a column of tipnf.
    m.queries("GetBuscaTipoNF",
              {{"sTipo", ParamType::String},
               {"sCampo", ParamType::String},
               {"sTesto", ParamType::String}},
              [](Call& c) {
                  const auto& a = c.args();
                  const std::string column =
                      db::quote_identifier(c.catalogue().column(c.db(), "tipnf", a.text("sCampo")));
                  QueryBuilder q;
                  q.sql("SELECT * FROM tipnf WHERE TIPOMOV = :sTipo", "sTipo", a.text("sTipo"))
                      .sql("AND " + column + " LIKE :sTesto", "sTesto",
                           containing(trimmed(a.text("sTesto"))))
                      .sql("ORDER BY Descricao");
                  return std::vector<Query>{q.take()};
              });

    m.queries("getTipoNotaFiscal",
              {{"id", ParamType::String},
               {"Desc", ParamType::String},
               {"TipoMov", ParamType::String},
               {"campos", ParamType::String}},
              [](Call& c) {
                  const auto& a = c.args();
                  QueryBuilder q;
                  q.sql("SELECT " + c.catalogue().column_list(c.db(), "tipnf", a.text("campos")))
                      .sql("FROM tipnf WHERE TIPNF <> ''");
                  if (!a.text("id").empty())
                      q.sql("AND TIPNF LIKE :id", "id", containing(a.text("id")));
                  if (!a.text("Desc").empty())
                      q.sql("AND DESCRICAO LIKE :Desc", "Desc", containing(a.text("Desc")));
                  if (!a.text("TipoMov").empty())
                      q.sql("AND TIPOMOV LIKE :TipoMov", "TipoMov", containing(a.text("TipoMov")));
                  q.sql("ORDER BY DESCRICAO");
                  return std::vector<Query>{q.take()};
              });
}

void register_fiscal_writes(module::Module& m) {
    m.batch("GetInsDelEmitente", {.table = "emitente",
                                  .key = {"CODEMIT"},
                                  .columns = {{"CODEMIT", BindingType::Integer},
                                              {"CPFEMIT", BindingType::Text},
                                              {"NOME", BindingType::Text},
                                              {"ENDER", BindingType::Text},
                                              {"CIDADE", BindingType::Text},
                                              {"FONE", BindingType::Text},
                                              {"NUMERO", BindingType::Integer},
                                              {"DATA_ALTER", BindingType::Date}}});

    m.batch("GetInsDelAliquota",
            {.table = "aliquota",
             .key = {"CODFIL", "CODALI"},
             .columns = Columns()
                            .add(BindingType::Integer, "CODFIL CODALI")
                            .add(BindingType::Text, "SIGLAE TIPPED TIPCLI CODFIS")
                            .add(BindingType::Integer, "TIPPRD")
                            .add(BindingType::Float, "ALQICM")
                            .add(BindingType::Text, "SITTRB")
                            .add(BindingType::Float,
                                 "ALICMS ALQIPI ALQISS FATRED "
                                 "ALIQUOTA_INT_DEST ALIQUOTA_FCP "
                                 "ALIQUOTA_PART ALIQUOTA_INT")
                            .take()});

    m.batch("GetInsDelClassificacao", {.table = "classificacao",
                                       .key = {"CODCLA", "CODFIL"},
                                       .columns = {{"CODCLA", BindingType::Integer},
                                                   {"CODFIL", BindingType::Integer},
                                                   {"TIPNOT", BindingType::Text},
                                                   {"TIPNTN", BindingType::Text},
                                                   {"TIPPRD", BindingType::Integer},
                                                   {"TIPCLI", BindingType::Text},
                                                   {"CFOEST", BindingType::Integer},
                                                   {"CFOOUT", BindingType::Integer}}});

    m.batch("GetInsDelSimples", {.table = "simples",
                                 .key = {"CODFIL"},
                                 .columns = {{"CODFIL", BindingType::Integer},
                                             {"MESSIM", BindingType::Integer},
                                             {"ANOSIM", BindingType::Integer},
                                             {"ALIQSP", BindingType::Float},
                                             {"TIPPED", BindingType::Text},
                                             {"OBSER1", BindingType::Text},
                                             {"OBSER2", BindingType::Text}}});

    m.batch("GetInsDelControlaNotaFiscal", {.table = "notfisc",
                                            .key = {"CODFIL", "CODNTF"},
                                            .columns = {{"CODNTF", BindingType::Integer},
                                                        {"CODFIL", BindingType::Integer},
                                                        {"SERNTF", BindingType::Text},
                                                        {"NUMNTF", BindingType::Integer},
                                                        {"SELNTF", BindingType::Text},
                                                        {"NSLNTF", BindingType::Integer},
                                                        {"DTULTE", BindingType::Date},
                                                        {"CLIPAD", BindingType::Text},
                                                        {"SSELON", BindingType::Text},
                                                        {"NTAELE", BindingType::Text}}});

    m.batch("GetInsDelCodFisc",
            {.table = "codfisc",
             .key = {"CODCFO"},
             .columns = Columns()
                            .add(BindingType::Text,
                                 "CODCFO DESCFO INDEST DESABV DIFALQ TIPMOV TIPDED TIPREG")
                            .add(BindingType::Bytes, "TXTCFO")
                            .take()});

    m.batch("GetInsDelTipoNotaFiscal",
            {.table = "tipnf",
             .key = {"TIPNF"},
             .columns = Columns()
                            .add(BindingType::Text,
                                 "TIPNF DESCRICAO APELIDO GRMOV MOVEST TIPOMOV EMITPED TPOPREC "
                                 "COMIVEN USAECF EMITNF TIPNTF")
                            .add(BindingType::Integer, "CFOP_INT CFOP_EXT FINALIDADE")
                            .add(BindingType::Text, "CALCULA_IPI CALCULA_PISCOFINS")
                            .take()});
}

}  // namespace

void register_companies(module::Module& m) {
    register_branch(m);
    register_company_queries(m);
    register_tax_queries(m);
    register_document_types(m);
    register_fiscal_writes(m);
}

}  // namespace quorvi::methods::masterdata
