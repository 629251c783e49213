-- Finance: receivables, payables and their payments, agreements, and the finance reference tables.
-- Loading creates missing tables only: it never drops or alters a table or row that exists, so it
-- is safe on a database already in use. No foreign keys: the recording methods are made to be
-- resent and write their rows in any order.
-- DTHR_ALTERACAO follows every change of its row and new rows start with ATUALIZADO "S", so the
-- export feeds see the rows that any program writes.

-- Receivables: one row per instalment a customer owes, settled in the row itself. Most columns
-- after NOSSON are written as text by the clients.
CREATE TABLE IF NOT EXISTS `receber` (
    `CONTROLE`        INT NOT NULL AUTO_INCREMENT,
    `COD_VENDA`       BIGINT,
    `CODCLI`          INT,
    `OPFIN`           INT,
    `CC`              VARCHAR(10),
    `CCNOME`          VARCHAR(40),
    `DATALANC`        DATE,
    `NUMDOC`          BIGINT,
    `SEQDOC`          INT,
    `CODTIPO`         VARCHAR(10),
    `TIPODOC`         VARCHAR(30),
    `CODCARTAO`       INT,
    `BANCO`           VARCHAR(3),
    `AGENCIA`         VARCHAR(5),
    `NCONTA`          VARCHAR(15),
    `NCHEQUE`         VARCHAR(15),
    `COMPENS`         VARCHAR(3),
    `LIVRE`           VARCHAR(60),
    `DTVENC`          DATE,
    `DTBASE`          DATE,
    `VRPREV`          DECIMAL(16,3),
    `DTPGTO`          DATE,
    `VRPAGO`          DECIMAL(16,3),
    `TIPOBAIXA`       VARCHAR(1),
    `SALDO`           DECIMAL(16,3),
    `RESPONSVEL`      VARCHAR(60),
    `VENDEDOR`        VARCHAR(35),
    `JUROS`           DECIMAL(16,3),
    `VRCORRIGIDO`     DECIMAL(16,3),
    `VLRRECEBIDO`     DECIMAL(16,3),
    `COBRADOR`        INT,
    `DESCO`           DECIMAL(16,3),
    `DESCVLR`         DECIMAL(16,3),
    `DTSPC`           DATE,
    `SELECIONA`       VARCHAR(1),
    `NOSSON`          VARCHAR(10),
    `DTCOB`           VARCHAR(30),
    `CODVEN`          VARCHAR(20),
    `DTDESC`          VARCHAR(30),
    `VLRDESC`         VARCHAR(30),
    `TXDESC`          VARCHAR(30),
    `DIASDESC`        VARCHAR(30),
    `DATATRA`         VARCHAR(30),
    `MULTATRA`        VARCHAR(30),
    `TXATRA`          VARCHAR(30),
    `DIASATRA`        VARCHAR(30),
    `DTJURO`          VARCHAR(30),
    `MORDIA`          VARCHAR(30),
    `DIASJU`          VARCHAR(30),
    `BCO`             VARCHAR(3),
    `BARRA`           VARCHAR(50),
    `ADMINIST`        VARCHAR(20),
    `ADMNOME`         VARCHAR(60),
    `AUTORIZ`         VARCHAR(30),
    `CODEMIT`         VARCHAR(20),
    `QTDIAATRA`       DECIMAL(16,3),
    `DISPESA`         VARCHAR(30),
    `OPFINNM`         VARCHAR(60),
    `CODEMP`          VARCHAR(20),
    `CODCAI`          VARCHAR(20),
    `COD_SAIDA_PH`    VARCHAR(20),
    `CODMOTOT`        VARCHAR(20),
    `CAIXASEQ`        VARCHAR(20),
    `ORIG`            VARCHAR(1),
    `CODNEGOC`        VARCHAR(20),
    `TIPTIT`          VARCHAR(3),
    `TPTNME`          VARCHAR(30),
    `CPFEMIT`         VARCHAR(17),
    `TERMINAL`        VARCHAR(30),
    `CODCOO`          VARCHAR(20),
    `CANCEL`          VARCHAR(1),
    `NUMNOT`          VARCHAR(20),
    `CDUSCC`          VARCHAR(20),
    `DTNEGOC`         VARCHAR(30),
    `FLAGJUR`         VARCHAR(1),
    `HORA`            VARCHAR(10),
    `REMNUM`          VARCHAR(30),
    `REMDTA`          VARCHAR(30),
    `REMHRA`          VARCHAR(30),
    `REMDOC`          VARCHAR(30),
    `REMPRT`          VARCHAR(30),
    `SEQTITLT`        VARCHAR(30),
    `REMGER`          VARCHAR(30),
    `CODUSU`          VARCHAR(20),
    `JURRET`          DECIMAL(16,3),
    `CDUJRET`         VARCHAR(20),
    `VLRDEV`          DECIMAL(16,3),
    `VLRCAN`          DECIMAL(16,3),
    `PCONTA`          VARCHAR(16),
    `rCICCLI`         VARCHAR(14),
    `BOLETO_IMPRESSO` VARCHAR(1),
    `BOLETO_REMESSA`  VARCHAR(1),
    `BOLETO_RETORNO`  VARCHAR(1),
    `VENDEDOR2`       VARCHAR(35),
    `CODVEN2`         VARCHAR(20),
    `CODREC_ANT`      VARCHAR(20),
    `CTS_FECHADO`     VARCHAR(5),
    `DT_CTS_FECHADO`  VARCHAR(30),
    `rCODCVN`         VARCHAR(20),
    `DATA_ALTER`      VARCHAR(30),
    `MODALIDADE`      VARCHAR(30),
    `LANCAMENTO`      VARCHAR(30),
    `CONCILIADO`      VARCHAR(5),
    `CHAVE_IDENT`     VARCHAR(60),
    `ID_TERMINAL`     INT,
    `CHAVE`           VARCHAR(60),
    `ATUALIZADO`      VARCHAR(1) DEFAULT 'S',
    `DTHR_ALTERACAO`  DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    `rDISPFIN`        DOUBLE,
    PRIMARY KEY (`CONTROLE`),
    -- receivables of a sale: recording and cancellation
    KEY `ix_receber_venda` (`COD_VENDA`, `CHAVE`, `SEQDOC`),
    -- customer position, balances and delete guard
    KEY `ix_receber_cliente` (`CODCLI`, `DTVENC`),
    -- searches by due date
    KEY `ix_receber_vencimento` (`DTVENC`),
    -- cash summaries of a shift
    KEY `ix_receber_caixa` (`DATALANC`, `CODEMP`, `CODCAI`, `CAIXASEQ`),
    -- chart-of-accounts use check
    KEY `ix_receber_pconta` (`PCONTA`),
    -- incremental receivable feed
    KEY `ix_receber_alteracao` (`DTHR_ALTERACAO`),
    -- feed of flagged rows
    KEY `ix_receber_atualizado` (`ATUALIZADO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Payments received against receivables, written by other programs.
CREATE TABLE IF NOT EXISTS `receberdetal` (
    `CODCLI`   INT,
    `CODVENDA` BIGINT,
    `VLRPAGTO` DOUBLE,
    `DTPAGTO`  DATE,
    `ORIGEM`   VARCHAR(5),
    `CODFORM`  VARCHAR(10),
    `NMEFORM`  VARCHAR(30),
    `CODEMP`   INT,
    `CODCONTA` INT,
    `CAIXASEQ` INT,
    `PCONTA`   VARCHAR(20),
    `rdCICCLI` VARCHAR(17),
    -- payments of a cancelled sale
    KEY `ix_receberdetal_venda` (`CODVENDA`),
    -- tax-number copies of a customer
    KEY `ix_receberdetal_cliente` (`CODCLI`),
    -- cash summaries of a shift
    KEY `ix_receberdetal_caixa` (`DTPAGTO`, `CODEMP`, `CODCONTA`, `CAIXASEQ`),
    -- chart-of-accounts use check
    KEY `ix_receberdetal_pconta` (`PCONTA`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Payables: one row per instalment owed to a supplier. Paid amounts start at 0 so that payments add
-- to them.
CREATE TABLE IF NOT EXISTS `pagar` (
    `CONTROLE`    INT NOT NULL AUTO_INCREMENT,
    `COD_ENTR`    INT,
    `CODIFORN`    INT,
    `CC`          VARCHAR(10),
    `CCNOME`      VARCHAR(40),
    `DATALANC`    DATE,
    `NUMDOC`      INT,
    `SEQDOC`      INT,
    `CODTIPO`     VARCHAR(10),
    `TIPODOC`     VARCHAR(30),
    `BANCO`       VARCHAR(5),
    `AGENCIA`     VARCHAR(10),
    `NCONTA`      VARCHAR(20),
    `NCHEQUE`     VARCHAR(20),
    `COMPENS`     VARCHAR(5),
    -- as wide as the remark of the entry instalment it is generated from
    `LIVRE`       VARCHAR(255),
    `DTVENC`      DATE,
    `DTBASE`      DATE,
    `VRPREV`      DOUBLE,
    `SALDO`       DOUBLE,
    `CODEMP`      INT,
    `CODCAI`      INT,
    `CAIXASEQ`    INT,
    `HISTORICO`   VARCHAR(100),
    `VLRABAT`     DOUBLE,
    `PRZDIAS`     INT,
    `PCONTA`      VARCHAR(20),
    `QNT_PARC`    INT,
    `CODTPPD`     VARCHAR(5),
    `NMETPPD`     VARCHAR(60),
    `TIPTIT`      VARCHAR(10),
    `TPTNME`      VARCHAR(30),
    `VRCORRIGIDO` DOUBLE,
    `VRPAGO`      DOUBLE DEFAULT 0,
    `VLRRECEBIDO` DOUBLE DEFAULT 0,
    `DTPGTO`      DATE,
    `TIPOBAIXA`   VARCHAR(5),
    `JUROS`       DOUBLE,
    `SELECIONA`   VARCHAR(5),
    PRIMARY KEY (`CONTROLE`),
    -- payables of a purchase entry
    KEY `ix_pagar_entrada` (`COD_ENTR`),
    -- payables of a supplier and delete guard
    KEY `ix_pagar_fornecedor` (`CODIFORN`, `DTVENC`),
    -- searches by due date
    KEY `ix_pagar_vencimento` (`DTVENC`),
    -- cash balance of a date
    KEY `ix_pagar_pagamento` (`DTPGTO`),
    -- chart-of-accounts use check
    KEY `ix_pagar_pconta` (`PCONTA`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Payments made against payables.
CREATE TABLE IF NOT EXISTS `pagardetal` (
    `NUMDOC`   INT,
    `SEQDOC`   INT,
    `SEQPAG`   INT,
    `CONTROLE` INT,
    `DTPAGTO`  DATETIME,
    `HORA`     VARCHAR(8),
    `CODENTR`  INT,
    `CODIFORN` INT,
    `DTVENC`   DATETIME,
    `VLRPREV`  DOUBLE,
    `VLRPAGTO` DOUBLE,
    `ORIGEM`   VARCHAR(5),
    `TPPAGTO`  VARCHAR(5),
    `NMTPPAG`  VARCHAR(30),
    `CODFORM`  VARCHAR(10),
    `NMEFORM`  VARCHAR(30),
    `OBSERVA`  VARCHAR(255),
    `CODCONTA` INT,
    `NMECONTA` VARCHAR(40),
    `CODPAGAR` INT,
    `CAIXASEQ` INT,
    `CODEMP`   INT,
    `PCONTA`   VARCHAR(20),
    `VLRCHEQ`  DOUBLE,
    `BCOCODI`  VARCHAR(5),
    `AGECODI`  VARCHAR(10),
    `NUCONTA`  VARCHAR(20),
    `NCHEQUE`  VARCHAR(20),
    `DTACHEQ`  DATE,
    `DTVENCH`  DATE,
    `OPFIN`    INT,
    -- payments of a payable and their sequence
    KEY `ix_pagardetal_pagar` (`CONTROLE`, `SEQPAG`),
    -- payments of a document
    KEY `ix_pagardetal_documento` (`NUMDOC`, `SEQDOC`, `SEQPAG`),
    -- payments of a purchase entry
    KEY `ix_pagardetal_entrada` (`CODENTR`),
    -- next payment operation number
    KEY `ix_pagardetal_operacao` (`CODPAGAR`),
    -- cash summaries of a shift
    KEY `ix_pagardetal_caixa` (`DTPAGTO`, `CODCONTA`, `CAIXASEQ`),
    -- chart-of-accounts use check
    KEY `ix_pagardetal_pconta` (`PCONTA`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Membership of a customer in a customer agreement.
CREATE TABLE IF NOT EXISTS `convenios` (
    `CODCONV`        INT NOT NULL,
    `CODCLI`         INT NOT NULL,
    `CONVENIADO`     VARCHAR(60),
    `ATIVO`          VARCHAR(5),
    `CPF`            VARCHAR(17),
    `SETOR`          VARCHAR(40),
    `cLIMITE`        DOUBLE,
    `CODCARTAO`      VARCHAR(30),
    `convRG_OE`      VARCHAR(30),
    `DATA_ALTER`     DATE,
    `DTHR_ALTERACAO` DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    `ATUALIZADO`     VARCHAR(1) DEFAULT 'S',
    PRIMARY KEY (`CODCLI`, `CODCONV`),
    -- agreement feed by date range
    KEY `ix_convenios_data` (`DATA_ALTER`),
    -- incremental agreement feed
    KEY `ix_convenios_alteracao` (`DTHR_ALTERACAO`),
    -- feed of flagged rows
    KEY `ix_convenios_atualizado` (`ATUALIZADO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Dependants of an agreement member.
CREATE TABLE IF NOT EXISTS `depend_conv` (
    `ID`          INT NOT NULL AUTO_INCREMENT,
    `ID_CLIENTE`  INT,
    `ID_CONVENIO` INT,
    `NOME_DEPEND` VARCHAR(60),
    `DCODCARTAO`  VARCHAR(30),
    `PARENTESCO`  VARCHAR(20),
    `depRG_OE`    VARCHAR(30),
    PRIMARY KEY (`ID`),
    -- dependants of a member
    KEY `ix_depend_conv_membro` (`ID_CLIENTE`, `ID_CONVENIO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A branch's bank collection agreement for bank slips.
CREATE TABLE IF NOT EXISTS `convenio` (
    `CODIGO`        INT NOT NULL AUTO_INCREMENT,
    `FILIAL`        VARCHAR(10),
    `CODBCO`        VARCHAR(5),
    `BANCODIG`      VARCHAR(5),
    `AGENCIA`       INT,
    `AGENDIG`       INT,
    `CONTA`         INT,
    `CONTDIG`       INT,
    `TIPTIT`        VARCHAR(10),
    `TIPOCOB`       VARCHAR(10),
    `LOCPAG`        VARCHAR(255),
    `CARTEIRA`      INT,
    `TIPO_CARTEIRA` INT,
    `CEDENTE`       INT,
    `CONVENIO`      INT,
    `INST1`         VARCHAR(255),
    `INST2`         VARCHAR(255),
    `INST3`         VARCHAR(255),
    `LAYOUTB`       VARCHAR(60),
    `LAYOUTR`       VARCHAR(60),
    `DIRLOGO`       VARCHAR(255),
    `DIRRET`        VARCHAR(255),
    `DIRREM`        VARCHAR(255),
    `CARTITULO`     VARCHAR(10),
    `Mensagem`      VARCHAR(255),
    `DIAS_PROTESTO` INT,
    `ESPECIE`       VARCHAR(10),
    `PATH_GERARPDF` VARCHAR(255),
    `MOEDA`         VARCHAR(10),
    `ACEITE`        VARCHAR(5),
    `QNT_DIG_NN`    INT,
    PRIMARY KEY (`CODIGO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Chart of accounts.
CREATE TABLE IF NOT EXISTS `planocontas` (
    `ID`              VARCHAR(20) NOT NULL,
    `DESCRICAO`       VARCHAR(100),
    `ANASINT`         VARCHAR(5),
    `VALOR`           DOUBLE,
    `VALORPERC`       DOUBLE,
    `TOTALP`          DOUBLE,
    `VLRREAL`         DOUBLE,
    `DEBCRED`         VARCHAR(1),
    `PATRIMONIAL`     INT,
    `NATUREZA`        VARCHAR(10),
    `CON_CODIGO_MAE`  VARCHAR(20),
    `GRUPO`           VARCHAR(20),
    `AJUSTELUCROREAL` INT,
    `PCR_CODIGO`      VARCHAR(20),
    PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Cost centres.
CREATE TABLE IF NOT EXISTS `ccusto` (
    `CC`        VARCHAR(10) NOT NULL,
    `DESCRICAO` VARCHAR(60),
    PRIMARY KEY (`CC`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Accounts: cash registers and bank accounts.
CREATE TABLE IF NOT EXISTS `scicts` (
    `CODIGOCC`      INT NOT NULL,
    `BCOCODIG`      VARCHAR(5),
    `BCONOME`       VARCHAR(60),
    `AGECODIG`      VARCHAR(10),
    `AGEDIGCO`      VARCHAR(5),
    `AGENOME`       VARCHAR(60),
    `NUMCONTA`      VARCHAR(20),
    `DATAFECH`      DATE,
    `SALDOCRE`      DOUBLE,
    `SALDODEB`      DOUBLE,
    `SALDOGER`      DOUBLE,
    `TPOCONTA`      VARCHAR(5),
    `NMECONTA`      VARCHAR(40),
    `CAIXASEQ`      INT,
    `SITUACAO`      VARCHAR(5),
    `TIPOCONTA`     VARCHAR(5),
    `IMPPAD`        VARCHAR(5),
    `MODIMP`        INT,
    `PORTA`         INT,
    `TPOIMP`        INT,
    `CALCVLQT`      VARCHAR(5),
    `TPOIMPBO`      INT,
    `PORTABO`       INT,
    `MODIMPBO`      INT,
    `IMPPADBO`      VARCHAR(5),
    `CREDITOS`      DOUBLE,
    `DEBITOS`       DOUBLE,
    `SALDO_INICIAL` DOUBLE,
    PRIMARY KEY (`CODIGOCC`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Title types.
CREATE TABLE IF NOT EXISTS `tiptit` (
    `CODTIPO` VARCHAR(10) NOT NULL,
    `NMETIPO` VARCHAR(30),
    PRIMARY KEY (`CODTIPO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Banks.
CREATE TABLE IF NOT EXISTS `banco` (
    `CONTROLE` INT NOT NULL,
    `CODBCO`   VARCHAR(5),
    PRIMARY KEY (`CONTROLE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Card administrators.
CREATE TABLE IF NOT EXISTS `cartao` (
    `CODADMIN`       INT NOT NULL,
    `NMEADMIN`       VARCHAR(30),
    `CODICLIE`       INT,
    `NOMECLIE`       VARCHAR(40),
    `PRAZOVEN`       INT,
    `TXACOBRA`       DOUBLE,
    `TXACOBFI`       DOUBLE,
    `TEMTEF`         VARCHAR(5),
    `TPOCRT`         VARCHAR(1),
    `TPOTEF`         VARCHAR(3),
    `BANDEIRA`       VARCHAR(25),
    `DTHR_ALTERACAO` DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    `ATUALIZADO`     VARCHAR(1) DEFAULT 'S',
    PRIMARY KEY (`CODADMIN`),
    -- incremental card feed
    KEY `ix_cartao_alteracao` (`DTHR_ALTERACAO`),
    -- feed of flagged rows
    KEY `ix_cartao_atualizado` (`ATUALIZADO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Payment terms; SIGLA is the code that payment rows store.
CREATE TABLE IF NOT EXISTS `prazo` (
    `CODI`              INT NOT NULL,
    `SIGLA`             VARCHAR(10),
    `DESCRICAO`         VARCHAR(60),
    `APELIDO`           VARCHAR(30),
    `QT`                VARCHAR(10),
    `ACRESCFIN`         DOUBLE,
    `A`                 VARCHAR(10),
    `B`                 VARCHAR(10),
    `C`                 VARCHAR(10),
    `D`                 VARCHAR(10),
    `F`                 VARCHAR(10),
    `G`                 VARCHAR(10),
    `H`                 VARCHAR(10),
    `I`                 VARCHAR(10),
    `J`                 VARCHAR(10),
    `L`                 VARCHAR(10),
    `M`                 VARCHAR(10),
    `N`                 VARCHAR(10),
    `LISTA`             VARCHAR(5),
    `TPVENC`            VARCHAR(5),
    `DADOSCH`           VARCHAR(5),
    `DADOSEM`           VARCHAR(5),
    `GERATRC`           VARCHAR(5),
    `CODHIST`           INT,
    `CODHISTREC`        INT,
    `CODCLI`            INT,
    `CLIENTE`           VARCHAR(60),
    `CODTIPO`           VARCHAR(10),
    `NOMTIPO`           VARCHAR(30),
    `DESCONTO`          DOUBLE,
    `QTDPARC`           INT,
    `PRMGUN`            VARCHAR(5),
    `PCONTA`            VARCHAR(20),
    `PCONTAR`           VARCHAR(20),
    `CMPSLD`            VARCHAR(5),
    `ORDEM`             INT,
    `TEF`               VARCHAR(5),
    `TEF_TIPO_GP`       VARCHAR(10),
    `IMPRIME_VINCULADO` VARCHAR(5),
    `CODIGO`            VARCHAR(10),
    `GERA_PARCELAS`     VARCHAR(5),
    `PERMITE_TROCO`     VARCHAR(5),
    `CRITICA_CLI`       VARCHAR(5),
    PRIMARY KEY (`CODI`),
    -- every recorded payment looks its term up by SIGLA
    KEY `ix_prazo_sigla` (`SIGLA`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Collectors.
CREATE TABLE IF NOT EXISTS `cobrador` (
    `CODI`     INT NOT NULL,
    `NOME`     VARCHAR(60),
    `APELIDO`  VARCHAR(30),
    `CPF`      VARCHAR(17),
    `RG`       VARCHAR(30),
    `ENDER`    VARCHAR(60),
    `CEP`      VARCHAR(11),
    `BAIRRO`   VARCHAR(30),
    `CIDADE`   VARCHAR(30),
    `FONE1`    VARCHAR(15),
    `FONE2`    VARCHAR(15),
    `CELULAR`  VARCHAR(15),
    `EMAIL`    VARCHAR(60),
    `RECEBEC`  VARCHAR(5),
    `COMISSAO` DOUBLE,
    PRIMARY KEY (`CODI`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Tax groups of products.
CREATE TABLE IF NOT EXISTS `tributos` (
    `CODIGO`    INT NOT NULL,
    `DESCRICAO` VARCHAR(60),
    `PAF_P_ST`  VARCHAR(10),
    PRIMARY KEY (`CODIGO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Vouchers: advances to employees.
CREATE TABLE IF NOT EXISTS `vales` (
    `CODFUNIT`  INT NOT NULL,
    `CODFUN`    INT,
    `DATA`      DATE,
    `HISTORICO` VARCHAR(100),
    `VALOR`     DOUBLE,
    `FLAGDC`    VARCHAR(5),
    `DTAPQUIT`  DATE,
    `DATAQUIT`  DATE,
    `DEBITO`    DOUBLE,
    `FORMA`     VARCHAR(20),
    PRIMARY KEY (`CODFUNIT`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Pay items of employees.
CREATE TABLE IF NOT EXISTS `fopag` (
    `CODIGO` INT NOT NULL,
    `CODFUN` INT,
    `MESLAN` INT,
    `ANOLAN` INT,
    `CODVRB` INT,
    `QTDVRB` INT,
    `VLRUNT` DOUBLE,
    `VLRVRB` DOUBLE,
    `DSCPVT` VARCHAR(60),
    `VEZES`  INT,
    PRIMARY KEY (`CODIGO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
