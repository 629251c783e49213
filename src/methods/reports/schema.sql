-- Work tables of the purchase-versus-sale reports, shared by every session and emptied by each run.
-- Loading creates missing tables only: it never drops or alters a table or row that exists, so it
-- is safe on a database already in use. No foreign keys: the recording methods are made to be
-- resent and write their rows in any order.

-- Work table of the purchase-versus-sale report by supplier.
CREATE TABLE IF NOT EXISTS `movtofor` (
    `CODFOR` INT,
    `NMEFOR` VARCHAR(60),
    `QTDCMP` DOUBLE,
    `QTDCPP` DOUBLE,
    `VLRCMP` DOUBLE,
    `VLRCPP` DOUBLE,
    `QTDVDA` DOUBLE,
    `QTDVDP` DOUBLE,
    `VLRVDA` DOUBLE,
    `VLRVDP` DOUBLE,
    `VLRLUC` DOUBLE,
    `VLRLUP` DOUBLE,
    -- the report matches its rows by supplier
    KEY `ix_movtofor` (`CODFOR`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Work table of the purchase-versus-sale report by group and subgroup.
CREATE TABLE IF NOT EXISTS `movtogrp` (
    `CODGRP` INT,
    `NMEGRP` VARCHAR(60),
    `CODSGP` INT,
    `NMESGP` VARCHAR(60),
    `QTDCMP` DOUBLE,
    `QTDCPP` DOUBLE,
    `VLRCMP` DOUBLE,
    `VLRCPP` DOUBLE,
    `QTDVDA` DOUBLE,
    `QTDVDP` DOUBLE,
    `VLRVDA` DOUBLE,
    `VLRVDP` DOUBLE,
    `VLRLUC` DOUBLE,
    `VLRLUP` DOUBLE,
    -- the report matches its rows by group and subgroup
    KEY `ix_movtogrp` (`CODGRP`, `CODSGP`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Work table of the sales report by salesperson and group.
CREATE TABLE IF NOT EXISTS `movtogrp_vend` (
    `idVendedor` INT,
    `VENDEDOR`   VARCHAR(60),
    `CODGRP`     INT,
    `NMEGRP`     VARCHAR(60),
    `CODSGP`     INT,
    `NMESGP`     VARCHAR(60),
    `QTDVDA`     DOUBLE,
    `QTDVDP`     DOUBLE,
    `VLRVDA`     DOUBLE,
    `VLRVDP`     DOUBLE,
    -- ordered by in the subgroup breakdown; left empty
    `NOME`       VARCHAR(60),
    -- the report matches its rows by salesperson and group
    KEY `ix_movtogrp_vend` (`idVendedor`, `CODGRP`, `CODSGP`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
