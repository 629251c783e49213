-- Tables that only the export feeds read; other programs maintain them.
-- Loading creates missing tables only: it never drops or alters a table or row that exists, so it
-- is safe on a database already in use. No foreign keys: the recording methods are made to be
-- resent and write their rows in any order.
-- DTHR_ALTERACAO follows every change of its row and new rows start with ATUALIZADO "S", so the
-- export feeds see the rows that any program writes.

-- Discount classes of customers.
CREATE TABLE IF NOT EXISTS `comissao_classe` (
    `ID`             INT,
    `ID_CLIENTE`     INT,
    `ID_CLASSE`      INT,
    `VLRCOMIS`       DOUBLE,
    `DATA_ALTER`     DATE,
    `ID_FILIAL`      INT,
    `ID_TIPO`        INT,
    `DTHR_ALTERACAO` DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    `ATUALIZADO`     VARCHAR(1) DEFAULT 'S',
    KEY `ix_comissao_classe_id` (`ID`),
    -- classes of a customer
    KEY `ix_comissao_classe_cliente` (`ID_CLIENTE`),
    -- feed by date range
    KEY `ix_comissao_classe_data` (`DATA_ALTER`),
    -- incremental feed
    KEY `ix_comissao_classe_alteracao` (`DTHR_ALTERACAO`),
    -- feed of flagged rows
    KEY `ix_comissao_classe_atualizado` (`ATUALIZADO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Group parameters per branch.
CREATE TABLE IF NOT EXISTS `kvtgpa` (
    `GPAID`            INT,
    `GPAID_GRUPO`      INT,
    `GPAID_FILIAL`     INT,
    `GPAEST_NEGATIVO`  VARCHAR(5),
    `GPACOMISSAO`      DOUBLE,
    `GPADESCONTO`      DOUBLE,
    `GPAMARGEM`        DOUBLE,
    `GPAQTD_CAIXA_GTS` DOUBLE,
    `DTHR_ALTERACAO`   DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    KEY `ix_kvtgpa_id` (`GPAID`),
    -- group parameters of a branch, incremental feed
    KEY `ix_kvtgpa_alteracao` (`GPAID_FILIAL`, `DTHR_ALTERACAO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Quantity promotions of products.
CREATE TABLE IF NOT EXISTS `produto_promocao` (
    `ID`                        INT,
    `ID_FILIAL`                 INT,
    `ID_PRODUTO`                INT,
    `DATA_INICIO`               DATE,
    `DATA_FIM`                  DATE,
    `QUANTIDADE_EM_PROMOCAO`    DOUBLE,
    `QUANTIDADE_MAXIMA_CLIENTE` DOUBLE,
    `VALOR`                     DOUBLE,
    `PRD_COMBO`                 VARCHAR(5),
    KEY `ix_produto_promocao_id` (`ID`),
    -- promotions of a product
    KEY `ix_produto_promocao_produto` (`ID_PRODUTO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Ticket promotions.
CREATE TABLE IF NOT EXISTS `promocao_scanntech` (
    `ID`                INT,
    `CODIGO`            VARCHAR(20),
    `TITULO`            VARCHAR(100),
    `DESCRICAO`         VARCHAR(255),
    `TIPO`              VARCHAR(20),
    `DATA_INI`          DATE,
    `DATA_FIM`          DATE,
    `LIMITE_POR_TICKET` DOUBLE,
    `PRECO`             DOUBLE,
    `DESCONTO`          DOUBLE,
    `PAGA`              DOUBLE,
    `DESCRICAO_PRODUTO` VARCHAR(100),
    `COD_BARRA`         VARCHAR(20),
    `QTD_ITENS`         DOUBLE,
    `DTHR_ALTERACAO`    DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
    KEY `ix_promocao_scanntech_id` (`ID`),
    -- incremental feed
    KEY `ix_promocao_scanntech_alteracao` (`DTHR_ALTERACAO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Sale units of a product.
CREATE TABLE IF NOT EXISTS `unidade` (
    `ID`         INT,
    `CODIPROD`   INT,
    `SEQPRODI`   INT,
    `UNIDADE`    VARCHAR(6),
    `QUANTUNI`   DOUBLE,
    `VLRUNITA`   DOUBLE,
    `ID_PRODUTO` INT,
    KEY `ix_unidade_id` (`ID`),
    -- units of a product
    KEY `ix_unidade_produto` (`ID_PRODUTO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
