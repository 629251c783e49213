-- Stock and purchasing: purchase entries and orders, stock and lot balances, inventory counts and
-- adjustments, costs and prices, quotations and the stock card.
-- Loading creates missing tables only: it never drops or alters a table or row that exists, so it
-- is safe on a database already in use. No foreign keys: the recording methods are made to be
-- resent and write their rows in any order.
-- DTHR_ALTERACAO follows every change of its row and new rows start with ATUALIZADO "S", so the
-- export feeds see the rows that any program writes.

-- Purchase entries (supplier invoices): FLGENC "N" open, "S" closed, "C" cancelled.
CREATE TABLE IF NOT EXISTS `entrada` (
    `CODENTRADA`  INT NOT NULL AUTO_INCREMENT,
    `NUMDOC`      INT,
    `CODFOR`      INT,
    `FORN`        VARCHAR(60),
    `SERIE`       VARCHAR(5),
    `CFO`         VARCHAR(5),
    `NATOP`       VARCHAR(60),
    `CFOP`        INT,
    `DATAMOV`     DATE,
    `HORA`        VARCHAR(8),
    `DTEMISSAO`   DATE,
    `DTENTREGA`   DATE,
    `CODFIL`      INT,
    `NOMFIL`      VARCHAR(60),
    `OBSENTR`     VARCHAR(255),
    `CODUSU`      INT,
    `ORDEM`       INT,
    `eCHAVE`      VARCHAR(60),
    `ESPECIE`     INT,
    `eORIGEM`     VARCHAR(20),
    `NUMOC`       INT,
    `FLGENC`      VARCHAR(1) DEFAULT 'N',
    `PECAS`       DOUBLE,
    `REF`         DOUBLE,
    `VLRITENS`    DOUBLE,
    `VLRDIGITADO` DOUBLE,
    `VLRNOTA`     DOUBLE,
    `BASEICMS`    DOUBLE,
    `VLRICMS`     DOUBLE,
    `BASEICMSSUB` DOUBLE,
    `VLRICMSUB`   DOUBLE DEFAULT 0,
    `VLRIPI`      DOUBLE,
    `VLRDESC`     DOUBLE DEFAULT 0,
    `VLRFRETE`    DOUBLE DEFAULT 0,
    `VLRSEGURO`   DOUBLE DEFAULT 0,
    `VLROUTRO`    DOUBLE DEFAULT 0,
    `VLRDISPFIN`  DOUBLE DEFAULT 0,
    `BASE_COF`    DOUBLE,
    `BASE_PIS`    DOUBLE,
    `VALOR_COF`   DOUBLE,
    `VALOR_PIS`   DOUBLE,
    PRIMARY KEY (`CODENTRADA`),
    -- customer delete guard
    KEY `ix_entrada_fornecedor` (`CODFOR`),
    -- searches and reports by entry date
    KEY `ix_entrada_data` (`DATAMOV`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Purchase entry items.
CREATE TABLE IF NOT EXISTS `entrprod` (
    `CODENTRADA`    INT NOT NULL,
    `SEQITEM`       INT NOT NULL,
    `NUMDOC`        INT,
    `COD`           INT,
    `CODI`          VARCHAR(20),
    `NOME`          VARCHAR(100),
    `CODIGO`        VARCHAR(20),
    `ID_PRD_FORN`   VARCHAR(60),
    `CODIFORN`      INT,
    `QT`            DOUBLE,
    `QTEMB`         INT,
    `VLRCOMP`       DOUBLE,
    `VLRTOT`        DOUBLE,
    `VLRCUSTO`      DOUBLE,
    `VLRCUSTMED`    DOUBLE,
    `VLRCUSMED`     DOUBLE,
    `TAXA`          DOUBLE,
    `MARGLUC`       DOUBLE,
    `VLRVENDA`      DOUBLE,
    `VLRVDAMED`     DOUBLE,
    `TABELA`        VARCHAR(5),
    `DESCPERC`      DOUBLE,
    `DESCVLR`       DOUBLE,
    `VLRDESC`       DOUBLE,
    `VLRFRETE`      DOUBLE,
    `VLRSEGURO`     DOUBLE,
    `VLRDISPFIN`    DOUBLE,
    `VLRDISPFIP`    DOUBLE,
    `ALIQIPI`       DOUBLE,
    `VLRIPI`        DOUBLE,
    `IPI_CST`       VARCHAR(5),
    `INCIDE_IPI`    VARCHAR(5),
    `BASECREDICMS`  DOUBLE,
    `ALIQCREDICMS`  DOUBLE,
    `VLRCREDICMS`   DOUBLE,
    `ICMSALQ`       DOUBLE,
    `ICMSVLR`       DOUBLE,
    `DIFICMS`       DOUBLE,
    `DIFICMSP`      DOUBLE,
    `epBASEICMSSUB` DOUBLE,
    `epVLRICMSUB`   DOUBLE,
    `epALIQUOTA`    DOUBLE,
    `eppMVAST`      DOUBLE,
    `EP_VLRISENTA`  DOUBLE,
    `EP_VLROUTRAS`  DOUBLE,
    `epSITTRIB`     VARCHAR(5),
    `ANTECIPP`      DOUBLE,
    `ANTECIPV`      DOUBLE,
    `CSTCMP`        DOUBLE,
    `CFOEST`        INT,
    `CODEST`        INT,
    `CODLOC`        INT,
    `LOTE`          VARCHAR(30),
    `DTVAL`         DATE,
    `ORDNOTA`       INT,
    `DATAMOV`       DATE,
    `OBSENTR`       VARCHAR(255),
    `epMOVCONT`     VARCHAR(1),
    `epCONTRO`      VARCHAR(1),
    `DV`            VARCHAR(5),
    `VLRLIQ`        DOUBLE,
    `VLRDESPDIV`    DOUBLE,
    `RESERVAC`      DOUBLE,
    `CODGP`         INT,
    `MESVAL`        INT,
    `ANOVAL`        INT,
    `NLOTE`         VARCHAR(30),
    `NSERIE`        VARCHAR(20),
    `PVATAC`        DOUBLE,
    `DTFINALP`      DATE,
    `VLRPRECP`      DOUBLE,
    `VLRSUGE1`      DOUBLE,
    `VLRSUGE2`      DOUBLE,
    `CODSUBGP`      INT,
    `VLRVENDANT`    DOUBLE,
    `PISALQ`        DOUBLE,
    `PISVLR`        DOUBLE,
    `CFSALQ`        DOUBLE,
    `CFSVLR`        DOUBLE,
    `IRPJAL`        DOUBLE,
    `IRPJVL`        DOUBLE,
    `CSSLAL`        DOUBLE,
    `CSSLVL`        DOUBLE,
    `CSTVDA`        DOUBLE,
    `ALTERADO`      VARCHAR(5),
    `ALTERAR`       VARCHAR(5),
    `epCODTRIB`     INT,
    `epINDICE`      VARCHAR(5),
    `epTRIBPIS`     VARCHAR(5),
    `epTRIBCOF`     VARCHAR(5),
    `VLROUTRO_V`    DOUBLE DEFAULT 0,
    PRIMARY KEY (`CODENTRADA`, `SEQITEM`),
    -- entries of a product: open orders, stock card, inventory
    KEY `ix_entrprod_produto` (`COD`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Instalments of a purchase entry; GravaPagar turns them into payables.
CREATE TABLE IF NOT EXISTS `parcentrada` (
    `CODENTRA` INT NOT NULL,
    `SEQPARCE` INT NOT NULL,
    `NUMERDOC` INT,
    `CODIFORN` INT,
    `CODTPDOC` VARCHAR(10),
    `NMETPDOC` VARCHAR(30),
    `NUMEDIAS` INT,
    `DATAVENC` DATE,
    `VLRNOTA`  DOUBLE,
    `SALDOTIT` DOUBLE,
    `BANCOCOD` VARCHAR(5),
    `AGENCIA`  VARCHAR(10),
    `CONTA`    VARCHAR(20),
    `NCHEQUE`  VARCHAR(20),
    `OBSERVA`  VARCHAR(255),
    `CODEMIT`  INT,
    `CODOPF`   INT,
    `PCONTA`   VARCHAR(20),
    PRIMARY KEY (`CODENTRA`, `SEQPARCE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Purchase-order items: one order (CONTROLE) holds several products.
CREATE TABLE IF NOT EXISTS `pedprod` (
    `CONTROLE` INT NOT NULL,
    `SEQPARC`  INT NOT NULL DEFAULT 0,
    `CODPROD`  INT,
    `CODALT`   VARCHAR(15),
    `PRODUTO`  VARCHAR(60),
    `QUANT`    DOUBLE,
    `VLRUNIT`  DOUBLE,
    `VLRTOT`   DOUBLE,
    `SITPRD`   VARCHAR(1),
    `DIFALIQ`  DOUBLE,
    `QTDEMB`   INT,
    PRIMARY KEY (`CONTROLE`, `SEQPARC`),
    -- posting marks the received products of an order
    KEY `ix_pedprod_produto` (`CODPROD`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Stock balance per product, branch and location; created by its first writer, never deleted.
-- Counters start at 0 so that relative updates apply to new rows.
CREATE TABLE IF NOT EXISTS `estoque` (
    `ID_PRODUTO`     INT NOT NULL,
    `ID_CODFIL`      INT NOT NULL,
    `ID_CODLOC`      INT NOT NULL,
    `QNTPRD`         DOUBLE DEFAULT 0,
    `ENTMES`         DOUBLE DEFAULT 0,
    `SAIMES`         DOUBLE DEFAULT 0,
    `FSCSLD`         DOUBLE DEFAULT 0,
    `SLDANT`         DOUBLE DEFAULT 0,
    `RESERVA`        DOUBLE DEFAULT 0,
    `ULTENT`         DATE,
    `DTHRENT`        DATETIME,
    `ULTAJU`         DATE,
    `DTHRAJU`        DATETIME,
    `DATA_ESTOQUE`   DATE,
    `DTHR_ALTERACAO` DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    `ATUALIZADO`     VARCHAR(1) DEFAULT 'S',
    `ULTSAI`         DATE,
    PRIMARY KEY (`ID_PRODUTO`, `ID_CODFIL`, `ID_CODLOC`),
    -- incremental stock feed
    KEY `ix_estoque_alteracao` (`ID_CODFIL`, `DTHR_ALTERACAO`),
    -- feed of flagged rows
    KEY `ix_estoque_atualizado` (`ID_CODFIL`, `ATUALIZADO`),
    -- stock feed by date range
    KEY `ix_estoque_data` (`ID_CODFIL`, `DATA_ESTOQUE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Lot balances of controlled products.
CREATE TABLE IF NOT EXISTS `controlados` (
    `CTL_ID`         INT NOT NULL AUTO_INCREMENT,
    `CODFIL`         INT,
    `CODLOC`         INT,
    `CODPRD`         INT,
    `LOTEME`         VARCHAR(30),
    `SALDOP`         DOUBLE DEFAULT 0,
    `MESVEN`         INT,
    `ANOVEN`         INT,
    `DTHR_ALTERACAO` DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    `ATUALIZADO`     VARCHAR(1) DEFAULT 'S',
    `VALIDADE`       DATE,
    PRIMARY KEY (`CTL_ID`),
    -- one balance per lot, also when two sessions create it at once
    UNIQUE KEY `uq_controlados_lote` (`CODFIL`, `CODLOC`, `CODPRD`, `LOTEME`),
    -- lots of a product
    KEY `ix_controlados_produto` (`CODPRD`),
    -- incremental lot feed
    KEY `ix_controlados_alteracao` (`CODFIL`, `DTHR_ALTERACAO`),
    -- feed of flagged rows
    KEY `ix_controlados_atualizado` (`CODFIL`, `ATUALIZADO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Stock locations.
CREATE TABLE IF NOT EXISTS `cadloc` (
    `CODLOC` INT NOT NULL,
    `DSCLOC` VARCHAR(60),
    PRIMARY KEY (`CODLOC`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Inventory count lines.
CREATE TABLE IF NOT EXISTS `inventar` (
    `SEQITINV`    INT NOT NULL AUTO_INCREMENT,
    `Codi`        INT,
    `CODFIL`      INT,
    `CODLOC`      INT,
    `DataInv`     DATE,
    `HORA`        TIME,
    `SaldoSist`   DOUBLE,
    `SaldoFisico` DOUBLE,
    `Diferenca`   DOUBLE,
    `QTDENT`      DOUBLE,
    `QTDSAI`      DOUBLE,
    `invCONTRO`   VARCHAR(5),
    `VLRAJUSTE`   DOUBLE,
    `invLOTE`     VARCHAR(30),
    PRIMARY KEY (`SEQITINV`),
    -- counts of a product in the stock card
    KEY `ix_inventar_produto` (`Codi`, `CODFIL`, `CODLOC`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Lots counted in an inventory.
CREATE TABLE IF NOT EXISTS `lotes` (
    `CODINV` INT NOT NULL,
    `CODPRD` INT NOT NULL,
    `LOTE`   VARCHAR(30) NOT NULL,
    `MESVEN` INT,
    `ANOVEN` INT,
    `QTDLOT` DOUBLE,
    `FLGLNC` VARCHAR(1),
    PRIMARY KEY (`CODINV`, `CODPRD`, `LOTE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Log of manual stock adjustments.
CREATE TABLE IF NOT EXISTS `ajuste_estoque` (
    `ID`          INT NOT NULL AUTO_INCREMENT,
    `DATAMOV`     DATE,
    `HORAMOV`     TIME,
    `TIPO_DOC`    VARCHAR(3),
    `ID_FILIAL`   INT,
    `ID_LOCAL`    INT,
    `ID_PRODUTO`  INT,
    `SALDOSIST`   DOUBLE,
    `SALDOFISICO` DOUBLE,
    `DIFERENCA`   DOUBLE,
    `ajuCONTRO`   VARCHAR(5),
    `ID_USUARIO`  INT,
    PRIMARY KEY (`ID`),
    -- adjustments in the stock card
    KEY `ix_ajuste_produto` (`ID_PRODUTO`, `ID_FILIAL`, `ID_LOCAL`, `DATAMOV`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Shortage list: products asked for at a till that the shop did not have.
CREATE TABLE IF NOT EXISTS `faltas` (
    `CODIGO`          INT NOT NULL,
    `CODALT`          VARCHAR(15),
    `VENDID`          INT,
    `PEDIDO`          VARCHAR(20),
    `CODFOR`          INT,
    `CODFIL`          INT,
    `CODPED`          INT,
    `MENSAG`          VARCHAR(255),
    `TPOFAT`          VARCHAR(5),
    `APONTA`          INT,
    `VALVLD`          INT,
    `TIPPAG`          INT,
    `PZOPAG`          INT,
    `CODPAG`          VARCHAR(10),
    `VALDES`          DOUBLE,
    `VALFAB`          DOUBLE,
    `DTAFLT`          DATE,
    `fSALDO`          DOUBLE,
    `fDTALNC`         DATE,
    `ID_CODFIL`       INT,
    `SELECIONA`       VARCHAR(5),
    `NOME_PRODUTO`    VARCHAR(100),
    `VENDEDOR`        VARCHAR(10),
    `ID_GERADO_CAIXA` INT,
    `SINCRONIZADO`    VARCHAR(5),
    PRIMARY KEY (`CODIGO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Cost per product and branch.
CREATE TABLE IF NOT EXISTS `kvtppc` (
    `ID`             INT NOT NULL AUTO_INCREMENT,
    `ID_PRODUTO`     INT,
    `ID_FILIAL`      INT,
    `VLRCUSTO`       DOUBLE,
    `VLRCOMPRA`      DOUBLE,
    `VLRCUSTOMED`    DOUBLE,
    `DTALTERACAO`    DATE,
    `TABELA`         VARCHAR(5),
    `MARGEM`         DOUBLE,
    `VLRVENDA`       DOUBLE,
    `VLRCOMISSAO`    DOUBLE,
    `PVANTERIOR`     DOUBLE,
    `DESCOMAX`       DOUBLE,
    `TEMDESCO`       VARCHAR(5),
    `DTHR_ALTERACAO` DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    `ATUALIZADO`     VARCHAR(1) DEFAULT 'S',
    PRIMARY KEY (`ID`),
    -- cost of a product
    KEY `ix_kvtppc_produto` (`ID_PRODUTO`, `ID_FILIAL`),
    -- cost feed by date range
    KEY `ix_kvtppc_data` (`ID_FILIAL`, `DTALTERACAO`),
    -- incremental cost feed
    KEY `ix_kvtppc_alteracao` (`ID_FILIAL`, `DTHR_ALTERACAO`),
    -- feed of flagged rows
    KEY `ix_kvtppc_atualizado` (`ID_FILIAL`, `ATUALIZADO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Sale price per product, branch and price table.
CREATE TABLE IF NOT EXISTS `kvtppv` (
    `ID`              INT NOT NULL AUTO_INCREMENT,
    `ID_PRODUTO`      INT,
    `ID_FILIAL`       INT,
    `TABELA`          VARCHAR(5),
    `MARGEM`          DOUBLE,
    `VLRVENDA`        DOUBLE,
    `VLRCOMISSAO`     DOUBLE,
    `PVANTERIOR`      DOUBLE,
    `DESCOMAX`        DOUBLE,
    `TEMDESCO`        VARCHAR(5),
    `DTALTERACAO`     DATE,
    `DTVAL`           DATE,
    `HASH_TRIPA`      VARCHAR(64),
    `HASH_INCREMENTO` INT,
    `VLR_MINIMO`      DOUBLE,
    `DTHR_ALTERACAO`  DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    `ATUALIZADO`      VARCHAR(1) DEFAULT 'S',
    PRIMARY KEY (`ID`),
    -- price of a product; product feeds join on it
    KEY `ix_kvtppv_produto` (`ID_PRODUTO`, `ID_FILIAL`, `TABELA`),
    -- price feed by date range
    KEY `ix_kvtppv_data` (`ID_FILIAL`, `DTALTERACAO`),
    -- incremental price feed
    KEY `ix_kvtppv_alteracao` (`ID_FILIAL`, `DTHR_ALTERACAO`),
    -- feed of flagged rows
    KEY `ix_kvtppv_atualizado` (`ID_FILIAL`, `ATUALIZADO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Price tables.
CREATE TABLE IF NOT EXISTS `kvttab` (
    `TABELA` VARCHAR(5) NOT NULL,
    `NOME`   VARCHAR(60),
    PRIMARY KEY (`TABELA`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Price parameters proposed for the items of a purchase entry.
CREATE TABLE IF NOT EXISTS `kvtecp` (
    `ID`             INT NOT NULL,
    `ID_LOJA`        INT,
    `ID_ENTRADA`     INT,
    `ID_ITEM`        INT,
    `TABELA`         VARCHAR(5),
    `BASE_P_CALCULO` DOUBLE,
    `BASE_CALCULO`   DOUBLE,
    `MARGEM`         DOUBLE,
    `VLRVENDA`       DOUBLE,
    PRIMARY KEY (`ID`),
    -- parameters of an entry item
    KEY `ix_kvtecp_item` (`ID_ENTRADA`, `ID_ITEM`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Products of a purchase quotation.
CREATE TABLE IF NOT EXISTS `cotaitens` (
    `CODCOT`   INT NOT NULL,
    `CODPRD`   INT NOT NULL,
    `CODALT`   VARCHAR(15),
    `DSCPRD`   VARCHAR(100),
    `UNDPRD`   VARCHAR(6),
    `QNTPRD`   DOUBLE,
    `OBSERVA`  VARCHAR(255),
    `SITUACAO` VARCHAR(5),
    `CODFOR`   INT,
    `VLRUNI`   DOUBLE,
    `VLRTOT`   DOUBLE,
    `ALIIPI`   DOUBLE,
    `VLRIPI`   DOUBLE,
    `DIFICM`   DOUBLE,
    `TOTITE`   DOUBLE,
    `SALDO`    DOUBLE,
    `SEL`      VARCHAR(5),
    PRIMARY KEY (`CODCOT`, `CODPRD`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Suppliers' prices in a quotation: several suppliers may quote one product.
CREATE TABLE IF NOT EXISTS `cotapreco` (
    `CODCOT` INT,
    `CODPRD` INT,
    `DSCPRD` VARCHAR(100),
    `UNDPRD` VARCHAR(6),
    `CODFOR` INT,
    `DSCFOR` VARCHAR(60),
    `PRZENT` DOUBLE,
    `PRZPAG` DOUBLE,
    `QNTQNT` DOUBLE,
    `VLRUNI` DOUBLE,
    `TOTITE` DOUBLE,
    `VLRTOT` DOUBLE,
    `ALIIPI` DOUBLE,
    `VALIPI` DOUBLE,
    `DIFALQ` DOUBLE,
    `SELECI` VARCHAR(5),
    -- prices of a quotation line
    KEY `ix_cotapreco_produto` (`CODCOT`, `CODPRD`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Work table of the stock card, shared by every session and emptied for each card.
CREATE TABLE IF NOT EXISTS `movtoprd` (
    `ID`         INT NOT NULL AUTO_INCREMENT,
    `DATA`       DATE,
    `HORA`       VARCHAR(8),
    `OPER`       VARCHAR(1),
    `OPERACAO`   VARCHAR(1),
    `TIPO`       VARCHAR(1),
    `CODCLIFOR`  INT,
    `NMECLIFOR`  VARCHAR(100),
    `VENDEDOR`   VARCHAR(100),
    `ORIGEM`     VARCHAR(60),
    `NCUPOM`     INT,
    `NPEDIDO`    BIGINT,
    `NNOTA`      INT,
    `VALOR`      DOUBLE,
    `QUANTIDADE` DOUBLE,
    `SALDO`      DOUBLE,
    `mLote`      VARCHAR(30),
    PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
