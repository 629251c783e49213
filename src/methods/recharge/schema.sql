-- Prepaid-recharge operators, their products and the recharges sold.
-- Loading creates missing tables only: it never drops or alters a table or row that exists, so it
-- is safe on a database already in use. No foreign keys: the recording methods are made to be
-- resent and write their rows in any order.

-- Prepaid-recharge operators.
CREATE TABLE IF NOT EXISTS `operadoras` (
    `CONTROLE`                   INT NOT NULL,
    `CODIGOOPERADORA`            VARCHAR(20),
    `NOMEOPERADORA`              VARCHAR(60),
    `ULTIMAATUALIZACAOOPERADORA` DATETIME,
    `TIPOOPERADORA`              VARCHAR(20),
    PRIMARY KEY (`CONTROLE`),
    -- operators by code
    KEY `ix_operadoras_codigo` (`CODIGOOPERADORA`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- States an operator serves.
CREATE TABLE IF NOT EXISTS `operadoraestados` (
    `CONTROLE`        INT NOT NULL,
    `CODIGOOPERADORA` VARCHAR(20),
    `ESTADOOPERADORA` VARCHAR(5),
    PRIMARY KEY (`CONTROLE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Operators' recharge products.
CREATE TABLE IF NOT EXISTS `operadoraprodutos` (
    `CONTROLE`               INT NOT NULL,
    `CODIGOOPERADORA`        VARCHAR(20),
    `CODIGOPRODUTO`          VARCHAR(20),
    `NOMEPRODUTO`            VARCHAR(100),
    `PRECOCOMPRAPRODUTO`     DOUBLE,
    `PRECOVENDAPRODUTO`      DOUBLE,
    `PRECOVARIAVELPRODUTO`   DOUBLE,
    `VALORMINIMOPRODUTO`     DOUBLE,
    `VALORMAXIMOPRODUTO`     DOUBLE,
    `VALORINCREMENTOPRODUTO` DOUBLE,
    `VALIDADEPRODUTO`        INT,
    `MODELORECARGA`          VARCHAR(20),
    PRIMARY KEY (`CONTROLE`),
    -- products of an operator
    KEY `ix_operadoraprodutos_operadora` (`CODIGOOPERADORA`, `CODIGOPRODUTO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Area codes where an online product is offered.
CREATE TABLE IF NOT EXISTS `operaprodonline` (
    `CONTROLE`        INT NOT NULL,
    `CODIGOOPERADORA` VARCHAR(20),
    `CODIGOPRODUTO`   VARCHAR(20),
    `DDDPRODUTO`      VARCHAR(10),
    PRIMARY KEY (`CONTROLE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- States where a PIN product is offered.
CREATE TABLE IF NOT EXISTS `operaprodpin` (
    `CONTROLE`          INT NOT NULL,
    `CODIGOOPERADORA`   VARCHAR(20),
    `CODIGOPRODUTO`     VARCHAR(20),
    `ESTADOSPRODUTOPIN` VARCHAR(255),
    PRIMARY KEY (`CONTROLE`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Recharges sold.
CREATE TABLE IF NOT EXISTS `operadoravendas` (
    `CONTROLE`        INT NOT NULL,
    `COD_ONLINE`      INT,
    `CONTROLEPRODUTO` INT,
    `CODIGOOPERADORA` VARCHAR(20),
    `OPERADORA`       VARCHAR(60),
    `CODIGOPRODUTO`   VARCHAR(20),
    `NOMEPRODUTO`     VARCHAR(100),
    `REENVIO`         VARCHAR(5),
    `PRECO`           DOUBLE,
    `FACE`            DOUBLE,
    `VENCIMENTO`      DATE,
    `PAGO`            VARCHAR(5),
    `PIN`             VARCHAR(60),
    `LOTE`            VARCHAR(30),
    `SERIE`           VARCHAR(30),
    `DDD`             VARCHAR(5),
    `FONE`            VARCHAR(20),
    `CODIGOASSINANTE` VARCHAR(30),
    `MENSAGEM`        VARCHAR(255),
    `NSU`             INT,
    `DATARV`          DATETIME,
    `POSSUIBOLETO`    VARCHAR(5),
    `UF_TERMINAL`     VARCHAR(2),
    `ID_TERMINAL`     VARCHAR(20),
    `USUARIO_LOCAL`   VARCHAR(30),
    `STATUS`          VARCHAR(20),
    `DATASIS`         DATE,
    `HORASIS`         TIME,
    PRIMARY KEY (`CONTROLE`),
    -- sales by date
    KEY `ix_operadoravendas_data` (`DATASIS`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
