#include "methods/reports/comparison.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include "methods/sales/sale_of_row.h"
#include "module/db/error.h"

namespace quorvi::methods::reports {
namespace {

using namespace module::notation;

// Items of closed entries whose operation moves goods (A item, B entry, D product, E type).
constexpr const char* kPurchases =
    "FROM entrprod A INNER JOIN entrada B ON B.CODENTRADA = A.CODENTRADA "
    "INNER JOIN produto D ON D.CODI = A.COD INNER JOIN tipnf E ON E.TIPNF = B.CFO ";
constexpr const char* kPurchasesWhere =
    " WHERE E.GRMOV = 'S' AND B.FLGENC = 'S' AND B.DATAMOV BETWEEN :DataInicial AND :DataFinal";
// Items of finished sales whose operation issues orders.
const std::string kSales =
    "FROM vendasprod A INNER JOIN venda B ON " + sales::sale_of_row("B", "A", "ID_EMPRESA") +
    " INNER JOIN produto D ON D.CODI = A.CODI INNER JOIN tipnf E ON E.TIPNF = B.CFO ";
constexpr const char* kSalesWhere =
    " WHERE E.EMITPED = 'S' AND B.SITUACAO = 'F' AND B.DATA BETWEEN :DataInicial AND :DataFinal";
constexpr const char* kNotCancelled = " AND A.CANCELADO <> 'S'";

// The measures; the value share leaves the discount out of its numerator, as it always has.
constexpr const char* kPurchaseTotals =
    "SELECT COALESCE(SUM(A.QT), 0) AS QTENTTOT, COALESCE(SUM(A.VLRTOT - A.DESCVLR + "
    "A.VLRDISPFIN + A.VLRFRETE + A.VLRIPI + A.VLROUTRO_V), 0) AS VLRENTTOT ";
constexpr const char* kPurchaseMeasures =
    "SUM(A.QT), ROUND(((SUM(A.QT) / NULLIF(:QTENTTOT, 0)) * 100), 2), "
    "SUM(A.VLRTOT - A.DESCVLR + A.VLRDISPFIN + A.VLRFRETE + A.VLRIPI + A.VLROUTRO_V), "
    "ROUND(((SUM(A.VLRTOT + A.VLRDISPFIN + A.VLRFRETE + A.VLRIPI + A.VLROUTRO_V) / "
    "NULLIF(:VLRENTTOT, 0)) * 100), 2) ";
constexpr const char* kSaleTotals =
    "SELECT COALESCE(SUM(A.QUANTIDADE), 0) AS QTSAITOT, COALESCE(SUM(A.VLRTOTAL - A.VLRDESC - "
    "A.vpDESCCRT - A.vpVLRARRED), 0) AS VLRSAITOT ";
constexpr const char* kSaleMeasures =
    "SUM(A.QUANTIDADE) AS QTD, ROUND(((SUM(A.QUANTIDADE) / NULLIF(:QTSAITOT, 0)) * 100), 2) AS "
    "QTDP, ROUND(SUM(A.VLRTOTAL - A.VLRDESC - A.vpDESCCRT - A.vpVLRARRED), 2) AS VLR, "
    "ROUND(((SUM(A.VLRTOTAL - A.VLRDESC - A.vpDESCCRT - A.vpVLRARRED) / NULLIF(:VLRSAITOT, 0)) "
    "* 100), 2) AS VLRP ";

// The profit share of a row; 0 where sales and purchases of the period are equal, which
// would otherwise leave the share undefined and fail the whole report.
constexpr const char* kProfitShare =
    "CASE WHEN :VLRSAITOT - :VLRENTTOT = 0 THEN 0 ELSE (:VLR - {purchased}) / "
    "(:VLRSAITOT - :VLRENTTOT) * 100 END";

// The columns of the report by salesperson, NOME (which the subgroup breakdown orders by) after
// the others, whatever order an older table holds them in.
constexpr const char* kSalespersonColumns =
    "idVendedor, VENDEDOR, CODGRP, NMEGRP, CODSGP, NMESGP, QTDVDA, QTDVDP, VLRVDA, VLRVDP, NOME";

// One way of breaking the period down: the work table, its key and name columns, and how the
// rows' codes and names are read from the joined tables.
struct Breakdown {
    std::string table;
    std::vector<std::string> keys;   // work-table columns of the row's codes
    std::vector<std::string> names;  // work-table columns of the row's names, one per code
    std::string codes_and_names;     // selected as CODE0, NAME0[, CODE1, NAME1]
    std::string joins;               // the tables the codes and names come from
    std::string group_by;
};

std::string replaced(std::string text, std::string_view what, std::string_view with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator,
                   std::string_view prefix = "", std::string_view suffix = "") {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += std::string(prefix) + item + std::string(suffix);
    }
    return out;
}

// The period's totals `names`, bound by their names for the share expressions.
void add_totals(db::Connection& conn, const std::string& sql, db::Params& p,
                std::initializer_list<const char*> names) {
    const db::Result totals = conn.fetch_all(sql, p);
    for (const char* name : names) p.set(name, totals.at(0, name));
}

// The rows of `b` sold in the period, each matched to the work table's row by its codes and
// updated, or inserted when it has none. With purchases, the profit columns compare the two.
void merge_sales(db::Connection& conn, const Breakdown& b, const std::string& filters, db::Params p,
                 bool with_profit, const std::vector<std::string>& also_updated) {
    const db::Result rows = conn.fetch_all(
        "SELECT " + b.codes_and_names + ", " + kSaleMeasures + kSales + b.joins + kSalesWhere +
            filters + (with_profit ? kNotCancelled : "") + " GROUP BY " + b.group_by,
        p);
    std::string match;
    std::vector<std::string> set = {"QTDVDA = :QTD", "QTDVDP = :QTDP", "VLRVDA = :VLR",
                                    "VLRVDP = :VLRP"};
    for (std::size_t k = 0; k < b.keys.size(); ++k)
        match += (k ? " AND " : " WHERE ") + b.keys[k] + " = :CODE" + std::to_string(k);
    for (const auto& column : also_updated) {
        const auto k = std::find(b.names.begin(), b.names.end(), column) - b.names.begin();
        set.push_back(column + " = :NAME" + std::to_string(k));
    }
    std::vector<std::string> columns = b.keys;
    std::vector<std::string> values;
    for (std::size_t k = 0; k < b.keys.size(); ++k) values.push_back(":CODE" + std::to_string(k));
    for (std::size_t k = 0; k < b.names.size(); ++k) {
        columns.push_back(b.names[k]);
        values.push_back(":NAME" + std::to_string(k));
    }
    for (const char* c : {"QTDVDA", "QTDVDP", "VLRVDA", "VLRVDP"}) columns.push_back(c);
    for (const char* v : {":QTD", ":QTDP", ":VLR", ":VLRP"}) values.push_back(v);
    if (with_profit) {
        set.push_back("VLRLUC = :VLR - COALESCE(VLRCMP, 0)");
        set.push_back("VLRLUP = " + replaced(kProfitShare, "{purchased}", "COALESCE(VLRCMP, 0)"));
        columns.push_back("VLRLUC");
        columns.push_back("VLRLUP");
        values.push_back(":VLR");
        values.push_back(replaced(kProfitShare, "{purchased}", "0"));
    }
    const std::string update = "UPDATE " + b.table + " SET " + joined(set, ", ") + match;
    const std::string insert = "INSERT INTO " + b.table + " (" + joined(columns, ", ") +
                               ") VALUES (" + joined(values, ", ") + ")";
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        for (std::size_t k = 0; k < b.keys.size(); ++k) {
            p.set("CODE" + std::to_string(k), rows.at(r, "CODE" + std::to_string(k)));
        }
        for (std::size_t k = 0; k < b.names.size(); ++k) {
            p.set("NAME" + std::to_string(k), rows.at(r, "NAME" + std::to_string(k)));
        }
        for (const char* m : {"QTD", "QTDP", "VLR", "VLRP"}) p.set(m, rows.at(r, m));
        if (conn.execute(update, p).affected_rows == 0) conn.execute(insert, p);
    }
}

// Empties the work table under its lock, fills it by `fill` and answers its rows in `order`,
// with the columns `columns`.
Result run_report(Call& c, const std::string& table, const std::string& order,
                  const std::function<void(db::Connection&)>& fill,
                  const std::string& columns = "*") {
    db::Connection& conn = c.db();
    auto lock = std::make_unique<module::NamedLock>(conn, "quorvi.report." + table,
                                                    "The report table " + table);
    conn.execute("DELETE FROM " + table);
    fill(conn);
    Query q{"Q", "SELECT " + columns + " FROM " + table + order, {}};
    return std::make_unique<module::LockedQueryResult>(c.lease(), std::move(lock), std::move(q),
                                                       c.passwords());
}

// The tables the period's totals join, for purchases and for sales.
struct TotalJoins {
    std::string purchases;
    std::string sales;
};

// Purchases and sales of the period per row of `b`: totals, purchase rows, then sales merged in.
void compare(db::Connection& conn, const Breakdown& b, db::Params p, const TotalJoins& total_joins,
             const std::string& total_filters, const std::string& row_filters) {
    add_totals(conn,
               kPurchaseTotals + std::string(kPurchases) + total_joins.purchases + kPurchasesWhere +
                   total_filters,
               p, {"QTENTTOT", "VLRENTTOT"});
    add_totals(conn,
               kSaleTotals + std::string(kSales) + total_joins.sales + kSalesWhere + total_filters +
                   kNotCancelled,
               p, {"QTSAITOT", "VLRSAITOT"});
    // In the order the rows select them: each code, then its name.
    std::vector<std::string> columns;
    for (std::size_t k = 0; k < b.keys.size(); ++k) {
        columns.push_back(b.keys[k]);
        columns.push_back(b.names[k]);
    }
    for (const char* c : {"QTDCMP", "QTDCPP", "VLRCMP", "VLRCPP"}) columns.push_back(c);
    conn.execute("INSERT INTO " + b.table + " (" + joined(columns, ", ") + ") SELECT " +
                     b.codes_and_names + ", " + kPurchaseMeasures + kPurchases + b.joins +
                     kPurchasesWhere + row_filters + " GROUP BY " + b.group_by,
                 p);
    merge_sales(conn, b, row_filters, std::move(p), true, {});
}

db::Params period(const Call& c) {
    db::Params p = c.params();
    for (const char* total : {"QTENTTOT", "VLRENTTOT", "QTSAITOT", "VLRSAITOT"}) p.set(total, 0);
    return p;
}

const char* mascfem_of(std::int32_t id) {
    return id == 1 ? "M" : id == 2 ? "F" : nullptr;
}

Result by_supplier(Call& c) {
    db::Params p = period(c);
    const std::string filter = c.args().integer("idForn") > 0 ? " AND D.FORNECEDOR = :idForn" : "";
    const Breakdown b{"movtofor",
                      {"CODFOR"},
                      {"NMEFOR"},
                      "MIN(C.CODIFOR) AS CODE0, C.NOME AS NAME0",
                      "INNER JOIN fornecedor C ON C.CODIFOR = D.FORNECEDOR",
                      "C.NOME"};
    return run_report(c, "movtofor", "",
                      [&](db::Connection& conn) { compare(conn, b, p, {}, filter, filter); });
}

Result by_group(Call& c) {
    const auto& a = c.args();
    db::Params p = period(c);
    const bool subgroups = a.boolean("MovSubGp");
    const char* mascfem = mascfem_of(a.integer("idMascFem"));
    if (mascfem) p.set("mascfem", mascfem);
    std::string keys = a.integer("idGrupo") >= 1 ? " AND D.GRUPO = :idGrupo" : "";
    if (subgroups && a.integer("idSubGrupo") >= 1) keys += " AND D.CODSUBGP = :idSubGrupo";
    // The totals filter the sex on the finest level of the breakdown, the rows on the group.
    // By subgroup, products without one count in the sales totals only.
    TotalJoins total_joins = {"LEFT JOIN grupo C ON C.CODI = D.GRUPO ",
                              "LEFT JOIN grupo C ON C.CODI = D.GRUPO "};
    std::string total_filters = keys;
    if (subgroups) {
        const std::string subgroup =
            "JOIN subgrupo F ON D.GRUPO = F.CODGRUPO AND D.CODSUBGP = F.CODSUBGP ";
        total_joins.purchases += "INNER " + subgroup;
        total_joins.sales += "LEFT " + subgroup;
    }
    if (mascfem)
        total_filters += subgroups ? " AND F.MASCFEM = :mascfem" : " AND C.MASCFEM = :mascfem";
    const std::string row_filters = keys + (mascfem ? " AND C.MASCFEM = :mascfem" : "");
    // Sold items of products without a subgroup count in the totals and in no row.
    const Breakdown b =
        subgroups
            ? Breakdown{"movtogrp",
                        {"CODGRP", "CODSGP"},
                        {"NMEGRP", "NMESGP"},
                        "MIN(C.CODI) AS CODE0, C.DESCRICAO AS NAME0, MIN(F.CODSUBGP) AS CODE1, "
                        "F.DESCRICA AS NAME1",
                        "INNER JOIN grupo C ON C.CODI = D.GRUPO INNER JOIN subgrupo F ON "
                        "D.GRUPO = F.CODGRUPO AND D.CODSUBGP = F.CODSUBGP",
                        "C.DESCRICAO, F.DESCRICA"}
            : Breakdown{"movtogrp",
                        {"CODGRP"},
                        {"NMEGRP"},
                        "MIN(C.CODI) AS CODE0, C.DESCRICAO AS NAME0",
                        "INNER JOIN grupo C ON C.CODI = D.GRUPO",
                        "C.DESCRICAO"};
    return run_report(c, "movtogrp", " ORDER BY NMEGRP, NMESGP", [&](db::Connection& conn) {
        compare(conn, b, p, total_joins, total_filters, row_filters);
    });
}

Result by_salesperson(Call& c) {
    const auto& a = c.args();
    db::Params p = period(c);
    const bool subgroups = a.boolean("MovSubGp");
    std::string filters = a.text("sVendedor").empty() ? "" : " AND B.VENDEDOR = :sVendedor";
    if (a.integer("idGrupo") >= 1) filters += " AND D.GRUPO = :idGrupo";
    if (subgroups && a.integer("idSubGrupo") >= 1) filters += " AND D.CODSUBGP = :idSubGrupo";
    const std::string seller_and_group =
        "INNER JOIN vendedor VD ON VD.VENDEDOR = B.VENDEDOR INNER JOIN grupo C ON C.CODI = D.GRUPO";
    const Breakdown b =
        subgroups ? Breakdown{"movtogrp_vend",
                              {"idVendedor", "CODGRP", "CODSGP"},
                              {"VENDEDOR", "NMEGRP", "NMESGP"},
                              "MIN(VD.CODVEN) AS CODE0, VD.NOME AS NAME0, MIN(C.CODI) AS CODE1, "
                              "C.DESCRICAO AS NAME1, MIN(F.CODSUBGP) AS CODE2, F.DESCRICA AS NAME2",
                              seller_and_group +
                                  " INNER JOIN subgrupo F ON D.GRUPO = F.CODGRUPO AND D.CODSUBGP = "
                                  "F.CODSUBGP",
                              "VD.NOME, C.DESCRICAO, F.DESCRICA"}
                  : Breakdown{"movtogrp_vend",
                              {"idVendedor", "CODGRP"},
                              {"VENDEDOR", "NMEGRP"},
                              "VD.CODVEN AS CODE0, MIN(VD.NOME) AS NAME0, MIN(C.CODI) AS CODE1, "
                              "C.DESCRICAO AS NAME1",
                              seller_and_group,
                              "VD.CODVEN, C.DESCRICAO"};
    const std::string order =
        subgroups ? " ORDER BY NOME, NMEGRP, NMESGP" : " ORDER BY VENDEDOR, NMEGRP, NMESGP";
    return run_report(
        c, "movtogrp_vend", order,
        [&](db::Connection& conn) {
            // Sales only, cancelled items included.
            add_totals(conn, kSaleTotals + std::string(kSales) + kSalesWhere + filters, p,
                       {"QTSAITOT", "VLRSAITOT"});
            merge_sales(conn, b, filters, p, false,
                        subgroups ? std::vector<std::string>{}
                                  : std::vector<std::string>{"VENDEDOR", "NMEGRP"});
        },
        kSalespersonColumns);
}

}  // namespace

void register_comparison(module::Module& m) {
    m.method("RelDemoCmpVdaFor", MethodKind::ReadWorkTable,
             {{"DataInicial", ParamType::DateTime},
              {"DataFinal", ParamType::DateTime},
              {"idForn", ParamType::Integer}},
             ResultType::DataSets, by_supplier);
    m.method("RelDemoCmpVdaGrp", MethodKind::ReadWorkTable,
             {{"DataInicial", ParamType::DateTime},
              {"DataFinal", ParamType::DateTime},
              {"idGrupo", ParamType::Integer},
              {"idSubGrupo", ParamType::Integer},
              {"idMascFem", ParamType::Integer},
              {"MovSubGp", ParamType::Boolean}},
             ResultType::DataSets, by_group);
    m.method("RelDemoCmpVdaVend", MethodKind::ReadWorkTable,
             {{"DataInicial", ParamType::DateTime},
              {"DataFinal", ParamType::DateTime},
              {"sVendedor", ParamType::String},
              {"idGrupo", ParamType::Integer},
              {"idSubGrupo", ParamType::Integer},
              {"MovSubGp", ParamType::Boolean}},
             ResultType::DataSets, by_salesperson);
}

}  // namespace quorvi::methods::reports
