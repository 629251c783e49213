// Pre-sales, DAVs and service orders: what a terminal lists, loads and records on them.
#include <gtest/gtest.h>

#include "methods/sales/documents.h"
#include "sales_fixture.h"

namespace quorvi::test {
namespace {

using Strings = std::vector<std::string>;

// Every test starts from the same rows: four pre-sales, three DAVs and three service orders, of
// which only some may show up in each list. The ids expected below follow from that mix, so a row
// added in SetUp can change several lists at once.
class Documents : public SalesFixture {
  protected:
    // Client 7, whose name MARIA a test expects, is not among the rows inserted here; it has to be
    // in place already.
    void SetUp() override {
        SalesFixture::SetUp();
        // Item rows point at the product by CODI (10), not by its ID (1). Items are inserted out
        // of order, so a list that comes back in ITEM order was sorted by the read.
        for (const char* statement :
             {"INSERT INTO vendedor (CODVEN, VENDEDOR, NOME) VALUES (1, 'V1', 'ANA')",
              "INSERT INTO produto (ID, CODI, DESCRICAO, CODIGO) VALUES (1, 10, 'SABAO', "
              "'789')",
              "INSERT INTO filial (CODFIL, RAMO_DE_ATIVEIDADE) VALUES (1, 3)",
              // 2's seller is unknown and it has no items; 3 is sold; 4 is another branch's.
              "INSERT INTO ecf_pre_venda_cabecalho (ID, ID_FILIAL, SITUACAO, VENDEDOR, "
              "NUM_FICHA, DATA_PV, ENTREGA, ID_ENTREGADOR) VALUES "
              "(1, 1, 'P', 'V1', 9, CURDATE(), 'S', 3), (2, 1, 'P', 'ZZ', 9, CURDATE(), 'N', 0), "
              "(3, 1, 'F', 'V1', 8, CURDATE(), 'N', 0), (4, 2, 'P', 'V1', 7, CURDATE(), 'N', 0)",
              "INSERT INTO ecf_pre_venda_detalhe (ID_ECF_PRE_VENDA_CABECALHO, ITEM, "
              "ID_PRODUTO, CANCELADO) VALUES (1, 2, 10, 'S'), (1, 1, 10, 'N')",
              // 2 is valid until today only, 3 is sold.
              "INSERT INTO dav_cabecalho (ID, ID_EMPRESA, SITUACAO, VENDEDOR, DTVALIDADE) "
              "VALUES (1, 1, 'P', 'V1', CURDATE() + INTERVAL 1 DAY), "
              "(2, 1, 'P', 'V1', CURDATE()), (3, 1, 'F', 'V1', CURDATE() + INTERVAL 1 DAY)",
              // Item 2 is cancelled, item 3's product does not exist.
              "INSERT INTO dav_detalhe (ID_DAV_CABECALHO, ITEM, ID_PRODUTO, CANCELADO) VALUES "
              "(1, 3, 99, 'N'), (1, 2, 10, 'S'), (1, 1, 10, 'N')",
              "INSERT INTO os_cabecalho (ID, ID_CODFIL, SITUACAO, ID_CLIENTE, VENDEDOR, "
              "VLRSUBPECAS, VLRSUBSERV, VLRDVPECAS, VLRDVSERV, ID_STATUS) VALUES "
              "(1, 1, 'A', 7, 'V1', 100, 100, 10, 10, 1), (2, 1, 'F', 7, 'V1', 0, 0, 0, 0, 1), "
              "(3, 1, 'A', 0, '', 0, 0, 0, 0, 1)",
              "INSERT INTO os_detalhe (ID, ID_CABECALHO, ID_PRODUTO, CANCELADO) VALUES "
              "(11, 1, 10, 'S'), (12, 1, 99, 'N')"})
            sql().execute(statement);
        // Taken from the database, not from the test's own clock, so that it is the same day as
        // CURDATE() in the rows.
        today_ = scalar("SELECT CURDATE()").to_string();
    }

    // Posts `tipo` as a quoted JSON string, followed by a list of one dataset with one row. The
    // values in `row` are matched to `columns` by position.
    std::string status_write(const std::string& method, const std::string& tipo,
                             const std::vector<ColumnDef>& columns,
                             const std::vector<std::string>& row) {
        return post_text(method, {"\"" + tipo + "\"", dataset_list_json(columns, {row})});
    }

    std::string today_;
};

TEST_F(Documents, PreSalesAreListedLoadedAndFoundByTicket) {
    // Only 1 is left: 3 is closed and 4 is of branch 2. Pre-sale 2 lacks both a known seller and
    // items, so this list alone does not tell which of the two drops it.
    auto ds = query("LocalizaPreVenda/1/");
    EXPECT_EQ(column(ds, "ID"), (Strings{"1"}));
    EXPECT_EQ(column(ds, "Nome_Vendedor"), (Strings{"ANA"}));
    // The delivery columns come twice; the second under the name clients see for it.
    EXPECT_EQ(column(ds, "ID_ENTREGADOR"), (Strings{"3"}));
    EXPECT_EQ(column(ds, "ID_ENTREGADOR_1"), (Strings{"3"}));

    // The cancelled item 2 is listed too, unlike in LocalizaDAVItens below.
    EXPECT_EQ(column(query("LocalizaPreVendaItens/1/"), "ITEM"), (Strings{"1", "2"}));
    EXPECT_EQ(column(query("CarregaPreVenda/1/"), "ID"), (Strings{"1"}));
    EXPECT_EQ(column(query("CarregaPreVendaItens/1/"), "CANCELADO"), (Strings{"N", "S"}));
    // A pre-sale that cannot be loaded answers null, while its items answer a dataset with no
    // rows: two different forms of "nothing".
    EXPECT_EQ(body("CarregaPreVenda/2/"), R"({"result":[null]})");
    EXPECT_EQ(query("CarregaPreVendaItens/2/").row_count(), 0u);

    // Ticket 9 is on pre-sales 1 and 2, both open, so either id will do. Ticket 8 is only on 3,
    // which is closed, and the answer for none is 0.
    const auto found = body("IdPrevenda/9/");
    EXPECT_TRUE(found == R"({"result":[1]})" || found == R"({"result":[2]})") << found;
    EXPECT_EQ(body("IdPrevenda/8/"), R"({"result":[0]})");

    struct Case {
        std::string args;
        Strings ids;
    };
    // The rows are dated CURDATE(), that is midnight: a range from 10:00 misses them all, and one
    // from the bare date finds them. With the last argument empty, neither state nor branch
    // filters, so 3 and 4 appear; F leaves only 3. The %20 is the space between date and time.
    const Case cases[] = {
        {today_ + "/" + today_ + "%2023:59:59/", {"1", "2", "3", "4"}},
        {today_ + "%2010:00:00/" + today_ + "%2023:59:59/", {}},
        {today_ + "/" + today_ + "/F", {"3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(column(query("CarregaPVConciliacao/" + c.args), "ID"), c.ids);
    }

    // Called directly, without a request. An empty message means success; for pre-sale 2 the
    // failure comes back as text in `message`.
    const auto loaded = methods::sales::load_pre_sale(sql(), 1);
    EXPECT_EQ(loaded.message, "");
    EXPECT_EQ(loaded.ds.size(), 1u);
    EXPECT_EQ(loaded.items.size(), 1u);
    EXPECT_EQ(methods::sales::load_pre_sale(sql(), 2).message, "Sem dados");
}

TEST_F(Documents, DavsAndServiceOrders) {
    // DAV 3 is closed, and DAV 2, whose validity ends today, is not listed.
    EXPECT_EQ(column(query("LocalizaDAV/1/"), "ID"), (Strings{"1"}));
    auto items = query("LocalizaDAVItens/1/");
    EXPECT_EQ(column(items, "ITEM"), (Strings{"1"}));
    // The reference is the product's CODIGO, reached through the item's product number 10.
    EXPECT_EQ(column(items, "REFERENCIA_P_T"), (Strings{"789"}));
    // Loading keeps what the list above leaves out: the cancelled item and the one without a
    // product.
    EXPECT_EQ(column(query("CarregaDAVItens/1/"), "ITEM"), (Strings{"1", "2", "3"}));
    EXPECT_EQ(body("CarregaDAV/2/"), R"({"result":[null]})");
    EXPECT_EQ(column(query("CarregaDAV/1/"), "ID"), (Strings{"1"}));

    auto orders = query("LocalizaOS/1/");
    EXPECT_EQ(column(orders, "ID"), (Strings{"3", "1"}));
    // Order 1 has subtotals 100 + 100 and discounts 10 + 10, so the value is 20 and the percentage
    // 20 / 200 = 10. Order 3 has a subtotal of zero: its percentage is blank, its value 0.
    EXPECT_EQ(column(orders, "PDESCONTO"), (Strings{"", "10"}));
    EXPECT_EQ(column(orders, "VDESCONTO"), (Strings{"0", "20"}));
    // Order 3 has client 0 and still appears, with a blank name. Order 2 is missing because it is
    // closed.
    EXPECT_EQ(column(orders, "Nome_Cliente"), (Strings{"", "MARIA"}));
    EXPECT_EQ(column(query("LocalizaOSItens/1/"), "ID"), (Strings{"11", "12"}));
    EXPECT_EQ(body("CarregaDAVOS/3/"), R"({"result":[null]})");
    EXPECT_EQ(column(query("CarregaDAVOSItens/1/"), "ID"), (Strings{"11", "12"}));

    EXPECT_EQ(body("RetornaAtividade/1/"), R"({"result":[3]})");
    // Branch 9 does not exist; the answer then falls back to 1.
    EXPECT_EQ(body("RetornaAtividade/9/"), R"({"result":[1]})");
}

TEST_F(Documents, StatusWritesRecordTheCouponPrinted) {
    // The row sends Z and status 1 on purpose: neither may reach the table.
    EXPECT_EQ(status_write("GetGravaDAVOS", "A",
                           {{"ID", dataset::DataType::Int32},
                            {"NUMERO_CUPOM", dataset::DataType::Int32},
                            {"NUM_FABRICACAO_ECF", dataset::DataType::AnsiString, 30},
                            {"NUM_CCF", dataset::DataType::Int32},
                            {"NUM_COO", dataset::DataType::Int32},
                            {"SITUACAO", dataset::DataType::AnsiString, 1},
                            {"ID_STATUS", dataset::DataType::Int32}},
                           {"1", "5", "ECF01", "7", "8", "Z", "1"}),
              "Registro Atualizado");
    auto os = sql().fetch_all(
        "SELECT SITUACAO, ID_STATUS, NUMERO_CUPOM, NUM_FABRICACAO_ECF, NUM_CCF, NUM_COO "
        "FROM os_cabecalho WHERE ID = 1");
    // The state E and status 6 are set by the method itself; only the coupon's numbers and the
    // printer's serial come from the row.
    EXPECT_EQ(os.rows[0], (std::vector<db::Value>{"E", 6, 5, "ECF01", 7, 8}));

    const std::vector<ColumnDef> dav = {{"ID", dataset::DataType::Int32},
                                        {"SITUACAO", dataset::DataType::AnsiString, 1},
                                        {"CCF", dataset::DataType::Int32},
                                        {"NUMERO_ECF", dataset::DataType::AnsiString, 20},
                                        {"COO", dataset::DataType::Int32}};
    EXPECT_EQ(status_write("GetGravaDAV", "A", dav, {"1", "F", "3", "E1", "4"}),
              "Registro Atualizado");
    // The parts join as F, 3, E1 and 4. Here the state is stored as sent, unlike for service
    // orders.
    EXPECT_EQ(
        scalar("SELECT CONCAT(SITUACAO, CCF, NUMERO_ECF, COO) FROM dav_cabecalho WHERE ID = 1"),
        db::Value("F3E14"));
    EXPECT_EQ(status_write("GetGravaPreVenda", "A",
                           {{"ID", dataset::DataType::Int32},
                            {"CCF", dataset::DataType::Int32},
                            {"SITUACAO", dataset::DataType::AnsiString, 1}},
                           {"1", "12", "F"}),
              "Registro Atualizado");
    EXPECT_EQ(scalar("SELECT CONCAT(SITUACAO, CCF) FROM ecf_pre_venda_cabecalho WHERE ID = 1"),
              db::Value("F12"));
    // Only "A" has a statement.
    EXPECT_NE(status_write("GetGravaDAV", "I", dav, {"9", "P", "0", "", "0"}),
              "Registro Atualizado");
    // The row with ID 9 was not inserted: the three DAVs of SetUp are still the only ones.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dav_cabecalho"), db::Value(3));
}

}  // namespace
}  // namespace quorvi::test
