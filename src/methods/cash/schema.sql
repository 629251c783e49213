-- Cash registers: shifts, supplies and withdrawals, cash-book entries and the tables of the closing
-- summaries.
-- Loading creates missing tables only: it never drops or alters a table or row that exists, so it
-- is safe on a database already in use. No foreign keys: the recording methods are made to be
-- resent and write their rows in any order.

-- Cash shifts: a register of a branch opened on a date with a sequence number.
CREATE TABLE IF NOT EXISTS `caixamov` (
    `ID`                    INT NOT NULL AUTO_INCREMENT,
    `ID_GERADO_CAIXA`       INT,
    `CODFIL`                INT,
    `CODCAI`                INT,
    `DTAABE`                DATE,
    `SEQABE`                INT,
    `HORABE`                TIME,
    `USUABE`                INT,
    `USUABN`                VARCHAR(25),
    `NOMFIL`                VARCHAR(60),
    `NOMCAI`                VARCHAR(40),
    `DATFEC`                DATE,
    `HORFEC`                TIME,
    `USUFEC`                INT,
    `SITUACAO`              VARCHAR(1),
    `NUM_ECF`               VARCHAR(20),
    `ID_ECF_IMPRESSORA`     INT,
    `ID_ECF_TURNO`          INT,
    `ID_GERENTE_SUPERVISOR` INT,
    `IMPRESSO`              VARCHAR(1),
    `TOTAL_SUPRIMENTO`      DOUBLE,
    `TOTAL_SANGRIA`         DOUBLE,
    `TOTAL_NAO_FISCAL`      DOUBLE,
    `TOTAL_VENDA`           DOUBLE,
    `TOTAL_DESCONTO`        DOUBLE,
    `TOTAL_ACRESCIMO`       DOUBLE,
    `TOTAL_FINAL`           DOUBLE,
    `TOTAL_RECEBIDO`        DOUBLE,
    `TOTAL_TROCO`           DOUBLE,
    `TOTAL_CANCELADO`       DOUBLE,
    `DATA_SICRONIZACAO`     DATE,
    `HORA_SICRONIZACAO`     VARCHAR(8),
    PRIMARY KEY (`ID`),
    -- shift look-ups and the next sequence
    KEY `ix_caixamov_abertura` (`CODFIL`, `CODCAI`, `DTAABE`, `SEQABE`),
    -- uploads of a terminal's shift
    KEY `ix_caixamov_terminal` (`ID_GERADO_CAIXA`, `CODFIL`, `CODCAI`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Cash supplies (SS "E") and withdrawals (SS "S") of a shift.
CREATE TABLE IF NOT EXISTS `supsang` (
    `CONTROLE`           INT NOT NULL AUTO_INCREMENT,
    `SS`                 VARCHAR(1),
    `DATA`               DATE NOT NULL,
    `PAGTO`              VARCHAR(30),
    `VALOR`              DECIMAL(15,4),
    `OBS`                VARCHAR(35),
    `CODCAI`             INT,
    `CODEMP`             INT,
    `CXASEQ`             INT,
    `ID_ECF_MOVIMENTO`   INT,
    `DATA_SINCRONIZACAO` DATE,
    `HORA_SINCRONIZACAO` VARCHAR(8),
    PRIMARY KEY (`CONTROLE`),
    -- cash summaries of a shift
    KEY `ix_supsang_caixa` (`DATA`, `CODEMP`, `CODCAI`, `CXASEQ`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Cash-book entries.
CREATE TABLE IF NOT EXISTS `caixa4` (
    `CONTROLE`  INT NOT NULL AUTO_INCREMENT,
    `DATA`      DATE,
    `HISTORICO` VARCHAR(100),
    `NUMDOC`    VARCHAR(20),
    `VALOR`     DOUBLE,
    `OPERACAO`  VARCHAR(5),
    `CONTA`     INT,
    `CAIXA`     INT,
    `SEQTIT`    INT,
    `CODEMP`    INT,
    `SEQCAI`    INT,
    `CODOPE`    INT,
    `CODTPO`    VARCHAR(5),
    `MOVTO`     VARCHAR(5),
    `SEQORD`    INT,
    `PCONTA`    VARCHAR(20),
    PRIMARY KEY (`CONTROLE`),
    -- entries of a document
    KEY `ix_caixa4_documento` (`NUMDOC`, `SEQTIT`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Cash movements written by other programs.
CREATE TABLE IF NOT EXISTS `movcaixa` (
    `CONTROLE` INT NOT NULL,
    `NUMDOCUM` VARCHAR(20),
    `PARCMOVI` INT,
    `ORIGEMDC` VARCHAR(10),
    PRIMARY KEY (`CONTROLE`),
    -- movements of a document
    KEY `ix_movcaixa_documento` (`NUMDOCUM`, `PARCMOVI`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Bank transfers of employees' pay; the server numbers new rows itself.
CREATE TABLE IF NOT EXISTS `movtobanc` (
    `CONTROLE` INT NOT NULL,
    `CODFUN`   INT,
    `DTAPRG`   DATE,
    `VLRSAL`   DOUBLE,
    `DSCVAL`   DOUBLE,
    PRIMARY KEY (`CONTROLE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Fiscal closing amounts of a terminal's shift per payment type.
CREATE TABLE IF NOT EXISTS `ecf_fechamento` (
    `ID_ECF_MOVIMENTO` INT,
    `TIPO_PAGAMENTO`   VARCHAR(30),
    `VALOR`            DOUBLE,
    `SINCRONIZADO`     VARCHAR(1),
    -- closing of a shift
    KEY `ix_ecf_fechamento_movimento` (`ID_ECF_MOVIMENTO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Lends its columns to the cash summary; emptied on every summary.
CREATE TABLE IF NOT EXISTS `resumocx` (
    `CODIGO`     INT,
    `DATA`       DATE,
    `TPPAGTO`    VARCHAR(30),
    `SUPRIMENTO` DOUBLE,
    `VENDA`      DOUBLE,
    `VENDAECF`   DOUBLE,
    `TOT_VENDA`  DOUBLE,
    `RECEB`      DOUBLE,
    `PAGTO`      DOUBLE,
    `SANGRIA`    DOUBLE,
    `TOTAL`      DOUBLE,
    `XEROX`      DOUBLE,
    `PRODESP`    DOUBLE,
    `rcSLDANT`   DOUBLE,
    `NEGOC`      DOUBLE,
    `rQTDVENDA`  DOUBLE,
    `rTROCO`     DOUBLE,
    `rDESCONTO`  DOUBLE,
    `rACRESCIMO` DOUBLE,
    `VALOR`      DOUBLE,
    `RECARGA`    DOUBLE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
