// The purchase-versus-sale comparison reports through HTTP: figures against sums computed
// here, and runs at the same time kept apart.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <map>
#include <optional>

#include "method_test.h"

namespace quorvi::test {
namespace {

// Checks the reports that compare purchases with sales by supplier, by group or subgroup, and by
// salesperson. The constant purchases and sales are both stored by the fixture and summed in the
// tests, so expected figures follow from the same data the server reads. Answers are turned into
// maps by a name column and compared figure by figure, with null kept apart from zero. The last
// test runs two periods at once, with a trigger slowing the inserts, to show that neither run
// answers the other's rows.
const std::string kMarch = "2026-03-01/2026-03-31%2023:59:59";
// Each period is two path segments, start and end. %20 is an encoded space, and the time 23:59:59
// keeps the whole last day inside.
const std::string kApril = "2026-04-01/2026-04-30%2023:59:59";

// A percentage rounded to two decimals: share(10, 15) is 66.666..., times 100 gives 6666.67,
// rounds to 6667 and ends as 66.67. The total must not be zero.
double share(double part, double total) {
    return std::round(part / total * 100 * 100) / 100;
}

// One purchase item and one sale item, as the fixture stores them.
struct Purchase {
    int entry, product;
    double qt, total, discount, finance, freight, ipi, other;
    // What the purchase cost after discount and charges. The first item gives 100 - 10 + 1 + 2 + 3
    // + 4 = 100.
    double value() const { return total - discount + finance + freight + ipi + other; }
    // The numerator of the report's purchase value share, which does not subtract the discount:
    // 110 for the first item, against a value of 100.
    double share_base() const { return total + finance + freight + ipi + other; }
};
struct Sale {
    int sale, product;
    double qt, total, discount, card, rounding;
    const char* cancelled;
    // What the sale brought in after its three deductions: 80 - 2 - 1 - 0.5 = 76.5 for the first
    // item.
    double value() const { return total - discount - card - rounding; }
};

// March: supplier 1 (product 10, group 1 subgroup 1), supplier 2 (product 11, group 2
// subgroup 1) and supplier 3 (product 12, group 2, no subgroup). April: sales equal purchases.
const Purchase kPurchases[] = {{1, 10, 10, 100, 10, 1, 2, 3, 4},
                               {1, 11, 5, 50, 0, 0, 0, 0, 0},
                               {2, 10, 100, 1000, 0, 0, 0, 0, 0},  // entry still open
                               {3, 11, 7, 45, 0, 0, 0, 0, 0}};     // April
// The cancelled item has a value of 99, larger than the others in March, so a report that wrongly
// counts or skips it is far off. The April sale matches its purchase in value, 45, but not in
// quantity, 3 against 7.
const Sale kSales[] = {{1, 10, 4, 80, 2, 1, 0.5, "N"},
                       {1, 12, 2, 30, 0, 0, 0, "N"},
                       {1, 11, 1, 99, 0, 0, 0, "S"},
                       {2, 11, 3, 45, 0, 0, 0, "N"}};  // April

class Comparison : public MethodTest {
  protected:
    void SetUp() override {
        MethodTest::SetUp();
        // A run that was broken off before TearDown may have left the trigger behind, and it would
        // slow the inserts into movtofor in every test.
        sql().execute("DROP TRIGGER IF EXISTS reports_test_slow");
        for (const char* t :
             {"entrprod", "entrada", "produto", "tipnf", "vendasprod", "venda", "fornecedor",
              "grupo", "subgrupo", "vendedor", "movtofor", "movtogrp", "movtogrp_vend"})
            sql().execute(std::string("DELETE FROM ") + t);
        sql().execute(
            "INSERT INTO tipnf (TIPNF, GRMOV, EMITPED) VALUES ('1102', 'S', 'N'), "
            "('5102', 'N', 'S')");
        sql().execute(
            "INSERT INTO fornecedor (CODIFOR, NOME) VALUES (1, 'Alfa'), (2, 'Beta'), "
            "(3, 'Gama')");
        sql().execute(
            "INSERT INTO grupo (CODI, DESCRICAO, MASCFEM) VALUES (1, 'Bebidas', 'M'), "
            "(2, 'Comidas', 'F')");
        sql().execute(
            "INSERT INTO subgrupo (CODGRUPO, CODSUBGP, DESCRICA, MASCFEM) VALUES "
            "(1, 1, 'Cerveja', 'M'), (2, 1, 'Doces', 'F')");
        sql().execute(
            "INSERT INTO produto (CODI, FORNECEDOR, GRUPO, CODSUBGP) VALUES "
            "(10, 1, 1, 1), (11, 2, 2, 1), (12, 3, 2, NULL)");
        // Sales refer to a salesperson by the text code in VENDEDOR, while the report answers
        // CODVEN as idVendedor and the name under VENDEDOR.
        sql().execute(
            "INSERT INTO vendedor (CODVEN, VENDEDOR, NOME) VALUES (1, '01', 'Ana'), "
            "(2, '02', 'Bia')");
        sql().execute(
            "INSERT INTO entrada (CODENTRADA, CFO, FLGENC, DATAMOV) VALUES "
            "(1, '1102', 'S', '2026-03-05'), (2, '1102', 'N', '2026-03-05'), "
            "(3, '1102', 'S', '2026-04-10')");
        // The number runs on through both loops, 1 to 4 for purchases and 5 to 8 for sales, so no
        // item number repeats within an entry or a sale.
        int seq = 0;
        for (const auto& p : kPurchases)
            sql().execute(
                "INSERT INTO entrprod (CODENTRADA, SEQITEM, COD, QT, VLRTOT, DESCVLR, VLRDISPFIN, "
                "VLRFRETE, VLRIPI, VLROUTRO_V) VALUES (:e, :s, :p, :q, :t, :d, :f, :fr, :i, :o)",
                {{"e", p.entry},
                 {"s", ++seq},
                 {"p", p.product},
                 {"q", p.qt},
                 {"t", p.total},
                 {"d", p.discount},
                 {"f", p.finance},
                 {"fr", p.freight},
                 {"i", p.ipi},
                 {"o", p.other}});
        // Both sales share the key 'K' and differ by COD_VENDA. Salesperson 01 has the March sale
        // and 02 the April one, which is why a March report for 02 is empty.
        sql().execute(
            "INSERT INTO venda (CHAVE, COD_VENDA, CODEMP, CFO, SITUACAO, DATA, VENDEDOR) "
            "VALUES ('K', 1, 1, '5102', 'F', '2026-03-06', '01'), "
            "('K', 2, 1, '5102', 'F', '2026-04-12', '02')");
        for (const auto& s : kSales)
            sql().execute(
                "INSERT INTO vendasprod (CHAVE, COD_VENDA, SEQITEM, CODI, QUANTIDADE, VLRTOTAL, "
                "VLRDESC, vpDESCCRT, vpVLRARRED, CANCELADO) VALUES ('K', :v, :s, :p, :q, :t, :d, "
                ":c, :r, :x)",
                {{"v", s.sale},
                 {"s", ++seq},
                 {"p", s.product},
                 {"q", s.qt},
                 {"t", s.total},
                 {"d", s.discount},
                 {"c", s.card},
                 {"r", s.rounding},
                 {"x", s.cancelled}});
    }
    // Runs after a failed test too, so the trigger does not stay in the database for other tests.
    void TearDown() override {
        sql().execute("DROP TRIGGER IF EXISTS reports_test_slow");
        MethodTest::TearDown();
    }

    // The rows of a report by `key` column, each as its columns' values (nullopt for null).
    using Row = std::map<std::string, std::optional<double>>;
    // The key column must hold text. If two rows share a key the later one replaces the earlier,
    // so tests that check the number of rows do so knowing the names are distinct.
    static std::map<std::string, Row> rows_by(const dataset::Dataset& ds, const std::string& key) {
        std::map<std::string, Row> out;
        const auto k = ds.column_index(key);
        EXPECT_TRUE(k.has_value()) << key;
        for (std::size_t r = 0; r < ds.row_count(); ++r) {
            const auto cells = ds.row(r).original();
            Row row;
            for (std::size_t c = 0; c < ds.columns.size(); ++c) {
                // Text cells are left out because a Row holds numbers. Reading a left-out or
                // unknown column with [] gives nullopt, just as a null cell does.
                if (cells[c].kind() != dataset::CellKind::Text)
                    row[ds.columns[c].name] =
                        cells[c].is_null() ? std::nullopt : std::optional(cells[c].as_double());
            }
            out[std::string(cells[*k].text())] = row;
        }
        return out;
    }
};

// The assertion keeps an empty optional from being read. It leaves this function and not the
// calling test, so the remaining figures are still checked.
void expect_near(const std::optional<double>& got, double want, const std::string& what) {
    ASSERT_TRUE(got.has_value()) << what;
    // The tolerance is far below a cent, so a share the report rounds must be expected through
    // share(), and an unrounded one must not.
    EXPECT_NEAR(*got, want, 1e-6) << what;
}

TEST_F(Comparison, BySupplierComparesPurchasesWithSalesNotCancelled) {
    const auto& p1 = kPurchases[0];
    const auto& p2 = kPurchases[1];
    const auto& s1 = kSales[0];
    const auto& s3 = kSales[1];
    // In March 15 units worth 150 came in and 6 worth 106.5 went out. The open entry's 1000 and
    // the cancelled sale's 99 are in neither sum.
    const double qt_in = p1.qt + p2.qt, value_in = p1.value() + p2.value();
    const double qt_out = s1.qt + s3.qt, value_out = s1.value() + s3.value();
    // The total profit, by which each supplier's profit is divided. It is 106.5 - 150 = -43.5, a
    // loss, which turns the sign of the shares around.
    const double divisor = value_out - value_in;

    auto rows = rows_by(query("RelDemoCmpVdaFor/" + kMarch + "/0"), "NMEFOR");
    ASSERT_EQ(rows.size(), 3u);
    auto& alfa = rows["Alfa"];
    expect_near(alfa["QTDCMP"], p1.qt, "Alfa QTDCMP");
    expect_near(alfa["QTDCPP"], share(p1.qt, qt_in), "Alfa QTDCPP");
    expect_near(alfa["VLRCMP"], p1.value(), "Alfa VLRCMP");
    // 110 of 150 gives 73.33. With value() as numerator it would be 66.67.
    expect_near(alfa["VLRCPP"], share(p1.share_base(), value_in), "Alfa VLRCPP");
    expect_near(alfa["QTDVDA"], s1.qt, "Alfa QTDVDA");
    expect_near(alfa["QTDVDP"], share(s1.qt, qt_out), "Alfa QTDVDP");
    expect_near(alfa["VLRVDA"], s1.value(), "Alfa VLRVDA");
    expect_near(alfa["VLRVDP"], share(s1.value(), value_out), "Alfa VLRVDP");
    expect_near(alfa["VLRLUC"], s1.value() - p1.value(), "Alfa VLRLUC");
    // -23.5 / -43.5 * 100 is about 54.02. Unlike the other shares this one is not rounded, so
    // share() is not used.
    expect_near(alfa["VLRLUP"], (s1.value() - p1.value()) / divisor * 100, "Alfa VLRLUP");
    // Purchases only.
    expect_near(rows["Beta"]["VLRCMP"], p2.value(), "Beta VLRCMP");
    // A supplier without sales has null there, not zero, and its profit is null as well.
    EXPECT_FALSE(rows["Beta"]["QTDVDA"].has_value());
    EXPECT_FALSE(rows["Beta"]["VLRLUC"].has_value());
    // Sales only: the whole sold value is profit.
    EXPECT_FALSE(rows["Gama"]["QTDCMP"].has_value());
    expect_near(rows["Gama"]["VLRLUC"], s3.value(), "Gama VLRLUC");
    // Gama's profit of 30 shows as about -68.97, because the total it is divided by is negative.
    expect_near(rows["Gama"]["VLRLUP"], s3.value() / divisor * 100, "Gama VLRLUP");

    // One supplier: its shares are whole, but for the value share, whose numerator leaves out
    // the discount its total includes.
    rows = rows_by(query("RelDemoCmpVdaFor/" + kMarch + "/1"), "NMEFOR");
    ASSERT_EQ(rows.size(), 1u);
    for (const char* c : {"QTDCPP", "QTDVDP", "VLRVDP"}) expect_near(rows["Alfa"][c], 100, c);
    // 110 of 100 gives 110, a share above the whole.
    expect_near(rows["Alfa"]["VLRCPP"], share(p1.share_base(), p1.value()), "VLRCPP");

    // A period without movement answers an empty dataset, not an error.
    EXPECT_EQ(query("RelDemoCmpVdaFor/2025-01-01/2025-01-31/0").row_count(), 0u);
}

TEST_F(Comparison, EqualSalesAndPurchasesGiveNoProfitShareInsteadOfFailing) {
    auto rows = rows_by(query("RelDemoCmpVdaFor/" + kApril + "/0"), "NMEFOR");
    ASSERT_EQ(rows.size(), 1u);
    // April has 45 on both sides, so the total profit is zero and cannot be a divisor. The share
    // must then be 0 and not null, which expect_near would refuse.
    expect_near(rows["Beta"]["VLRLUC"], 0, "VLRLUC");
    expect_near(rows["Beta"]["VLRLUP"], 0, "VLRLUP");
    rows = rows_by(query("RelDemoCmpVdaGrp/" + kApril + "/0/0/0/false"), "NMEGRP");
    expect_near(rows["Comidas"]["VLRLUP"], 0, "group VLRLUP");
}

TEST_F(Comparison, ByGroupAndSubgroup) {
    const auto& p1 = kPurchases[0];
    const auto& p2 = kPurchases[1];
    const auto& s1 = kSales[0];
    const auto& s3 = kSales[1];
    // The third number after the period selects groups by their MASCFEM, where 0 takes all and 2
    // the "F" ones. The last segment asks for the breakdown by subgroup.
    auto rows = rows_by(query("RelDemoCmpVdaGrp/" + kMarch + "/0/0/0/false"), "NMEGRP");
    ASSERT_EQ(rows.size(), 2u);
    expect_near(rows["Bebidas"]["VLRCMP"], p1.value(), "Bebidas VLRCMP");
    // The group joins two suppliers' products: 11 was bought and 12 was sold, so one row has both
    // sides, which no supplier but Alfa had.
    expect_near(rows["Comidas"]["VLRCMP"], p2.value(), "Comidas VLRCMP");
    expect_near(rows["Comidas"]["VLRVDA"], s3.value(), "Comidas VLRVDA");
    expect_near(rows["Comidas"]["VLRVDP"], share(s3.value(), s1.value() + s3.value()),
                "Comidas VLRVDP");

    // Only the "F" groups, and the totals with them.
    rows = rows_by(query("RelDemoCmpVdaGrp/" + kMarch + "/0/0/2/false"), "NMEGRP");
    ASSERT_EQ(rows.size(), 1u);
    // VLRCPP is exactly 100 here because the only purchase left, of 50, has no discount or charges
    // to set its numerator apart from its total.
    for (const char* c : {"QTDCPP", "VLRCPP", "QTDVDP", "VLRVDP"})
        expect_near(rows["Comidas"][c], 100, c);

    // By subgroup, the product without one counts in the totals only.
    const auto ds = query("RelDemoCmpVdaGrp/" + kMarch + "/0/0/0/true");
    rows = rows_by(ds, "NMESGP");
    ASSERT_EQ(rows.size(), 2u);
    // 76.5 of 106.5 gives 71.83. The total includes the 30 of product 12, although no row shows
    // it.
    expect_near(rows["Cerveja"]["VLRVDP"], share(s1.value(), s1.value() + s3.value()),
                "Cerveja VLRVDP");
    EXPECT_FALSE(rows["Doces"]["VLRVDA"].has_value());
    // Both groups have a subgroup numbered 1, so a subgroup is known only together with its group.
    // Joined by its own number alone, Doces could get the wrong one.
    expect_near(rows["Doces"]["CODGRP"], 2, "Doces CODGRP");
    EXPECT_EQ(column(ds, "NMEGRP"), (std::vector<std::string>{"Bebidas", "Comidas"}));
}

TEST_F(Comparison, BySubgroupThePurchaseSharesCountOnlyProductsWithASubgroup) {
    // Bought in March like the others, but in no subgroup: no row, and not in the totals of
    // the rows' purchase shares. Its sale still counts in the sales totals.
    sql().execute(
        "INSERT INTO produto (CODI, FORNECEDOR, GRUPO, CODSUBGP) VALUES (13, 1, 1, NULL)");
    // Item 99 stays clear of the numbers the fixture gave out. Its 15 units and value of 150
    // double the March totals, so counting it would show clearly.
    sql().execute(
        "INSERT INTO entrprod (CODENTRADA, SEQITEM, COD, QT, VLRTOT, DESCVLR, VLRDISPFIN, "
        "VLRFRETE, VLRIPI, VLROUTRO_V) VALUES (1, 99, 13, 15, 150, 0, 0, 0, 0, 0)");
    const auto& p1 = kPurchases[0];
    const auto& p2 = kPurchases[1];
    const auto& s1 = kSales[0];
    const auto& s3 = kSales[1];
    auto rows = rows_by(query("RelDemoCmpVdaGrp/" + kMarch + "/0/0/0/true"), "NMESGP");
    ASSERT_EQ(rows.size(), 2u);
    // 10 of 15 gives 66.67. With product 13 in the total it would be 10 of 30, or 33.33.
    expect_near(rows["Cerveja"]["QTDCPP"], share(p1.qt, p1.qt + p2.qt), "Cerveja QTDCPP");
    expect_near(rows["Cerveja"]["VLRCPP"], share(p1.share_base(), p1.value() + p2.value()),
                "Cerveja VLRCPP");
    expect_near(rows["Doces"]["QTDCPP"], share(p2.qt, p1.qt + p2.qt), "Doces QTDCPP");
    // The sales total keeps product 12, which has no subgroup either: 4 of 6 gives 66.67, where
    // leaving it out would give 100.
    expect_near(rows["Cerveja"]["QTDVDP"], share(s1.qt, s1.qt + s3.qt), "Cerveja QTDVDP");
    // Without the breakdown the product counts in its group's row and in the totals.
    rows = rows_by(query("RelDemoCmpVdaGrp/" + kMarch + "/0/0/0/false"), "NMEGRP");
    // Group 1 now has 10 + 15 = 25 of 30 units, or 83.33.
    expect_near(rows["Bebidas"]["QTDCPP"], share(p1.qt + 15, p1.qt + p2.qt + 15), "Bebidas QTDCPP");
}

TEST_F(Comparison, BySalespersonAnswersTheColumnsInTheirOrderWhateverTheTableHolds) {
    const std::vector<std::string> order = {"idVendedor", "VENDEDOR", "CODGRP", "NMEGRP",
                                            "CODSGP",     "NMESGP",   "QTDVDA", "QTDVDP",
                                            "VLRVDA",     "VLRVDP",   "NOME"};
    const auto names = [](const dataset::Dataset& ds) {
        std::vector<std::string> out;
        for (const auto& c : ds.columns) out.push_back(c.name);
        return out;
    };
    // The subgroup columns are answered even without the breakdown, so clients find the same
    // layout either way.
    for (const char* subgroups : {"false", "true"}) {
        EXPECT_EQ(names(query("RelDemoCmpVdaVend/" + kMarch + "//0/0/" + subgroups)), order)
            << subgroups;
    }
    // A table made by an earlier version holds NOME third.
    sql().execute("ALTER TABLE movtogrp_vend MODIFY NOME VARCHAR(60) AFTER VENDEDOR");
    const auto earlier = query("RelDemoCmpVdaVend/" + kMarch + "//0/0/false");
    // Put back before the checks, since the fixture empties the table but does not restore its
    // column order.
    sql().execute("ALTER TABLE movtogrp_vend MODIFY NOME VARCHAR(60) AFTER VLRVDP");
    EXPECT_EQ(names(earlier), order);
    EXPECT_EQ(column(earlier, "NMEGRP"), (std::vector<std::string>{"Bebidas", "Comidas"}));
}

TEST_F(Comparison, BySalespersonCountsCancelledItemsToo) {
    const auto ds = query("RelDemoCmpVdaVend/" + kMarch + "//0/0/false");
    EXPECT_EQ(column(ds, "NMEGRP"), (std::vector<std::string>{"Bebidas", "Comidas"}));
    auto rows = rows_by(ds, "NMEGRP");
    // With the cancelled item there are 7 units worth 205.5, where the other reports have 6 worth
    // 106.5. Comidas then has 3 of 7 units, or 42.86.
    const double qt = kSales[0].qt + kSales[1].qt + kSales[2].qt;
    const double value = kSales[0].value() + kSales[1].value() + kSales[2].value();
    expect_near(rows["Comidas"]["QTDVDA"], kSales[1].qt + kSales[2].qt, "Comidas QTDVDA");
    expect_near(rows["Comidas"]["QTDVDP"], share(kSales[1].qt + kSales[2].qt, qt),
                "Comidas QTDVDP");
    expect_near(rows["Bebidas"]["VLRVDP"], share(kSales[0].value(), value), "Bebidas VLRVDP");
    expect_near(rows["Bebidas"]["idVendedor"], 1, "idVendedor");
    EXPECT_EQ(column(ds, "VENDEDOR"), (std::vector<std::string>{"Ana", "Ana"}));

    EXPECT_EQ(query("RelDemoCmpVdaVend/" + kMarch + "/02/0/0/false").row_count(), 0u);
    const auto subgroups = query("RelDemoCmpVdaVend/" + kMarch + "//0/0/true");
    // Doces appears through its cancelled sale alone. Product 12 has no subgroup and so gets no
    // row.
    EXPECT_EQ(column(subgroups, "NMESGP"), (std::vector<std::string>{"Cerveja", "Doces"}));
}

TEST_F(Comparison, RunsAtTheSameTimeEachAnswerTheirOwnRows) {
    // Each row written takes a while, so that the two runs overlap.
    sql().execute(
        "CREATE TRIGGER reports_test_slow BEFORE INSERT ON movtofor FOR EACH ROW "
        "SET @reports_test_slept = SLEEP(0.1)");
    auto run = [&](const std::string& period) {
        // The async policy forces a thread of its own; the default one may wait until get() and
        // run the two in turn. The period is copied so that the thread does not depend on the
        // caller's string.
        return std::async(std::launch::async, [this, period] {
            // A client for each run keeps the two requests on separate connections.
            HttpClient own(port_);
            return datasets_of(own.request("GET", kTsm + ("RelDemoCmpVdaFor/" + period + "/0")));
        });
    };
    // The second round starts with the rows the first left in the table, which must not show up in
    // its answers.
    for (int round = 0; round < 2; ++round) {
        auto march = run(kMarch);
        auto april = run(kApril);
        // Both runs are started before the first get(), which waits for its result. Waiting any
        // earlier would undo the overlap.
        const auto m = march.get();
        const auto a = april.get();
        // These stop the test before m[0] and a[0] are read from an empty list.
        ASSERT_EQ(m.size(), 1u);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(column(m[0], "NMEFOR"), (std::vector<std::string>{"Alfa", "Beta", "Gama"}));
        EXPECT_EQ(column(a[0], "NMEFOR"), (std::vector<std::string>{"Beta"}));
        auto march_rows = rows_by(m[0], "NMEFOR");
        auto april_rows = rows_by(a[0], "NMEFOR");
        expect_near(march_rows["Alfa"]["VLRCMP"], kPurchases[0].value(), "March VLRCMP");
        expect_near(march_rows["Alfa"]["VLRVDA"], kSales[0].value(), "March VLRVDA");
        expect_near(april_rows["Beta"]["QTDCMP"], kPurchases[3].qt, "April QTDCMP");
        expect_near(april_rows["Beta"]["VLRVDA"], kSales[3].value(), "April VLRVDA");
    }
    // The table keeps the last run's result.
    const auto left = scalar_text("SELECT COUNT(*) FROM movtofor");
    // Either run may finish last: March leaves 3 suppliers, April 1. A count of 4 would mean that
    // the rows of both were mixed.
    EXPECT_TRUE(left == "1" || left == "3") << left;
}

}  // namespace
}  // namespace quorvi::test
