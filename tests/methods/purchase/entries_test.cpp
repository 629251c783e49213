// Purchase entries through HTTP: headers with their own operation codes, items, instalments,
// totals, searches, reports and purchase-order items.
#include <gtest/gtest.h>

#include <map>

#include "purchase_fixture.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
using Cells = std::map<std::string, std::string>;

// A dataset of `columns` whose rows name only the cells they fill; the rest are null.
struct Rows {
    std::vector<ColumnDef> columns;
    // Widens the sparse rows to full ones in the order of `columns`, as the positional rows of a
    // request need. A cell set to "" and a cell left out come out the same. A name that matches no
    // column is dropped without notice, so a misspelt cell shows up as a null in the database and
    // not as an error here.
    std::vector<std::vector<std::string>> of(const std::vector<Cells>& rows) const {
        std::vector<std::vector<std::string>> out;
        for (const auto& cells : rows) {
            std::vector<std::string> row;
            for (const auto& c : columns) {
                auto it = cells.find(c.name);
                row.push_back(it == cells.end() ? "" : it->second);
            }
            out.push_back(std::move(row));
        }
        return out;
    }
};

// Gives the text columns one width of 60, which is enough for the short values these tests send.
ColumnDef text_column(const char* name) {
    return {name, DataType::AnsiString, 60};
}

// The full header layout goes out with each operation, even when a row fills CODENTRADA alone, as
// the closing and cancelling calls do.
const Rows kHeader = {{{"CODENTRADA", DataType::Int32},
                       {"NUMDOC", DataType::Int32},
                       {"CODFOR", DataType::Int32},
                       text_column("FORN"),
                       text_column("SERIE"),
                       text_column("CFO"),
                       text_column("NATOP"),
                       {"DATAMOV", DataType::DateTime},
                       text_column("HORA"),
                       {"DTEMISSAO", DataType::DateTime},
                       {"DTENTREGA", DataType::DateTime},
                       {"CODFIL", DataType::Int32},
                       text_column("OBSENTR"),
                       {"CODUSU", DataType::Int32},
                       {"ORDEM", DataType::Int32},
                       text_column("eCHAVE"),
                       {"CFOP", DataType::Int32},
                       {"ESPECIE", DataType::Int32},
                       text_column("eORIGEM")}};

// Builds the item layout grouped by data type. The grouping sets the order in which the columns
// are sent, and since Rows::of() looks cells up by name, the tests needn't know it. A column added
// here is sent as null until a test names it.
Rows item_columns() {
    Rows r;
    for (const char* c : {"CODENTRADA", "SEQITEM", "NUMDOC", "COD", "QTEMB", "CODEST", "CODLOC",
                          "CODIFORN", "ORDNOTA", "CFOEST"})
        r.columns.push_back({c, DataType::Int32});
    for (const char* c : {"CODI", "NOME", "LOTE", "OBSENTR", "CODIGO", "epSITTRIB", "INCIDE_IPI",
                          "ID_PRD_FORN", "TABELA", "IPI_CST"})
        r.columns.push_back(text_column(c));
    for (const char* c :
         {"VLRTOT",      "QT",           "VLRCOMP",      "VLRCUSTO",     "ALIQIPI",
          "VLRIPI",      "DIFICMSP",     "DIFICMS",      "VLRDISPFIP",   "VLRDISPFIN",
          "CSTCMP",      "TAXA",         "MARGLUC",      "VLRVENDA",     "VLRCUSTMED",
          "VLRVDAMED",   "BASECREDICMS", "ALIQCREDICMS", "VLRCREDICMS",  "epBASEICMSSUB",
          "epVLRICMSUB", "epALIQUOTA",   "eppMVAST",     "EP_VLRISENTA", "EP_VLROUTRAS",
          "ICMSALQ",     "ICMSVLR",      "ANTECIPP",     "ANTECIPV",     "VLRDESC",
          "VLRFRETE",    "VLRSEGURO",    "DESCPERC",     "DESCVLR"})
        r.columns.push_back({c, DataType::Double});
    r.columns.push_back({"DATAMOV", DataType::DateTime});
    r.columns.push_back({"DTVAL", DataType::DateTime});
    return r;
}
// Built once while the program loads and shared by the item calls. It is const, so no test can
// change the layout for another.
const Rows kItem = item_columns();

// Eighteen columns, the same number that GetBuscaEntradaParc is expected to return for a stored
// instalment.
const Rows kInstalment = {{{"CODENTRA", DataType::Int32},
                           {"SEQPARCE", DataType::Int32},
                           {"NUMERDOC", DataType::Int32},
                           {"CODIFORN", DataType::Int32},
                           text_column("CODTPDOC"),
                           text_column("NMETPDOC"),
                           {"NUMEDIAS", DataType::Int32},
                           {"DATAVENC", DataType::DateTime},
                           {"SALDOTIT", DataType::Double},
                           {"VLRNOTA", DataType::Double},
                           text_column("BANCOCOD"),
                           text_column("AGENCIA"),
                           text_column("CONTA"),
                           text_column("NCHEQUE"),
                           text_column("OBSERVA"),
                           {"CODEMIT", DataType::Int32},
                           {"CODOPF", DataType::Int32},
                           text_column("PCONTA")}};

class Entries : public PurchaseFixture {
  protected:
    // Sends the rows to a method under an operation code and returns the text of its result, which
    // is kUpdated on success. The code decides what happens to the rows: in these tests "I"
    // inserts, "A" corrects and "D" deletes, though for an entry's header "D" cancels and keeps
    // the row.
    std::string write(const std::string& method, const std::string& tipo, const Rows& rows,
                      const std::vector<Cells>& cells) {
        return result_text(post(method, tipo, rows.columns, rows.of(cells)));
    }
};

// Follows three headers from insert to their final states. They are equal on purpose, because each
// one later takes a different closing or cancelling code and nothing but the key has to tell them
// apart.
TEST_F(Entries, HeaderCodesInsertCorrectCloseAndCancel) {
    const Cells first = {{"NUMDOC", "123"},
                         {"CODFOR", "4"},
                         {"CFO", "1102"},
                         {"DATAMOV", "2026-03-02 00:00:00"},
                         {"DTEMISSAO", "2026-03-01 00:00:00"},
                         {"CODFIL", "1"},
                         {"CODUSU", "7"},
                         {"HORA", "09:00:00"}};
    // No CODENTRADA is sent, so the service assigns the keys.
    ASSERT_EQ(write("GetInsDelEntrada", "I", kHeader, {first, first, first}), kUpdated);
    // The first key is read back and not assumed to be 1. The other two are reached below as k + 1
    // and k + 2, which relies on the three rows of one call getting consecutive keys.
    const std::string key = scalar_text("SELECT MIN(CODENTRADA) FROM entrada");
    EXPECT_EQ(body("UltimoEntrada/"),
              "{\"result\":[" + scalar_text("SELECT MAX(CODENTRADA) FROM entrada") + "]}");
    // DISTINCT folds equal states together, so a lone "N" means that all three entries start open.
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(DISTINCT FLGENC) FROM entrada"), "N");

    // Issue date, branch and user are fixed at insert.
    Cells changed = first;
    changed["CODENTRADA"] = key;
    changed["NUMDOC"] = "124";
    changed["CODFIL"] = "9";
    changed["CODUSU"] = "9";
    changed["DTEMISSAO"] = "2026-01-01 00:00:00";
    // Four fields besides the key differ from the stored header, and one of them may change: the
    // invoice number goes from 123 to 124. Branch 9, user 9 and the January issue date must leave
    // the stored 1, 7 and 2026-03-01 as they were.
    ASSERT_EQ(write("GetInsDelEntrada", "A", kHeader, {changed}), kUpdated);
    EXPECT_EQ(
        scalar_text("SELECT CONCAT_WS('/', NUMDOC, CODFIL, CODUSU, DTEMISSAO) FROM entrada WHERE "
                    "CODENTRADA = " +
                    key),
        "124/1/7/2026-03-01");

    const int k = std::stoi(key);
    struct Case {
        std::string tipo;
        int entry;
        std::string state;
    };
    // "F" closes an entry, while "D" and "R" both leave it in state C. Each code gets an entry
    // that is still open, so no case depends on the state left by the one before.
    const Case cases[] = {{"F", k, "S"}, {"D", k + 1, "C"}, {"R", k + 2, "C"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tipo);
        ASSERT_EQ(
            write("GetInsDelEntrada", c.tipo, kHeader, {{{"CODENTRADA", std::to_string(c.entry)}}}),
            kUpdated);
        EXPECT_EQ(
            scalar_text("SELECT FLGENC FROM entrada WHERE CODENTRADA = " + std::to_string(c.entry)),
            c.state);
    }
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM entrada"), "3") << "cancelling deletes nothing";
    // An unknown code must be refused, not taken for one of the known ones.
    EXPECT_NE(write("GetInsDelEntrada", "X", kHeader, {{{"CODENTRADA", key}}}), kUpdated);
}

// Soma/entry/amount/ writes the sums of the items into the header and works out VLRNOTA as items +
// amount - the discount in the header + freight. It reads that discount before replacing it with
// the items' own sum, so a change of discount reaches VLRNOTA one call later. The test runs it
// four times on the entry to pin this order down.
TEST_F(Entries, SomaTotalsTheItemsStoredSoFar) {
    // Discount 5 and IPI 99 match nothing in the items, so the totals show whether a figure came
    // from the header or from the items.
    sql().execute(
        "INSERT INTO entrada (CODENTRADA, VLRFRETE, VLRDESC, VLRIPI) VALUES "
        "(1, 10, 5, 99)");
    // Quantity, discount, base and credit are the same for each item, so two items give 4, 3, 20
    // and 3.6. Total and IPI vary from call to call.
    const auto item = [](const std::string& seq, const std::string& total, const std::string& ipi) {
        return Cells{{"CODENTRADA", "1"}, {"SEQITEM", seq},       {"COD", "9"},
                     {"QT", "2"},         {"VLRTOT", total},      {"VLRIPI", ipi},
                     {"DESCVLR", "1.5"},  {"BASECREDICMS", "10"}, {"VLRCREDICMS", "1.8"}};
    };
    ASSERT_EQ(
        write("GetInsDelEntradaItens", "I", kItem, {item("1", "100", "0"), item("2", "50", "0")}),
        kUpdated);
    EXPECT_EQ(body("UltimoEntradaItens/1/"), R"({"result":[2]})");
    EXPECT_EQ(body("Soma/1/7/"), R"({"result":[]})");
    const std::string totals =
        "SELECT CONCAT_WS('/', PECAS, REF, VLRITENS, VLRDIGITADO, VLRNOTA, VLRIPI, VLRDESC, "
        "BASEICMS, VLRICMS) FROM entrada";
    // VLRNOTA is 150 + 7 - 5 + 10 = 162, still with the header's discount of 5, while VLRDESC
    // already holds the items' 1.5 + 1.5 = 3. The items carry no IPI, and a sum of 0 leaves the
    // header's 99 in place.
    EXPECT_EQ(scalar_text(totals), "2/4/150/150/162/99/3/20/3.6");
    // The second call subtracts the items' discount the first one wrote: 150 + 7 - 3 + 10.
    EXPECT_EQ(body("Soma/1/7/"), R"({"result":[]})");
    EXPECT_EQ(scalar_text("SELECT VLRNOTA FROM entrada"), "164");

    // The same items again, now with IPI of 3 and 4.
    ASSERT_EQ(
        write("GetInsDelEntradaItens", "A", kItem, {item("1", "100", "3"), item("2", "50", "4")}),
        kUpdated);
    EXPECT_EQ(body("Soma/1/7/"), R"({"result":[]})");
    // A sum above 0 does replace the header's IPI: 3 + 4 = 7. VLRNOTA stays at 164 because the 7
    // it contains is the amount in the call, not this sum.
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('/', VLRIPI, VLRNOTA) FROM entrada"), "7/164");

    // The totals are empty here because a delete finds its items by entry and sequence number.
    ASSERT_EQ(write("GetInsDelEntradaItens", "D", kItem, {item("1", "", ""), item("2", "", "")}),
              kUpdated);
    // The amount may have decimals. With no items left, the item sums fall to 0, but VLRIPI keeps
    // the 7 of the call before, by the same rule that kept the 99.
    EXPECT_EQ(body("Soma/1/2.5/"), R"({"result":[]})");
    // 0 + 2.5 - the 3 of discount the last call wrote + 10 of freight.
    EXPECT_EQ(scalar_text(totals), "0/0/0/0/9.5/7/0/0/0");
    EXPECT_EQ(body("Soma/999/7/"), R"({"result":[]})") << "an unknown entry changes nothing";
}

TEST_F(Entries, InstalmentsOneByOneOrAllAtOnce) {
    const auto instalment = [](const std::string& entry, const std::string& seq) {
        return Cells{{"CODENTRA", entry}, {"SEQPARCE", seq},  {"NUMERDOC", "123"},
                     {"CODTPDOC", "BOL"}, {"SALDOTIT", "50"}, {"DATAVENC", "2026-04-01 00:00:00"}};
    };
    // Entry 2 gets an instalment with a sequence number that entry 1 uses too. It must outlive the
    // deletes below, which would take it if they went by sequence number alone.
    ASSERT_EQ(write("GetInsDelEntradaParc", "I", kInstalment,
                    {instalment("1", "1"), instalment("1", "2"), instalment("1", "3"),
                     instalment("2", "1")}),
              kUpdated);
    // The highest sequence number of entry 1.
    EXPECT_EQ(body("UltimoParcela/1/"), R"({"result":[3]})");
    // With a sequence number the search returns that one instalment, while the report further down
    // takes the entry alone and lists all three.
    auto ds = read("GetBuscaEntradaParc/1/2/");
    ASSERT_EQ(ds[0].row_count(), 1u);
    EXPECT_EQ(ds[0].columns.size(), 18u);
    EXPECT_EQ(read("RelEntradaParcelas/1/")[0].row_count(), 3u);

    // "D" removes the one instalment named, leaving a gap, and the others aren't renumbered.
    ASSERT_EQ(write("GetInsDelEntradaParc", "D", kInstalment, {instalment("1", "2")}), kUpdated);
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(SEQPARCE) FROM parcentrada WHERE CODENTRA = 1"),
              "1,3");
    // "DT" is sent with the two rows entry 1 has left, after which entry 2's instalment is the
    // last in the table.
    ASSERT_EQ(write("GetInsDelEntradaParc", "DT", kInstalment,
                    {instalment("1", "1"), instalment("1", "3")}),
              kUpdated);
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(CODENTRA) FROM parcentrada"), "2");
}

TEST_F(Entries, SearchByDatesStateSupplierAndNumber) {
    // Each filter below splits these rows differently. Entry 1 is issued in February but moved in
    // March, which separates the two kinds of date. The three states all occur, and entry 4 has
    // invoice 0, the number that a blank search text must not be turned into.
    sql().execute(
        "INSERT INTO entrada (CODENTRADA, NUMDOC, CODFOR, CODFIL, FLGENC, DATAMOV, DTEMISSAO) "
        "VALUES (1, 10, 4, 1, 'S', '2026-03-02', '2026-02-20'), "
        "(2, 11, 4, 2, 'N', '2026-03-05', '2026-03-01'), "
        "(3, 12, 5, 1, 'C', '2026-03-01', '2026-03-01'), "
        "(4, 0, 5, 1, 'N', '2026-04-01', '2026-04-01')");
    struct Case {
        // The segments are key, supplier, branch, kind of date (0 for movement, 1 for issue),
        // state (0 for any, then 1 closed, 2 open, 3 cancelled), invoice number and the two dates.
        // A 0 or an empty number leaves that filter out.
        std::string args;
        std::string keys;  // "" when the call must fail
    };
    // The keys are expected in order of movement date, hence 3,1,2 for 1, 2 and 5 March. By issue
    // date entry 1 drops out, as it was issued on 20 February, and the rest keep that order. In
    // the first case none of the other filters would match entry 3, and kind of date 7 isn't even
    // valid, yet the key finds it.
    const Case cases[] = {
        {"3/99/99/7/1/999/2000-01-01/2000-01-01", "3"},  // by key, the rest ignored
        {"0/0/0/0/0//2026-03-01/2026-03-31", "3,1,2"},
        {"0/0/0/1/0//2026-03-01/2026-03-31", "3,2"},
        {"0/4/0/0/0//2026-03-01/2026-03-31", "1,2"},
        {"0/0/1/0/0//2026-03-01/2026-04-30", "3,1,4"},
        {"0/0/0/0/1//2026-03-01/2026-04-30", "1"},
        {"0/0/0/0/2//2026-03-01/2026-04-30", "2,4"},
        {"0/0/0/0/3//2026-03-01/2026-04-30", "3"},
        {"0/0/0/0/0/11/2026-03-01/2026-04-30", "2"},
        {"0/0/0/0/0/%2011%20/2026-03-01/2026-04-30", "2"},
        {"0/0/0/0/0/%20/2026-03-01/2026-04-30", ""},  // a blank number would find invoice 0
        {"0/0/0/0/0/1A/2026-03-01/2026-04-30", ""},
        {"0/0/0/2/0//2026-03-01/2026-04-30", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r =
            client().request("GET", std::string(kTsm) + "GetBuscaEntrada/" + c.args + "/");
        // A refused search answers with an error and no dataset, so there is nothing to decode for
        // this case.
        if (c.keys.empty()) {
            EXPECT_NE(r.body.find("\"error\""), std::string::npos) << r.body;
            continue;
        }
        const auto ds = datasets_of(r);
        ASSERT_EQ(ds.size(), 1u) << r.body;
        EXPECT_EQ(ds[0].columns.size(), 41u);
        std::string keys;
        // Column 0 holds the entry's key. The keys are joined in the order received, so the
        // comparison checks the sorting along with the selection.
        for (std::size_t i = 0; i < ds[0].row_count(); ++i)
            keys += (i ? "," : "") + std::to_string(ds[0].row(i).original()[0].as_int64());
        EXPECT_EQ(keys, c.keys);
    }
}

TEST_F(Entries, ReviewReportsAndItemSearches) {
    // Prices 20 and 5 differ from the 21 and 6 stored in the items, so a report shows which of the
    // two it used.
    sql().execute(
        "INSERT INTO produto (CODI, DESCRICAO, NCMSH, VLRVENDA) VALUES (9, 'SABAO', "
        "'3401', 20), (8, 'DETERGENTE', '3402', 5)");
    sql().execute("INSERT INTO fornecedor (CODIFOR, NOME) VALUES (4, 'DISTRIBUIDORA')");
    sql().execute("INSERT INTO usu (CODI, USUARIO) VALUES (7, 'ANA')");
    // Entry 1 is closed and entry 2 open. Both contain product 9, while product 8 is in the closed
    // one alone.
    sql().execute(
        "INSERT INTO entrada (CODENTRADA, CODFOR, CODUSU, FLGENC) VALUES (1, 4, 7, "
        "'S'), (2, 4, 7, 'N')");
    sql().execute(
        "INSERT INTO entrprod (CODENTRADA, SEQITEM, COD, QT, VLRCUSTO, TAXA, ORDNOTA, OBSENTR, "
        "VLRVENDA) VALUES (1, 1, 9, 2, 10.005, 150, 2, 'X', 21), (1, 2, 8, 3, 1.15, 100, 1, '', "
        "6), (2, 1, 9, 4, 1, 1, 1, '', 1)");

    auto ds = read("GetBuscaEfetivar/1/");
    ASSERT_EQ(ds[0].row_count(), 2u);
    // The lambda reads whatever ds holds when it is called, so it has to be used before ds is
    // assigned the next answer.
    const auto sug = [&](std::size_t r) { return ds[0].row(r).original()[16].as_double(); };
    EXPECT_EQ(ds[0].columns[16].name, "VENDA_SUG");
    // TAXA is a percentage of the cost: 10.005 x 150 / 100 = 15.0075. Cut to two decimals that is
    // 15.00, where rounding would give 15.01.
    EXPECT_DOUBLE_EQ(sug(0), 15.0) << "cut, not rounded";
    // 1.15 x 100 comes out just under 115 in binary floating point, so a cut made on doubles could
    // turn this price into 1.14.
    EXPECT_DOUBLE_EQ(sug(1), 1.15);

    ds = read("GetBuscaEntradaItens/1/0/");
    ASSERT_EQ(ds[0].row_count(), 2u);
    // The positions are part of the check: a column added or moved ahead of these two makes it
    // fail.
    EXPECT_EQ(ds[0].columns[65].name, "NCMSH");
    EXPECT_EQ(ds[0].columns[66].name, "ObsItem");
    EXPECT_EQ(ds[0].row(0).original()[66].text(), "X");
    // Sequence number 0 lists the whole entry, and any other picks a single item.
    EXPECT_EQ(read("GetBuscaEntradaItens/1/2/")[0].row_count(), 1u);
    EXPECT_EQ(read("GetAbrirEntradaItens/1/2/")[0].row_count(), 1u);

    ds = read("RelEntradaConferencia/1/");
    ASSERT_EQ(ds[0].row_count(), 2u);
    // Item 2 has ORDNOTA 1 and item 1 has ORDNOTA 2, so the report must turn the stored order
    // round.
    EXPECT_EQ(ds[0].row(0).original()[5].as_int64(), 2) << "ordered as printed on the invoice";
    EXPECT_EQ(read("RelEntradaConferencia/2/")[0].row_count(), 0u) << "only closed entries";
    ds = read("RelEntradaEspelhoNota/1/");
    ASSERT_EQ(ds[0].row_count(), 2u);
    EXPECT_EQ(ds[0].row(0).original()[3].text(), "ANA");
    // Quantity 2 at the product's price of 20. The price of 21 stored in the item would give 42.
    EXPECT_DOUBLE_EQ(ds[0].row(0).original()[30].as_double(), 40.0);

    // Product 9 is in both entries, but the open one alone counts, with its quantity of 4. Product
    // 8 has no open entry and so finds nothing.
    ds = read("GetBuscaPedidoEmAberto/9/");
    ASSERT_EQ(ds[0].row_count(), 1u);
    EXPECT_DOUBLE_EQ(ds[0].row(0).original()[1].as_double(), 4.0);
    EXPECT_EQ(read("GetBuscaPedidoEmAberto/8/")[0].row_count(), 0u);
}

TEST_F(Entries, PurchaseOrderItems) {
    const Rows order = {{{"CONTROLE", DataType::Int32},
                         {"SEQPARC", DataType::Int32},
                         {"CODPROD", DataType::Int32},
                         text_column("CODALT"),
                         text_column("PRODUTO"),
                         {"QUANT", DataType::Double},
                         {"VLRUNIT", DataType::Double},
                         {"VLRTOT", DataType::Double},
                         text_column("SITPRD"),
                         {"DIFALIQ", DataType::Double},
                         {"QTDEMB", DataType::Int32}}};
    // The sequence number serves as the product code too, since these checks never look at the
    // product.
    const auto line = [](const std::string& key, const std::string& seq,
                         const std::string& quantity) {
        return Cells{{"CONTROLE", key},
                     {"SEQPARC", seq},
                     {"CODPROD", seq},
                     {"QUANT", quantity},
                     {"SITPRD", "N"}};
    };
    ASSERT_EQ(write("GetInsDelPedProd", "I", order,
                    {line("5", "1", "2"), line("5", "2", "3"), line("6", "1", "4")}),
              kUpdated);
    ASSERT_EQ(write("GetInsDelPedProd", "A", order, {line("5", "2", "30")}), kUpdated);
    EXPECT_EQ(
        scalar_text("SELECT GROUP_CONCAT(QUANT ORDER BY SEQPARC) FROM pedprod WHERE CONTROLE = 5"),
        "2,30")
        << "a correction changes its own line only";
    // Without a sequence number the delete takes the whole order: both lines of order 5 go and
    // order 6 keeps its one.
    ASSERT_EQ(write("GetInsDelPedProd", "D", order, {line("5", "", "")}), kUpdated);
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(CONTROLE) FROM pedprod"), "6");
}

}  // namespace
}  // namespace quorvi::test
