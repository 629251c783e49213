-- Master data: customers, products and their classification, branches and fiscal tables, staff.
-- Loading creates missing tables only: it never drops or alters a table or row that exists, so it
-- is safe on a database already in use. No foreign keys: the recording methods are made to be
-- resent and write their rows in any order.
-- DTHR_ALTERACAO follows every change of its row and new rows start with ATUALIZADO "S", so the
-- export feeds see the rows that any program writes.

-- One register for customers, suppliers, students and guardians, told apart by the flags CLIENTE,
-- FORNECEDOR, ALUNO and RESPONSAVEL.
CREATE TABLE IF NOT EXISTS `cliente` (
    `CODICLI`        INT NOT NULL AUTO_INCREMENT,
    `CPF`            VARCHAR(17),
    `TIPO`           VARCHAR(12),
    `NOME`           VARCHAR(40),
    `APELIDO`        VARCHAR(30),
    `CEP`            VARCHAR(11),
    `ENDER`          VARCHAR(50),
    `NUMCASA`        VARCHAR(4),
    `COMPLEMENTO`    VARCHAR(40),
    `BAIRRO`         VARCHAR(30),
    `CIDADE`         VARCHAR(30),
    `EST`            VARCHAR(2),
    `FONE1`          VARCHAR(15),
    `FONE2`          VARCHAR(15),
    `CELULAR`        VARCHAR(15),
    `FAX`            VARCHAR(15),
    `EMAIL`          VARCHAR(40),
    `SITUACAO`       VARCHAR(12),
    `DTCAD`          DATE,
    `LIMITE`         DOUBLE,
    `RG`             VARCHAR(30),
    `OE`             VARCHAR(6),
    `PAI`            VARCHAR(30),
    `MAE`            VARCHAR(30),
    `EMPRESA`        VARCHAR(25),
    `END1`           VARCHAR(40),
    `CIDADE1`        VARCHAR(30),
    `CARGO`          VARCHAR(15),
    `SALARIO`        DECIMAL(15,4),
    `MARGEM`         DECIMAL(15,4),
    `TEMPO`          VARCHAR(12),
    `SALDO`          DECIMAL(15,4),
    `TIPOCLI`        VARCHAR(18),
    `MTSITUACAO`     VARCHAR(25),
    `OUTRASRENDAS`   DECIMAL(15,4),
    `ORIGEM`         VARCHAR(20),
    `NMCONJUG`       VARCHAR(35),
    `NASCCONJ`       DATE,
    `CPFCONJ`        VARCHAR(13),
    `EMPRESACONJ`    VARCHAR(25),
    `FUNCAOCONJ`     VARCHAR(25),
    `RENDACONJ`      DECIMAL(15,4),
    `ENDEMPCONJ`     VARCHAR(35),
    `CIDADEEMPCONJ`  VARCHAR(30),
    `REFCOM1`        VARCHAR(30),
    `TELREF1`        VARCHAR(15),
    `REFCOM2`        VARCHAR(30),
    `TELREF2`        VARCHAR(15),
    `CASPROP`        VARCHAR(1),
    `VLRALUGUEL`     DECIMAL(15,4),
    `VALIDADE`       DATE,
    `APROVADO`       VARCHAR(15),
    `OCORRENCIA`     VARCHAR(200),
    `ATENDENTE`      VARCHAR(35),
    `NEGATIVO`       VARCHAR(3),
    `ONDE`           VARCHAR(30),
    `FIADOR`         VARCHAR(35),
    `NATURALIDADE`   VARCHAR(25),
    `ESTCIVIL`       VARCHAR(15),
    `PROFISSAO`      VARCHAR(25),
    `DIAATRA`        INT,
    `DIAAUCP`        INT,
    `TIPOVDA`        VARCHAR(3),
    `TIPOVDN`        VARCHAR(30),
    `DESCOAUT`       DECIMAL(16,3),
    `TEMJURO`        VARCHAR(1),
    `BOLETO`         VARCHAR(1),
    `CARTAO`         VARCHAR(1),
    `CHEQUE`         VARCHAR(1),
    `CHQPRE`         VARCHAR(1),
    `CREDIA`         VARCHAR(1),
    `CODVEN`         INT,
    `VENDED`         VARCHAR(5),
    `NOMVEN`         VARCHAR(35),
    `CODPAIZ`        INT,
    `CODMUNI`        INT,
    `CODREG`         VARCHAR(3),
    `ALTERADO`       VARCHAR(1),
    `DTEXPED`        DATE,
    `SPCSER`         VARCHAR(1),
    `NCARTAO`        VARCHAR(10),
    `ENDCOB`         VARCHAR(40),
    `BAICOB`         VARCHAR(30),
    `CIDCOB`         VARCHAR(30),
    `UFCOB`          VARCHAR(2),
    `FONCOB`         VARCHAR(14),
    `CEPCOB`         VARCHAR(11),
    `SEXO`           VARCHAR(1),
    `DTALTER`        DATE,
    `ID_REGIAO`      VARCHAR(8),
    `DATA_ALTER`     DATE,
    `cCOMISSAO`      DECIMAL(16,3),
    `PCONTA`         VARCHAR(18),
    `DIAVENC`        INT,
    `CONVENIO`       VARCHAR(5),
    `DOMICILIO`      VARCHAR(5),
    `BONIFICADO`     VARCHAR(1),
    `COMPRADOR`      VARCHAR(30),
    `NEGATIVO_LOJA`  VARCHAR(1),
    `FONE_WHATSAPP`  VARCHAR(15),
    `VALOR_CONTRATO` DECIMAL(16,3),
    `CNPJ_AUT`       VARCHAR(17),
    `DTNASCI`        DATE,
    `OBS`            VARCHAR(200),
    `CLIENTE`        VARCHAR(1),
    `FORNECEDOR`     VARCHAR(1),
    `TIPOFOR`        VARCHAR(20),
    `REPRESENTANTE`  VARCHAR(40),
    `REPTELCOM`      VARCHAR(15),
    `REPTELRES`      VARCHAR(15),
    `REPCEL`         VARCHAR(15),
    `REPEMAIL`       VARCHAR(40),
    `REPOBS`         VARCHAR(200),
    `AGENCIA`        VARCHAR(10),
    `CONTACO`        VARCHAR(20),
    `PRZPAG`         VARCHAR(20),
    `TIPFRT`         VARCHAR(5),
    `TRANSP`         VARCHAR(40),
    `fDIFICMS`       DOUBLE,
    `TITULO`         VARCHAR(20),
    `REGISTRO`       VARCHAR(20),
    `FOLHA`          VARCHAR(20),
    `LIVRO`          VARCHAR(20),
    `ALUNO`          VARCHAR(1),
    `RESPONSAVEL`    VARCHAR(1),
    `FCARGO`         VARCHAR(30),
    `ID_CID`         INT,
    `ID_ROTA`        INT,
    `DTHR_ALTERACAO` DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    `ENVIA_FV`       VARCHAR(1),
    `ATUALIZADO`     VARCHAR(1) DEFAULT 'S',
    PRIMARY KEY (`CODICLI`),
    -- GravaCliente looks customers up by tax number
    KEY `ix_cliente_cpf` (`CPF`),
    -- name searches
    KEY `ix_cliente_nome` (`NOME`),
    -- customer feed by date range
    KEY `ix_cliente_data` (`DATA_ALTER`),
    -- incremental customer feed
    KEY `ix_cliente_alteracao` (`DTHR_ALTERACAO`),
    -- feed of flagged rows
    KEY `ix_cliente_atualizado` (`ATUALIZADO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Regions of customers.
CREATE TABLE IF NOT EXISTS `regiao` (
    `CODIGO`    VARCHAR(3) NOT NULL,
    `DESCRICAO` VARCHAR(30),
    PRIMARY KEY (`CODIGO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Contacts of a customer.
CREATE TABLE IF NOT EXISTS `contanto` (
    `CODCLI`     INT NOT NULL,
    `SEQCONT`    INT NOT NULL,
    `CLIFOR`     VARCHAR(5),
    `NOME`       VARCHAR(40),
    `APELIDO`    VARCHAR(30),
    `NASC`       DATE,
    `PARENTESCO` VARCHAR(20),
    `FONE`       VARCHAR(15),
    `FONE1`      VARCHAR(15),
    `CELULAR`    VARCHAR(15),
    `FAX`        VARCHAR(15),
    `EMAIL`      VARCHAR(40),
    `OBS`        VARCHAR(200),
    PRIMARY KEY (`CODCLI`, `SEQCONT`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Pictures of customers.
CREATE TABLE IF NOT EXISTS `cliente_imagens` (
    `ID`         INT NOT NULL,
    `ID_CLIENTE` INT,
    `IMAGEM`     MEDIUMBLOB,
    PRIMARY KEY (`ID`),
    -- pictures of a customer
    KEY `ix_cliente_imagens_cliente` (`ID_CLIENTE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Fingerprint templates of customers, one column per finger.
CREATE TABLE IF NOT EXISTS `cliente_biometria` (
    `ID`         INT NOT NULL AUTO_INCREMENT,
    `ID_CLIENTE` INT,
    `DMINME`     TEXT,
    `DANUME`     TEXT,
    `DMEDME`     TEXT,
    `DINDME`     TEXT,
    `DPOLME`     TEXT,
    `DMINMD`     TEXT,
    `DANUMD`     TEXT,
    `DMEDMD`     TEXT,
    `DINDMD`     TEXT,
    `DPOLMD`     TEXT,
    `DTMPLT`     TEXT,
    `DTALTER`    DATE,
    `IDUSUARIO`  INT,
    PRIMARY KEY (`ID`),
    -- templates of a customer
    KEY `ix_cliente_biometria_cliente` (`ID_CLIENTE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Products. ID is the row key; CODI is the product code every other table refers to.
CREATE TABLE IF NOT EXISTS `produto` (
    `ID`                  INT NOT NULL AUTO_INCREMENT,
    `CODI`                INT,
    `CODALT`              VARCHAR(15),
    `REFERENCIA`          VARCHAR(15),
    `CODIGO`              VARCHAR(20),
    `DESCRICAO`           VARCHAR(55),
    `DESCRICAO_PDV`       VARCHAR(60),
    `APLICPRD`            VARCHAR(400),
    `OBS`                 VARCHAR(100),
    `OBG_OBS`             VARCHAR(5),
    `FABRICANTE`          VARCHAR(18),
    `MARCA`               VARCHAR(18),
    `MODELO`              VARCHAR(30),
    `LINHA`               VARCHAR(35),
    `TAMANHO`             VARCHAR(16),
    `COR`                 VARCHAR(16),
    `NSERIE`              VARCHAR(20),
    `UN`                  VARCHAR(3),
    `QTEMB`               INT,
    `QTD_APRESENTACAO`    INT,
    `COMPOSICAO`          INT,
    `PLIQUIDO`            DOUBLE,
    `PBRUTO`              DOUBLE,
    `ESPESSURA`           DOUBLE,
    `LARGURA`             DOUBLE,
    `FORNECEDOR`          INT,
    `GRUPO`               INT,
    `CODSUBGP`            INT,
    `NMESUBGP`            VARCHAR(35),
    `CODSEC`              INT,
    `NMESEC`              VARCHAR(35),
    `CODCAT`              INT,
    `NMECAT`              VARCHAR(35),
    `CODLAB`              INT,
    `CODTPP`              INT,
    `CODTRIB`             INT,
    `NMETRIB`             VARCHAR(35),
    `CODPAT`              INT,
    `CODFAM`              INT,
    `CODCON`              INT,
    `CODEST`              INT,
    `CATEGORIA`           VARCHAR(20),
    `TIPOPROD`            VARCHAR(20),
    `CLASSIF`             VARCHAR(10),
    `CODCLASS`            VARCHAR(20),
    `LOCALIZACAO`         VARCHAR(12),
    `ESTMIN`              DOUBLE,
    `ESTMAX`              DECIMAL(16,3),
    `QNT_MIN`             INT,
    `MOVEST`              VARCHAR(1),
    `SITUACAO`            VARCHAR(1),
    `DTCADASTRO`          DATE,
    `DTVAL`               DATE,
    `DIASVEN`             INT,
    `SERVICO`             VARCHAR(5),
    `PRODUZI`             VARCHAR(5),
    `FATOR`               VARCHAR(10),
    `pUSAFUNC`            VARCHAR(5),
    `TOTPARC`             VARCHAR(10),
    `TABELA`              VARCHAR(5),
    `LISTA`               VARCHAR(5),
    `ALTERA`              VARCHAR(5),
    `BALANCA`             VARCHAR(1),
    `ALTEBAL`             VARCHAR(5),
    `CODIGO_BALANCA`      INT,
    `CONTRO`              VARCHAR(1),
    `TPLIST`              VARCHAR(5),
    `USOCON`              VARCHAR(5),
    `REGISTROMS`          VARCHAR(20),
    `TIPRECEITA`          INT,
    `TPOUSO`              VARCHAR(5),
    `GENERICO`            VARCHAR(1),
    `Prod_Hospitalar`     VARCHAR(5),
    `POPULAR`             VARCHAR(5),
    `CESTA_BASICA`        VARCHAR(5),
    `VLRPMC`              DECIMAL(16,3),
    `VLRPMIC`             DOUBLE,
    `VLR_PBM`             DOUBLE,
    `PRECO_MONITORADO`    VARCHAR(1),
    `NCMSH`               VARCHAR(9),
    `PRD_CEST`            VARCHAR(10),
    `SITTRIB`             VARCHAR(4),
    `CSOSN`               VARCHAR(5),
    `CSTICMS_ENT`         VARCHAR(5),
    `ALIQ`                DECIMAL(15,4),
    `RESULTA`             VARCHAR(8),
    `MVA`                 DOUBLE,
    `ICMS_RED_BC`         DOUBLE,
    `ICMS_ST_RED_BC`      DOUBLE,
    `ICMS_ST_ALIQ`        DOUBLE,
    `ICMS_ST_MVA_AJUST`   DOUBLE,
    `ALIQUIPI`            DOUBLE,
    `pALIQ_IPI`           DOUBLE,
    `pCOD_ENQ`            INT,
    `NATRECIPI`           VARCHAR(5),
    `TRIBPIS`             VARCHAR(5),
    `TRIBCOF`             VARCHAR(5),
    `TRIBPIS_C`           VARCHAR(5),
    `TRIBCOF_C`           VARCHAR(5),
    `NATRECPIS`           VARCHAR(5),
    `NATRECCOF`           VARCHAR(5),
    `CODIGO_NR_PIS`       VARCHAR(10),
    `CODIGO_NR_COF`       VARCHAR(10),
    `TAXA_ISSQN`          DOUBLE,
    `IAT`                 VARCHAR(5),
    `IPPT`                VARCHAR(5),
    `TPITSPED`            VARCHAR(5),
    `CODGENERO`           INT,
    `TOTIMP`              DOUBLE,
    `pVALOR_APROX_FED`    DOUBLE,
    `pVALOR_APROX_EST`    DOUBLE,
    `pVALOR_APROX_MUL`    DOUBLE,
    `HASH_INCREMENTO`     INT,
    `HASH_TRIPA`          VARCHAR(64),
    `TRNCENTR`            VARCHAR(10),
    `VLRCUSTO`            DOUBLE,
    `VLRCOMPRA`           DOUBLE,
    `VLRULTCUSTO`         DOUBLE,
    `VLRCUSTOMED`         DOUBLE,
    `LUCRO`               DOUBLE,
    `ML`                  DOUBLE,
    `VLRVENDA`            DOUBLE,
    `PVATAC`              DOUBLE,
    `VLRVEND3`            DOUBLE,
    `VLRVEND4`            DOUBLE,
    `VLRVDAMED`           DOUBLE,
    `PVANTERIOR`          DOUBLE,
    `COMISSAO`            DOUBLE,
    `DESCOMAX`            DOUBLE,
    `TEMDESCO`            VARCHAR(5),
    `DTALTERACAO`         DATE,
    `DTENTRADA`           DATE,
    `FLGSTATUS`           VARCHAR(1),
    `APRESENTACAO`        VARCHAR(45),
    `ENVIA_FV`            VARCHAR(1),
    `ID_CATEGORIA`        INT,
    `NMEGRUPO`            VARCHAR(35),
    `CODBARRA`            VARCHAR(20),
    `CODPRDC`             INT,
    `QNTCMP`              DOUBLE,
    `SLDRES`              DOUBLE,
    `ARREDONDA_METRO`     VARCHAR(5),
    `QTD_CAIXA`           DOUBLE,
    `COD_PROMOCAO_SCANNT` VARCHAR(20),
    `DTHR_ALTERACAO`      DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    `ATUALIZADO`          VARCHAR(1) DEFAULT 'S',
    `DTSAIDA`             DATE,
    PRIMARY KEY (`ID`),
    -- every other table refers to a product by CODI
    KEY `ix_produto_codi` (`CODI`),
    -- bar-code look-ups at the terminals
    KEY `ix_produto_codalt` (`CODALT`),
    -- description searches
    KEY `ix_produto_descricao` (`DESCRICAO`),
    -- product feed by date range
    KEY `ix_produto_data` (`DTALTERACAO`),
    -- incremental product feed
    KEY `ix_produto_alteracao` (`DTHR_ALTERACAO`),
    -- feed of flagged rows
    KEY `ix_produto_atualizado` (`ATUALIZADO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Additional bar codes of a product.
CREATE TABLE IF NOT EXISTS `prds_barras` (
    `ID`         INT NOT NULL AUTO_INCREMENT,
    `ID_PRODUTO` INT,
    `GTIN`       VARCHAR(20),
    PRIMARY KEY (`ID`),
    -- bar-code search
    KEY `ix_prds_barras_gtin` (`GTIN`),
    -- bar codes of a product
    KEY `ix_prds_barras_produto` (`ID_PRODUTO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Pictures of products.
CREATE TABLE IF NOT EXISTS `produto_imagens` (
    `ID`         INT NOT NULL,
    `ID_PRODUTO` INT,
    `IMAGEM`     MEDIUMBLOB,
    PRIMARY KEY (`ID`),
    -- pictures of a product
    KEY `ix_produto_imagens_produto` (`ID_PRODUTO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Suppliers' own codes of a product, added by entry posting.
CREATE TABLE IF NOT EXISTS `fornprd` (
    `CODPRD`    INT,
    `CODFOR`    INT,
    `CODPRDFOR` VARCHAR(60),
    `CODBARRA`  VARCHAR(20),
    -- posting looks the code up before adding it
    KEY `ix_fornprd_produto` (`CODPRD`, `CODFOR`, `CODPRDFOR`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Generic products linked to a product.
CREATE TABLE IF NOT EXISTS `prdvinc` (
    `CODPRD` INT,
    `SEQPRD` INT,
    -- generics of a product
    KEY `ix_prdvinc_produto` (`CODPRD`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Aggregated products of a product.
CREATE TABLE IF NOT EXISTS `prdagreg` (
    `CODPRD` INT,
    `SEQPRD` INT,
    -- aggregated products of a product
    KEY `ix_prdagreg_produto` (`CODPRD`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Product groups; groups with PROD_ISUMOS "P" are the menu categories of the bar.
CREATE TABLE IF NOT EXISTS `grupo` (
    `CODI`           INT NOT NULL,
    `DESCRICAO`      VARCHAR(60),
    `SEL`            VARCHAR(5),
    `grpMOVEST`      VARCHAR(5),
    `gCOMISSAO`      VARCHAR(20),
    `grpQTDGUM`      VARCHAR(20),
    `DATA_ALTER`     DATE,
    `gDESCONTO`      VARCHAR(20),
    `grpMARGEM`      VARCHAR(20),
    `MASCFEM`        VARCHAR(5),
    `gDESCO_GER`     VARCHAR(20),
    `PROD_ISUMOS`    VARCHAR(5),
    `img`            MEDIUMBLOB,
    `DTHR_ALTERACAO` DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    `ATUALIZADO`     VARCHAR(1) DEFAULT 'S',
    PRIMARY KEY (`CODI`),
    -- incremental group feed
    KEY `ix_grupo_alteracao` (`DTHR_ALTERACAO`),
    -- feed of flagged rows
    KEY `ix_grupo_atualizado` (`ATUALIZADO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Product subgroups within a group.
CREATE TABLE IF NOT EXISTS `subgrupo` (
    `CODGRUPO`       INT NOT NULL,
    `CODSUBGP`       INT NOT NULL,
    `DESCRICA`       VARCHAR(60),
    `MARKUP`         DOUBLE,
    `SEL`            VARCHAR(5),
    `DATA_ALTER`     DATE,
    `MASCFEM`        VARCHAR(5),
    `DTHR_ALTERACAO` DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    PRIMARY KEY (`CODGRUPO`, `CODSUBGP`),
    -- incremental subgroup feed
    KEY `ix_subgrupo_alteracao` (`DTHR_ALTERACAO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Product sections.
CREATE TABLE IF NOT EXISTS `secao` (
    `CODSEC` INT NOT NULL,
    `NMESEC` VARCHAR(35),
    `PERCVD` DOUBLE,
    `PERCES` DOUBLE,
    PRIMARY KEY (`CODSEC`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Departments, used by the sales-force product search.
CREATE TABLE IF NOT EXISTS `departamento` (
    `Cod_Departamento` INT NOT NULL,
    `Departamento`     VARCHAR(60),
    `Descricao`        VARCHAR(60),
    PRIMARY KEY (`Cod_Departamento`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Manufacturer categories.
CREATE TABLE IF NOT EXISTS `categoria` (
    `CODCAT` INT NOT NULL,
    `CATEGO` VARCHAR(60),
    PRIMARY KEY (`CODCAT`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Laboratories.
CREATE TABLE IF NOT EXISTS `laboratorios` (
    `CODLAB`   INT NOT NULL,
    `NOMELAB`  VARCHAR(60),
    `NOMEFANT` VARCHAR(60),
    PRIMARY KEY (`CODLAB`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Units of sale.
CREATE TABLE IF NOT EXISTS `unid` (
    `ID`            INT NOT NULL,
    `UNID`          VARCHAR(3),
    `NOME`          VARCHAR(30),
    `PODEFRACIONAR` VARCHAR(5),
    PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- NCM codes with their tax rates.
CREATE TABLE IF NOT EXISTS `ncm` (
    `ID`              INT NOT NULL,
    `NCM`             VARCHAR(10),
    `DESCRICAO`       VARCHAR(255),
    `ALIQUOTA_PIS`    DOUBLE,
    `CST_PIS`         VARCHAR(5),
    `ALIQUOTA_COFINS` DOUBLE,
    `CST_COFINS`      VARCHAR(5),
    `ALIQ_NAC`        DOUBLE,
    `ALIQ_IMP`        DOUBLE,
    `NCM_CEST`        VARCHAR(10),
    PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Product types.
CREATE TABLE IF NOT EXISTS `tipoprd` (
    `CODTPP`    INT NOT NULL,
    `DSCTPP`    VARCHAR(60),
    `CLASSI`    INT,
    `TRBPIS`    INT,
    `TRBCOF`    INT,
    `TRBISS`    INT,
    `TRBICM`    INT,
    `tpCODTRIB` INT,
    PRIMARY KEY (`CODTPP`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Suppliers as the product and entry searches know them.
CREATE TABLE IF NOT EXISTS `fornecedor` (
    `CODIFOR`  INT NOT NULL,
    `CNPJ`     VARCHAR(18),
    `TIPO`     VARCHAR(12),
    `NOME`     VARCHAR(60),
    `FANTASIA` VARCHAR(60),
    `CEP`      VARCHAR(11),
    `ENDER`    VARCHAR(60),
    `BAIRRO`   VARCHAR(30),
    `CIDADE`   VARCHAR(30),
    `EST`      VARCHAR(2),
    `FONE1`    VARCHAR(15),
    `FONE2`    VARCHAR(15),
    `CELULAR`  VARCHAR(15),
    `FAX`      VARCHAR(15),
    `EMAIL`    VARCHAR(60),
    `ISNCEST`  VARCHAR(5),
    PRIMARY KEY (`CODIFOR`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Small item table written by GetInsDelEtiquetas.
CREATE TABLE IF NOT EXISTS `kvtsiv` (
    `ID`       INT NOT NULL AUTO_INCREMENT,
    `COD_ITEM` INT,
    `VL_UNIT`  DOUBLE,
    `QTD`      DOUBLE,
    `VL_ITEM`  DOUBLE,
    PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Product labels waiting to be printed.
CREATE TABLE IF NOT EXISTS `etiquetas` (
    `CODIGO`     INT NOT NULL AUTO_INCREMENT,
    `CODPRD`     INT,
    `DESCRICAO`  VARCHAR(60),
    `REFERENCIA` VARCHAR(15),
    `QT`         DOUBLE,
    `VALOR`      DOUBLE,
    PRIMARY KEY (`CODIGO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Branches. SENHACE, SENHAAN, SENHAAR, NFESSENH and POPULAR_SENHA_LOJA hold passwords encrypted by
-- the server, hence their width.
CREATE TABLE IF NOT EXISTS `filial` (
    `CODFIL`                     INT NOT NULL,
    `NMEFIL`                     VARCHAR(60),
    `NMEFANT`                    VARCHAR(60),
    `NOMEEMP`                    VARCHAR(60),
    `CNPJFIL`                    VARCHAR(18),
    `INSCEST`                    VARCHAR(20),
    `INSCMUN`                    VARCHAR(20),
    `CNAE`                       VARCHAR(10),
    `SUFRAMA`                    VARCHAR(20),
    `ENDERFI`                    VARCHAR(60),
    `NUMCASA`                    VARCHAR(10),
    `COMPLEMENTO`                VARCHAR(40),
    `BAIRROF`                    VARCHAR(30),
    `CEPFILI`                    VARCHAR(11),
    `CIDADEF`                    VARCHAR(30),
    `UFFILIA`                    VARCHAR(2),
    `CODPAIZ`                    INT,
    `CODMUNI`                    INT,
    `FONE01F`                    VARCHAR(15),
    `FONE02F`                    VARCHAR(15),
    `EMAILFI`                    VARCHAR(60),
    `RESPONS`                    VARCHAR(60),
    `DATACAD`                    DATE,
    `IMAGEM`                     VARCHAR(255),
    `LOGOMA`                     VARCHAR(255),
    `LOGO_MARCA`                 VARCHAR(255),
    `ATIVO`                      VARCHAR(5),
    `CRTEMIT`                    VARCHAR(5),
    `REGIMEINC`                  VARCHAR(5),
    `SUBSTITUTO`                 VARCHAR(5),
    `TPOEMPRESA`                 INT,
    `RAMO_DE_ATIVEIDADE`         INT,
    `VALOR_PIS`                  DOUBLE,
    `VALOR_COF`                  DOUBLE,
    `ALIQUOTA_PIS`               DOUBLE,
    `ALIQUOTA_COFINS`            DOUBLE,
    `cnfVALOR_PIS`               DOUBLE,
    `cnfVALOR_COF`               DOUBLE,
    `SERIALF`                    VARCHAR(30),
    `NMIMPRE`                    VARCHAR(30),
    `PORTACO`                    VARCHAR(10),
    `NUMSERI`                    VARCHAR(30),
    `NMEAPLI`                    VARCHAR(60),
    `NUMVERS`                    VARCHAR(20),
    `CODAUTE`                    VARCHAR(60),
    `IDENTIFICA`                 INT,
    `RESPNME`                    VARCHAR(60),
    `RESPCPF`                    VARCHAR(17),
    `RESPEMA`                    VARCHAR(60),
    `RESPCRF`                    VARCHAR(20),
    `RESPUFE`                    VARCHAR(2),
    `RESPDTR`                    DATE,
    `RESPDTI`                    DATE,
    `NMEFARM`                    VARCHAR(60),
    `CRFFARM`                    VARCHAR(20),
    `UFFARMA`                    VARCHAR(2),
    `CPFFARM`                    VARCHAR(17),
    `EMAILFA`                    VARCHAR(60),
    `DTAEMIC`                    DATE,
    `DTTRANS`                    DATE,
    `SENHAAN`                    VARCHAR(512),
    `SENHAAR`                    VARCHAR(512),
    `CAMINHO_SNGPC`              VARCHAR(255),
    `CERTIFI`                    VARCHAR(255),
    `SENHACE`                    VARCHAR(512),
    `CERTCAM`                    VARCHAR(255),
    `TIPAMB`                     INT,
    `TIPDNF`                     INT,
    `FRMEMI`                     INT,
    `FORTRA`                     INT,
    `CODTRANS`                   INT,
    `NFESHOST`                   VARCHAR(100),
    `NFESPORT`                   VARCHAR(10),
    `NFESUSUA`                   VARCHAR(100),
    `NFESSENH`                   VARCHAR(512),
    `NFEASSUN`                   VARCHAR(100),
    `NFECONTU`                   TEXT,
    `SALVAR`                     VARCHAR(255),
    `CANCEL`                     VARCHAR(255),
    `DPECH`                      VARCHAR(255),
    `INUTIL`                     VARCHAR(255),
    `NFE`                        VARCHAR(255),
    `PDF`                        VARCHAR(255),
    `ESQUEMA`                    VARCHAR(255),
    `REPORT`                     VARCHAR(255),
    `flDIRENV`                   VARCHAR(255),
    `flDIRREC`                   VARCHAR(255),
    `flDIRDADOSENV`              VARCHAR(255),
    `flDIRDADOSREC`              VARCHAR(255),
    `flATUALIZA`                 VARCHAR(5),
    `BOLBCO`                     VARCHAR(5),
    `BOLAGE`                     VARCHAR(10),
    `BOLAGD`                     VARCHAR(5),
    `BOLCNT`                     VARCHAR(20),
    `BOLCTD`                     VARCHAR(5),
    `BOLCDD`                     VARCHAR(5),
    `BOLCVN`                     VARCHAR(20),
    `BOLCTR`                     VARCHAR(10),
    `BOLCDC`                     VARCHAR(20),
    `BOLNNP`                     VARCHAR(20),
    `BOLCCT`                     VARCHAR(20),
    `BOLDIR`                     VARCHAR(255),
    `BOLIS1`                     VARCHAR(255),
    `BOLIS2`                     VARCHAR(255),
    `BOLIS3`                     VARCHAR(255),
    `BOLTXB`                     DOUBLE,
    `BOLJRM`                     DOUBLE,
    `BOLMLT`                     DOUBLE,
    `BOLDSC`                     DOUBLE,
    `BOLCMR`                     INT,
    `BOLESP`                     INT,
    `BOLCMP`                     INT,
    `BOLDDS`                     INT,
    `BOLNNM`                     INT,
    `QTDDIA`                     INT,
    `LOCPAG`                     VARCHAR(255),
    `CNAB`                       VARCHAR(10),
    `LAYOUT`                     VARCHAR(60),
    `DIRLOGBCO`                  VARCHAR(255),
    `DIASPROT`                   INT,
    `flADM`                      DOUBLE,
    `flAGUAENE`                  DOUBLE,
    `flSRVTERC`                  DOUBLE,
    `flCOMISSOES`                DOUBLE,
    `flTRANSP`                   DOUBLE,
    `flSIMPLES`                  DOUBLE,
    `flDISP`                     DOUBLE,
    `flMARGEM`                   DOUBLE,
    `PAR_CALC_PRECO`             INT,
    `SELECAO_MARGEM`             INT,
    `USA_SUBGRUPO`               VARCHAR(5),
    `TRNCENTRE_CAMINHO_BACKUP`   VARCHAR(255),
    `TRNCENTRE_CAMINHO_ENVIO`    VARCHAR(255),
    `TRNCENTRE_CAMINHO_RESPOSTA` VARCHAR(255),
    `TRNCENTRE_CAMINHO_EXE`      VARCHAR(255),
    `TRNCENTRE_GERALOG`          VARCHAR(5),
    `TRNCENTRE_TIPOPAGTO`        VARCHAR(30),
    `TRNCENTRE_TIMEOUT`          INT,
    `ARQUIV_EXP_MG`              VARCHAR(255),
    `ARQUIV_IMP_MG`              VARCHAR(255),
    `ARQUIV_EXP_VIDA`            VARCHAR(255),
    `ARQUIV_IMP_VIDA`            VARCHAR(255),
    `POPULAR_LOGIN_LOJA`         VARCHAR(60),
    `POPULAR_SENHA_LOJA`         VARCHAR(512),
    `POPULAR_PathDNA`            VARCHAR(255),
    `POPULAR_PathGbas`           VARCHAR(255),
    `POPULAR_DNA_ESTACAO`        VARCHAR(60),
    `POPULAR_AMBIENTE`           INT,
    `ePharma_Envio`              VARCHAR(255),
    `ePharma_Recebe`             VARCHAR(255),
    `ePharma_Terminal`           VARCHAR(60),
    `ePharma_Executavel`         VARCHAR(255),
    `ePharma_Tempo`              INT,
    `DATA_MOVIMENTO`             DATETIME,
    `DATA_ESTOQUE`               DATETIME,
    `HORA_ESTOQUE`               DATETIME,
    `DT_ATUAL_ESTOQUE`           DATETIME,
    `HASH_ESTOQUE`               VARCHAR(64),
    `CMP01T`                     INT,
    `CMP02T`                     INT,
    `CMP03T`                     INT,
    `CMP04T`                     INT,
    `CMP05T`                     INT,
    `CMP06T`                     INT,
    `CMP07T`                     INT,
    `CMP08T`                     INT,
    `REM_CONTADOR`               INT,
    `CaminhoRar`                 VARCHAR(255),
    `CONEXAO`                    VARCHAR(255),
    `Porta_CONEXAO`              VARCHAR(10),
    `USO_CONTROLE`               VARCHAR(5),
    PRIMARY KEY (`CODFIL`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Company records.
CREATE TABLE IF NOT EXISTS `empresa` (
    `CONTROLE`   INT NOT NULL,
    `RAZAO`      VARCHAR(60),
    `CNPJ`       VARCHAR(18),
    `FANTASIA`   VARCHAR(60),
    `INSCEST`    VARCHAR(20),
    `ENDEREO`    VARCHAR(60),
    `BAIRRO`     VARCHAR(30),
    `CEP`        VARCHAR(11),
    `CIDADE`     VARCHAR(30),
    `ESTADO`     VARCHAR(2),
    `CONTATO`    VARCHAR(60),
    `FONE`       VARCHAR(15),
    `FAX`        VARCHAR(15),
    `DATA`       DATE,
    `OUTRO`      DATE,
    `DTCADASTRO` DATE,
    PRIMARY KEY (`CONTROLE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The accountant's record.
CREATE TABLE IF NOT EXISTS `contabilista` (
    `CODIGO` INT NOT NULL,
    PRIMARY KEY (`CODIGO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Cheque issuers.
CREATE TABLE IF NOT EXISTS `emitente` (
    `CODEMIT`    INT NOT NULL,
    `CPFEMIT`    VARCHAR(17),
    `NOME`       VARCHAR(60),
    `ENDER`      VARCHAR(60),
    `CIDADE`     VARCHAR(30),
    `FONE`       VARCHAR(15),
    `NUMERO`     INT,
    `DATA_ALTER` DATE,
    PRIMARY KEY (`CODEMIT`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Document types: MOVEST "S" moves stock, GRMOV "S" updates product costs on entries.
CREATE TABLE IF NOT EXISTS `tipnf` (
    `TIPNF`             VARCHAR(5) NOT NULL,
    `DESCRICAO`         VARCHAR(60),
    `APELIDO`           VARCHAR(30),
    `GRMOV`             VARCHAR(1),
    `MOVEST`            VARCHAR(1),
    `TIPOMOV`           VARCHAR(5),
    `EMITPED`           VARCHAR(1),
    `TPOPREC`           VARCHAR(5),
    `COMIVEN`           VARCHAR(5),
    `USAECF`            VARCHAR(5),
    `EMITNF`            VARCHAR(5),
    `TIPNTF`            VARCHAR(5),
    `CFOP_INT`          INT,
    `CFOP_EXT`          INT,
    `FINALIDADE`        INT,
    `CALCULA_IPI`       VARCHAR(5),
    `CALCULA_PISCOFINS` VARCHAR(5),
    PRIMARY KEY (`TIPNF`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Tax rates per branch, state and product type.
CREATE TABLE IF NOT EXISTS `aliquota` (
    `CODFIL`            INT NOT NULL,
    `CODALI`            INT NOT NULL,
    `SIGLAE`            VARCHAR(2),
    `TIPPED`            VARCHAR(5),
    `TIPCLI`            VARCHAR(5),
    `CODFIS`            VARCHAR(10),
    `SITTRB`            VARCHAR(5),
    `TIPPRD`            INT,
    `ALQICM`            DOUBLE,
    `ALICMS`            DOUBLE,
    `ALQIPI`            DOUBLE,
    `ALQISS`            DOUBLE,
    `FATRED`            DOUBLE,
    `ALIQUOTA_INT_DEST` DOUBLE,
    `ALIQUOTA_FCP`      DOUBLE,
    `ALIQUOTA_PART`     DOUBLE,
    `ALIQUOTA_INT`      DOUBLE,
    PRIMARY KEY (`CODFIL`, `CODALI`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Fiscal classifications per branch.
CREATE TABLE IF NOT EXISTS `classificacao` (
    `CODCLA` INT NOT NULL,
    `CODFIL` INT NOT NULL,
    `TIPNOT` VARCHAR(5),
    `TIPNTN` VARCHAR(5),
    `TIPCLI` VARCHAR(5),
    `TIPPRD` INT,
    `CFOEST` INT,
    `CFOOUT` INT,
    PRIMARY KEY (`CODCLA`, `CODFIL`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Simplified-regime rate of a branch.
CREATE TABLE IF NOT EXISTS `simples` (
    `CODFIL` INT NOT NULL,
    `MESSIM` INT,
    `ANOSIM` INT,
    `ALIQSP` DOUBLE,
    `TIPPED` VARCHAR(5),
    `OBSER1` VARCHAR(255),
    `OBSER2` VARCHAR(255),
    PRIMARY KEY (`CODFIL`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Invoice-number control per branch.
CREATE TABLE IF NOT EXISTS `notfisc` (
    `CODFIL` INT NOT NULL,
    `CODNTF` INT NOT NULL,
    `SERNTF` VARCHAR(5),
    `NUMNTF` INT,
    `SELNTF` VARCHAR(5),
    `NSLNTF` INT,
    `DTULTE` DATE,
    `CLIPAD` VARCHAR(20),
    `SSELON` VARCHAR(5),
    `NTAELE` VARCHAR(5),
    PRIMARY KEY (`CODFIL`, `CODNTF`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Fiscal operation codes with their long texts.
CREATE TABLE IF NOT EXISTS `codfisc` (
    `CODCFO` VARCHAR(5) NOT NULL,
    `DESCFO` VARCHAR(100),
    `INDEST` VARCHAR(5),
    `DESABV` VARCHAR(30),
    `DIFALQ` VARCHAR(5),
    `TIPMOV` VARCHAR(5),
    `TIPDED` VARCHAR(5),
    `TIPREG` VARCHAR(5),
    `TXTCFO` TEXT,
    PRIMARY KEY (`CODCFO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Fiscal operation codes (CFOP).
CREATE TABLE IF NOT EXISTS `cfop` (
    `ID`        INT NOT NULL,
    `CFOP`      VARCHAR(5),
    `DESCRICAO` VARCHAR(255),
    `APLICACAO` TEXT,
    `TIPO_MOV`  VARCHAR(5),
    PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Tax situations.
CREATE TABLE IF NOT EXISTS `sittrib` (
    `CODSIT`  VARCHAR(5) NOT NULL,
    `DSCSIT`  VARCHAR(255),
    `REGIME`  VARCHAR(5),
    `TESTO`   TEXT,
    `ICMS_ST` VARCHAR(5),
    PRIMARY KEY (`CODSIT`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Municipalities.
CREATE TABLE IF NOT EXISTS `municipio` (
    `CODMUN`  INT NOT NULL,
    `SIGEST`  VARCHAR(2),
    `NMEMUN`  VARCHAR(60),
    `CODPAIS` INT,
    PRIMARY KEY (`CODMUN`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Revenue natures per tax situation.
CREATE TABLE IF NOT EXISTS `natreceita` (
    `CST`       VARCHAR(5),
    `DESCRICAO` VARCHAR(255),
    -- natures of a tax situation
    KEY `ix_natreceita_cst` (`CST`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- PIS and COFINS tax situations.
CREATE TABLE IF NOT EXISTS `piscofins` (
    `pcID`        VARCHAR(5) NOT NULL,
    `pcDESCRICAO` VARCHAR(255),
    `CV`          VARCHAR(1),
    PRIMARY KEY (`pcID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Sellers; VENDEDOR is the code that sales and receivables store. SENHA holds the seller's
-- password encrypted by the server, hence its width.
CREATE TABLE IF NOT EXISTS `vendedor` (
    `CODVEN`         INT NOT NULL,
    `VENDEDOR`       VARCHAR(10),
    `NOME`           VARCHAR(40),
    `TAXAVI`         DOUBLE,
    `TAXAPR`         DOUBLE,
    `TAXACC`         DOUBLE,
    `TAXACD`         DOUBLE,
    `DESCMAX`        DOUBLE,
    `DESCMAX_GER`    DOUBLE,
    `CODFUN`         INT,
    `VLRARR`         DOUBLE,
    `IDEMPRESA`      INT,
    `CPF`            VARCHAR(17),
    `SENHA`          VARCHAR(512),
    `DTHR_ALTERACAO` DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    `ATUALIZADO`     VARCHAR(1) DEFAULT 'S',
    PRIMARY KEY (`CODVEN`),
    -- sales and receivables join sellers by this code
    KEY `ix_vendedor_codigo` (`VENDEDOR`),
    -- incremental seller feed
    KEY `ix_vendedor_alteracao` (`DTHR_ALTERACAO`),
    -- feed of flagged rows
    KEY `ix_vendedor_atualizado` (`ATUALIZADO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Employees; the server numbers new rows itself.
CREATE TABLE IF NOT EXISTS `funcionarios` (
    `CODIGO`    INT NOT NULL,
    `CPF`       VARCHAR(17),
    `NOME`      VARCHAR(60),
    `FUNCAO`    VARCHAR(30),
    `DTADMICAO` DATE,
    `SALARIO`   DOUBLE,
    `COMSS`     DOUBLE,
    `ComisVlr`  DOUBLE,
    `AGENCIA`   VARCHAR(10),
    `CONTACO`   VARCHAR(20),
    `BANCO`     VARCHAR(5),
    `FLAGAT`    VARCHAR(5),
    `QTDDEP`    INT,
    `QTDFLT`    INT,
    `CALCULO`   VARCHAR(5),
    `FALTA`     VARCHAR(5),
    `MOTORISTA` VARCHAR(5),
    `SALCONT`   DOUBLE,
    `TPOCOB`    VARCHAR(5),
    `FRMPAG`    VARCHAR(5),
    `APELIDO`   VARCHAR(30),
    `ENDERECO`  VARCHAR(60),
    `BAIRRO`    VARCHAR(30),
    `CIDADE`    VARCHAR(30),
    `CEP`       VARCHAR(11),
    `FONE01`    VARCHAR(15),
    `FONE02`    VARCHAR(15),
    `TIPOFUNC`  INT,
    PRIMARY KEY (`CODIGO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Time-clock entries of employees.
CREATE TABLE IF NOT EXISTS `ponto` (
    `DATA`           DATE NOT NULL,
    `TURNO`          VARCHAR(10) NOT NULL,
    `ID_FUNCIONARIO` INT NOT NULL,
    `SEQ`            INT NOT NULL,
    `ENTRADA`        TIME,
    `SAIDA`          TIME,
    PRIMARY KEY (`DATA`, `TURNO`, `ID_FUNCIONARIO`, `SEQ`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Prescribers, identified by their council registration.
CREATE TABLE IF NOT EXISTS `prescritor` (
    `CODIGO`         INT NOT NULL,
    `NOMEPR`         VARCHAR(60),
    `CONSEL`         VARCHAR(20),
    `CONSUF`         VARCHAR(2),
    `NREGISTRO`      VARCHAR(20),
    `RMS_REGISTRO`   VARCHAR(20),
    `DTEMISSAO`      DATE,
    `DATA_ALTER`     DATE,
    `DTHR_ALTERACAO` DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    `ATUALIZADO`     VARCHAR(1) DEFAULT 'S',
    PRIMARY KEY (`CODIGO`),
    -- controlled sale items join prescribers by registration
    KEY `ix_prescritor_registro` (`NREGISTRO`),
    -- incremental prescriber feed
    KEY `ix_prescritor_alteracao` (`DTHR_ALTERACAO`),
    -- feed of flagged rows
    KEY `ix_prescritor_atualizado` (`ATUALIZADO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Buyers identified when buying.
CREATE TABLE IF NOT EXISTS `comprador` (
    `ID`         INT NOT NULL AUTO_INCREMENT,
    `NOME`       VARCHAR(60),
    `TIPO_DOC`   VARCHAR(30),
    `DOCUMENTO`  VARCHAR(20),
    `RG_OE`      VARCHAR(6),
    `RG_UF`      VARCHAR(2),
    `ENDERECO`   VARCHAR(60),
    `NUMERO`     VARCHAR(10),
    `BAIRRO`     VARCHAR(30),
    `CIDADE`     VARCHAR(30),
    `CIDADE_UF`  VARCHAR(2),
    `TELEFONE`   VARCHAR(15),
    `SEXO`       VARCHAR(1),
    `NASCIMENTO` DATE,
    PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
