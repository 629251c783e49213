-- Bar and restaurant table orders, their items, and the menu complements and notes.
-- Loading creates missing tables only: it never drops or alters a table or row that exists, so it
-- is safe on a database already in use. No foreign keys: the recording methods are made to be
-- resent and write their rows in any order.

-- Table orders of bars and restaurants; an order is open while TAG is "A".
CREATE TABLE IF NOT EXISTS `pedidos` (
    `CODIGO`                      INT NOT NULL AUTO_INCREMENT,
    `NUMERO`                      INT,
    `TAG`                         VARCHAR(5),
    `STATUS_PEDIDO`               VARCHAR(5),
    `CONTASOLICITADA`             VARCHAR(5),
    `DATAABERTURA`                DATETIME,
    `DATAFECHAMENTO`              DATETIME,
    `ID_CLIENTE`                  INT,
    `NOME`                        VARCHAR(60),
    `CODIGOCOLABORADOR`           INT,
    `QTD_PARTICIPANTE_CONTA`      INT,
    `VLR_POR_PESSOA`              DOUBLE,
    `VALORTOTALITENS`             DOUBLE,
    `TOTALDESCONTO`               DOUBLE,
    `SUBTOTALPAGO`                DOUBLE,
    `TOTALSERVICO`                DOUBLE,
    `VALORENTREGA`                DOUBLE,
    `VALOR_COUVERT`               DOUBLE,
    `CALCULA_COUVERT`             VARCHAR(5),
    `TROCO`                       DOUBLE,
    `CODIGOCONTATOFIADO`          INT,
    `CODIGOCONTATOCLIENTE`        INT,
    `TIPODOCUMENTODESTINATARIO`   VARCHAR(10),
    `NUMERODOCUMENTODESTINATARIO` VARCHAR(20),
    `NOTAEMITIDA`                 VARCHAR(5),
    `ID_EMPRESA`                  INT,
    `ID_ECF_CAIXA`                INT,
    `IDTURNO`                     INT,
    `TIPO_PED`                    VARCHAR(10),
    `CCF`                         INT,
    `SITUACAO`                    VARCHAR(5),
    PRIMARY KEY (`CODIGO`),
    -- open order of a table
    KEY `ix_pedidos_mesa` (`NUMERO`, `TAG`),
    -- orders by opening moment
    KEY `ix_pedidos_abertura` (`DATAABERTURA`),
    -- orders by closing moment
    KEY `ix_pedidos_fechamento` (`DATAFECHAMENTO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Items of a table order.
CREATE TABLE IF NOT EXISTS `itenspedido` (
    `CODIGO`         INT NOT NULL AUTO_INCREMENT,
    `CODIGOPEDIDO`   INT,
    `ITEM`           INT,
    `ITEM_COMP`      INT,
    `CODIGOPRODUTO`  INT,
    `QUANTIDADE`     DOUBLE,
    `QTD_MONTADA`    DOUBLE,
    `VALORUNITARIO`  DOUBLE,
    `VALOR_TOTAL`    DOUBLE,
    `DESCONTO`       DOUBLE,
    `VALOR_LIQUIDO`  DOUBLE,
    `VALOR_TAXA`     DOUBLE,
    `PRECOCUSTO`     DOUBLE,
    `DETALHES`       VARCHAR(255),
    `TAMANHO`        VARCHAR(20),
    `IMPRESSO`       VARCHAR(5),
    `JUNCAOMESA`     VARCHAR(5),
    `ID_COLABORADOR` INT,
    `FLAG`           VARCHAR(5),
    `HORA_PED`       VARCHAR(8),
    PRIMARY KEY (`CODIGO`),
    -- items of an order
    KEY `ix_itenspedido_pedido` (`CODIGOPEDIDO`, `ITEM`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Complements offered with menu items.
CREATE TABLE IF NOT EXISTS `complementos` (
    `CODIGO`    INT NOT NULL,
    `DESCRICAO` VARCHAR(60),
    `VALOR`     DOUBLE,
    PRIMARY KEY (`CODIGO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Complements a product group offers.
CREATE TABLE IF NOT EXISTS `grupos_complementos` (
    `CODIGOGRUPOS`      INT,
    `CODIGOCOMPLEMENTO` INT,
    -- complements of a group
    KEY `ix_grupos_complementos` (`CODIGOGRUPOS`, `CODIGOCOMPLEMENTO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Preparation notes.
CREATE TABLE IF NOT EXISTS `observacoes` (
    `CODIGO`    INT NOT NULL,
    `DESCRICAO` VARCHAR(100),
    PRIMARY KEY (`CODIGO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Preparation notes a product group offers.
CREATE TABLE IF NOT EXISTS `grupos_observacoes` (
    `CODIGOGRUPOS`     INT,
    `CODIGOOBSERVACAO` INT,
    -- notes of a group
    KEY `ix_grupos_observacoes` (`CODIGOGRUPOS`, `CODIGOOBSERVACAO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Guests' satisfaction answers.
CREATE TABLE IF NOT EXISTS `pesquisa` (
    `DT_PESQUISA`  DATETIME,
    `BEM_ATENDIDO` VARCHAR(5),
    `QUALIDADE`    VARCHAR(20)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
