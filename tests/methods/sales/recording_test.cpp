// Sale recording through HTTP: headers, items with their stock moves, payments with their
// receivables, and the resend tests terminals rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "sales_fixture.h"

namespace quorvi::test {
namespace {

// "hh:nn:ss" on the 24-hour clock.
bool is_time_text(const std::string& s) {
    // The size test comes first so that the fixed positions exist. Two-digit texts sort like
    // numbers: "23" is below "24" and passes, "24" itself does not. Order alone would let "1x"
    // through, which is why the characters are tested as well.
    return s.size() == 8 && s[2] == ':' && s[5] == ':' && s.substr(0, 2) < "24" &&
           s.substr(3, 2) < "60" && s.substr(6, 2) < "60" &&
           std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(c) || c == ':'; });
}

using SaleRecording = SalesFixture;

// Header 1001 is sent twice with different totals and must end as one row holding its first total.
// 1002 and 1003 each change one more column, so the rows read back can be told apart.
TEST_F(SaleRecording, HeadersAreStoredOnceAndResentOnesAreSkipped) {
    EXPECT_EQ(
        record("GetGravaVendasCabecalho", sale_list(SalePart::Header, {header_row("T1", 1001)})),
        kUpdated);
    auto second = header_row("T1", 1002);
    second["TOTAL"] = "20.25";
    auto third = header_row("T1", 1003);
    third["VENDEDOR"] = "V09";
    auto resent = header_row("T1", 1001);
    resent["TOTAL"] = "999";  // a resend is skipped whole, whatever it now says
    // The resent header stands first in the list, so the test also shows that skipping it does not
    // stop the new ones behind it.
    EXPECT_EQ(
        record("GetGravaVendasCabecalho", sale_list(SalePart::Header, {resent, second, third})),
        kUpdated);

    // Ordering by COD_VENDA ties the row indexes below to 1001, 1002 and 1003. The date is
    // compared inside the query and comes back as 1 or 0, so the test needs no date of its own.
    auto rows = sql().fetch_all(
        "SELECT COD_VENDA, TOTAL, VENDEDOR, ID_GERADO_CAIXA, CHAVE_IDENT, HORA, "
        "DATA_SINCRONIZACAO = CURDATE(), HORA_SINCRONIZACAO FROM venda ORDER BY COD_VENDA");
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows[0][1], db::Value(150.5));
    EXPECT_EQ(rows.rows[1][1], db::Value(20.25));
    EXPECT_EQ(rows.rows[2][2], db::Value("V09"));
    EXPECT_EQ(rows.rows[0][3], db::Value(1001));
    EXPECT_EQ(rows.rows[0][4], db::Value(""));
    EXPECT_EQ(rows.rows[0][5].to_string(), "10:11:12");
    EXPECT_EQ(rows.rows[0][6], db::Value(1));
    // The synchronisation time is not known in advance, so only its form is checked; the value
    // read is printed on failure.
    EXPECT_TRUE(is_time_text(rows.rows[0][7].to_string())) << rows.rows[0][7];

    // The same key and number in another store is another sale; the check ignores the store.
    EXPECT_EQ(
        record("GetGravaVendasCabecalho", sale_list(SalePart::Header, {header_row("T1", 1001, 2)})),
        kUpdated);
    // Three headers from store 1 plus 1001 from store 2. Had the store been left out of the
    // duplicate check, the last header would have been skipped and the count would still be 3.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM venda"), db::Value(4));
    EXPECT_EQ(body("VerificaGravacaoVenda/x/T1/1001/"), R"({"result":[true]})");
    EXPECT_EQ(body("VerificaGravacaoVenda/x/T1/1009/"), R"({"result":[false]})");
    EXPECT_EQ(body("VerificaGravacaoVenda/x/T2/1001/"), R"({"result":[false]})");

    // A null argument is read as its type's empty value, here the empty key.
    sql().execute("UPDATE venda SET CHAVE = '' WHERE COD_VENDA = 1001 AND CODEMP = 2");
    EXPECT_EQ(body("VerificaGravacaoVenda/x/null/1001/"), R"({"result":[true]})");
}

// Three sales of store 12 cover the customer cases: 99 is unknown, 7 is the MARIA seeded by the
// fixture, and 0 means none. Two customer rows must remain: MARIA with her name unchanged, and 99
// under a placeholder name that carries the store number.
TEST_F(SaleRecording, AnUnknownCustomerGetsAPlaceholder) {
    EXPECT_EQ(
        record("GetGravaVendasCabecalho",
               sale_list(SalePart::Header, {header_row("T1", 1, 12, 99), header_row("T1", 2, 12, 7),
                                            header_row("T1", 3, 12, 0)})),
        kUpdated);
    auto c = sql().fetch_all("SELECT CODICLI, TIPO, NOME FROM cliente ORDER BY CODICLI");
    ASSERT_EQ(c.rows.size(), 2u);
    EXPECT_EQ(c.rows[0][2], db::Value("MARIA"));
    EXPECT_EQ(c.rows[1][0], db::Value(99));
    EXPECT_EQ(c.rows[1][1], db::Value("Física"));
    EXPECT_EQ(c.rows[1][2], db::Value("CLIENTE NÃO CADASTRADO, LOJA: 12"));
    // A sale without a customer (code 0) creates none.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM venda"), db::Value(3));
}

TEST_F(SaleRecording, AHeaderMissingAColumnStoresNoHeader) {
    // The last argument names the column to leave out of the list. Customer 55 is not seeded, so
    // any row found for it later must come from this call.
    const auto result =
        record("GetGravaVendasCabecalho",
               sale_list(SalePart::Header, {header_row("T1", 1, 1, 55)}, "HASH_TRIPA"));
    // The error arrives as the ordinary result text. record() would have put "HTTP" and the status
    // in front of any reply other than 200, so this equality also fixes the status.
    EXPECT_EQ(result, "Field 'HASH_TRIPA' not found");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM venda"), db::Value(0));
    // The placeholder customer was created before the row was read whole, and stays.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cliente WHERE CODICLI = 55"), db::Value(1));
}

// Four items cover the ways a sale meets stock: product 10 has a balance, 11 is cancelled, 12 is
// controlled and also draws on a lot, and 13 leaves from location 2. The same list is then sent
// again and every figure must stay as it was.
TEST_F(SaleRecording, NewItemsMoveStockOnceAndCancelledOnesNever) {
    // Only product 10 starts with a stock row, so the rows for 12 and 13 have to be created by the
    // sale. ATUALIZADO starts as 'N' here and on the lot, so an 'S' read later can only come from
    // the move.
    sql().execute(
        "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, ATUALIZADO) "
        "VALUES (10, 1, 1, 10, 'N')");
    sql().execute(
        "INSERT INTO controlados (CODPRD, CODFIL, CODLOC, LOTEME, SALDOP, ATUALIZADO) "
        "VALUES (12, 1, 1, 'L1', 5, 'N')");
    auto cancelled = item_row("T1", 1, 2, 11, "4");
    cancelled["CANCELADO"] = "S";
    auto controlled = item_row("T1", 1, 3, 12, "2");
    controlled["CONTRO"] = "S";
    controlled["LOTE"] = "L1";
    const auto items = sale_list(SalePart::Item, {item_row("T1", 1, 1, 10, "1.5"), cancelled,
                                                  controlled, item_row("T1", 1, 4, 13, "3", 1, 2)});

    // Both rounds expect the same numbers: 10 - 1.5 = 8.5 in stock and 5 - 2 = 3 in the lot. If
    // the resend moved stock again, the second round would read 7 and 1.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first call" : "resent");
        EXPECT_EQ(record("GetGravaVendasDetalhe", items), kUpdated);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM vendasprod"), db::Value(4));
        auto stock = sql().fetch_all(
            "SELECT ID_PRODUTO, ID_CODLOC, QNTPRD, ATUALIZADO, DATA_ESTOQUE = CURDATE() FROM "
            "estoque ORDER BY ID_PRODUTO");
        ASSERT_EQ(stock.rows.size(), 3u);  // nothing for the cancelled item
        EXPECT_EQ(stock.rows[0][2], db::Value(8.5));
        EXPECT_EQ(stock.rows[0][3], db::Value("S"));
        EXPECT_EQ(stock.rows[0][4], db::Value(1));
        EXPECT_EQ(stock.rows[1][0], db::Value(12));
        EXPECT_EQ(stock.rows[1][2], db::Value(-2.0));  // created by the sale
        EXPECT_EQ(stock.rows[2][1], db::Value(2));
        EXPECT_EQ(stock.rows[2][2], db::Value(-3.0));
        auto lot = sql().fetch_all("SELECT SALDOP, ATUALIZADO FROM controlados");
        ASSERT_EQ(lot.rows.size(), 1u);
        // A controlled item is taken from two places: its lot falls from 5 to 3 here, and the
        // general stock of product 12 went to -2 above.
        EXPECT_EQ(lot.rows[0][0], db::Value(3.0));
        EXPECT_EQ(lot.rows[0][1], db::Value("S"));
    }
    // Sorted by SEQITEM, row 1 is the cancelled item and row 2 the controlled one. The cancelled
    // item is stored with its flag even though it moved nothing.
    auto stored = sql().fetch_all(
        "SELECT QUANTIDADE, CANCELADO, xCONTRO, CHAVE_IDENT, DATA_SINCRONIZACAO = CURDATE() "
        "FROM vendasprod ORDER BY SEQITEM");
    EXPECT_EQ(stored.rows[0][0].to_string(), "1.5000");
    EXPECT_EQ(stored.rows[1][1], db::Value("S"));
    EXPECT_EQ(stored.rows[2][3], db::Value(""));
    EXPECT_EQ(stored.rows[2][4], db::Value(1));
    EXPECT_EQ(body("VerificaGravacaoItens/x/T1/1/3/"), R"({"result":[true]})");
    EXPECT_EQ(body("VerificaGravacaoItens/x/T1/1/5/"), R"({"result":[false]})");
}

// CODEMP is the column left out of the list. Both tables are counted because either one could keep
// half of the work if the item and its move were stored separately.
TEST_F(SaleRecording, ItemsMissingTheStockColumnsStoreNothing) {
    // The item and its move are one unit: an item that cannot move stock is not kept.
    const auto result =
        record("GetGravaVendasDetalhe",
               sale_list(SalePart::Item, {item_row("T1", 1, 1, 10, "1")}, "CODEMP"));
    EXPECT_EQ(result, "Field 'CODEMP' not found");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM vendasprod"), db::Value(0));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM estoque"), db::Value(0));
}

// Three forms of payment lead to two outcomes: "DN" is settled on the spot, while "CH" and the
// unseeded "ZZ" stay open. Sending the list twice must still leave three instalments and three
// receivables.
TEST_F(SaleRecording, PaymentsCreateSettledOrOpenReceivables) {
    auto card = payment_row("T1", 1, 2, "CH", "100");
    // The discount is taken off before the receivable is written: 100 - 10 leaves the 90 expected
    // for both VRPREV and SALDO.
    card["vpDESCCRT"] = "10";
    card["BCO"] = "001";
    auto unknown_form = payment_row("T1", 1, 3, "ZZ", "30");
    const auto payments =
        sale_list(SalePart::Payment, {payment_row("T1", 1, 1, "DN", "50"), card, unknown_form});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first call" : "resent");
        EXPECT_EQ(record("GetGravaVendasPagamento", payments), kUpdated);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM vendasparc"), db::Value(3));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM receber"), db::Value(3));
    }
    auto r = sql().fetch_all(
        "SELECT SEQDOC, VRPREV, VRPAGO, SALDO, TIPOBAIXA, DTPGTO = CURDATE(), NUMDOC, CODEMP, "
        "CODCAI, CAIXASEQ, ORIG, CANCEL, ATUALIZADO, RESPONSVEL, CODCOO, BANCO, DTVENC, "
        "DATALANC, HORA, CHAVE FROM receber ORDER BY SEQDOC");
    ASSERT_EQ(r.rows.size(), 3u);
    // Settled means paid in full today: VRPAGO equals VRPREV, SALDO is zero, TIPOBAIXA is "T" and
    // DTPGTO is the current date.
    const auto& cash = r.rows[0];
    EXPECT_EQ(cash[1].to_string(), "50.000");
    EXPECT_EQ(cash[2].to_string(), "50.000");
    EXPECT_EQ(cash[3].to_string(), "0.000");
    EXPECT_EQ(cash[4], db::Value("T"));
    EXPECT_EQ(cash[5], db::Value(1));
    EXPECT_EQ(cash[6], db::Value(1));
    EXPECT_EQ(cash[7], db::Value("1"));
    EXPECT_EQ(cash[8], db::Value("1"));
    EXPECT_EQ(cash[9], db::Value("4"));
    EXPECT_EQ(cash[10], db::Value("V"));
    EXPECT_EQ(cash[11], db::Value("N"));
    EXPECT_EQ(cash[12], db::Value("S"));
    EXPECT_EQ(cash[13], db::Value("MARIA"));
    EXPECT_EQ(cash[14], db::Value("55"));
    EXPECT_EQ(cash[16].to_string(), "2027-01-15");
    EXPECT_EQ(cash[17].to_string(), "2026-12-15");
    EXPECT_EQ(cash[18], db::Value("10:11:12"));
    EXPECT_EQ(cash[19], db::Value("T1"));
    // On an open receivable the paid amount, settlement type and payment date are NULL, not zero
    // or empty, and the whole expected amount is still the balance.
    const auto& open = r.rows[1];
    EXPECT_EQ(open[1].to_string(), "90.000");
    EXPECT_TRUE(open[2].is_null());
    EXPECT_EQ(open[3].to_string(), "90.000");
    EXPECT_TRUE(open[4].is_null());
    EXPECT_TRUE(open[5].is_null());
    EXPECT_EQ(open[15], db::Value("001"));
    // A form this server does not know keeps the debt open.
    EXPECT_EQ(r.rows[2][3].to_string(), "30.000");
    EXPECT_TRUE(r.rows[2][4].is_null());

    EXPECT_EQ(body("VerificaGravacaoParcela/x/T1/1/2/"), R"({"result":[true]})");
    EXPECT_EQ(body("VerificaGravacaoParcela/x/T1/1/4/"), R"({"result":[false]})");
}

// A receivable for the same key, customer, sale and sequence exists before its payment arrives.
// The payment is still stored, but the receivable keeps its 12 and is not raised to 50.
TEST_F(SaleRecording, AReceivableAlreadyPresentIsNotDuplicated) {
    sql().execute(
        "INSERT INTO receber (CHAVE, CODCLI, COD_VENDA, SEQDOC, VRPREV) VALUES ('T1', 7, 1, 1, "
        "12)");
    EXPECT_EQ(record("GetGravaVendasPagamento",
                     sale_list(SalePart::Payment, {payment_row("T1", 1, 1, "DN", "50")})),
              kUpdated);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM vendasparc"), db::Value(1));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM receber"), db::Value(1));
    EXPECT_EQ(scalar("SELECT VRPREV FROM receber").to_string(), "12.000");
}

// The path gives the kind, direction, lot, branch, location, product and quantity. Kind "E"
// changes the stock balance, "C" the lot balance, and "X" changes neither.
TEST_F(SaleRecording, GetAtualizaEstVendaMovesOneBalanceOrNothing) {
    struct Case {
        std::string path;
        double balance;  // of product 5, branch 1, location 2, after the call
        double lot;      // of its lot "A"
    };
    // The cases run on the same rows, so their order matters and each expects the running balance.
    // Stock goes 0 - 1.5 = -1.5, then -1.5 + 4 = 2.5; the lot goes 0 - 2 = -2, then -2 + 0.25 =
    // -1.75.
    const Case cases[] = {
        {"E/S//1/2/5/1.5", -1.5, 0},      {"E/E//1/2/5/4", 2.5, 0}, {"C/S/A/1/2/5/2", 2.5, -2},
        {"C/X/A/1/2/5/0.25", 2.5, -1.75},  // anything but "S" brings stock in
        {"X/S/A/1/2/5/100", 2.5, -1.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The answer is the same empty text even for the kind that moves nothing, so only the two
        // balances show what a call did.
        EXPECT_EQ(body("GetAtualizaEstVenda/" + c.path + "/"), R"({"result":[""]})");
        // SUM over no rows is NULL. COALESCE turns it into 0, which the first cases need because
        // no lot row exists yet.
        const auto b = scalar(
            "SELECT COALESCE(SUM(QNTPRD), 0) FROM estoque WHERE ID_PRODUTO = 5 "
            "AND ID_CODFIL = 1 AND ID_CODLOC = 2");
        EXPECT_EQ(b, db::Value(c.balance));
        const auto l = scalar(
            "SELECT COALESCE(SUM(SALDOP), 0) FROM controlados WHERE CODPRD = 5 "
            "AND LOTEME = 'A'");
        EXPECT_EQ(l, db::Value(c.lot));
    }
}

TEST_F(SaleRecording, TemporaryItemsAreInsertedAndDeletedByTheirId) {
    sql().execute("INSERT INTO vendasprod_temp (ID, CODI) VALUES (1, 10), (2, 20), (3, 30)");
    const std::vector<ColumnDef> id_only = {{"ID", dataset::DataType::Int32}};
    // "DI" removes row 2 and "D" removes row 1, so each code has a row of its own to prove it
    // works. The code is compared through std::string because comparing two char pointers would
    // compare addresses.
    for (const char* code : {"DI", "D"}) {
        auto r = client().request(
            "POST", "/datasnap/rest/TSM/%22GetInsDelVendasItens%22/",
            tipo_and_list(code,
                          dataset_list_json(id_only, {{code == std::string("D") ? "1" : "2"}})));
        // The reply is false although the row goes away, so the table has to be read afterwards to
        // see the deletion.
        EXPECT_EQ(r.body, R"({"result":[false]})") << code;
    }
    // GROUP_CONCAT folds the remaining rows into one text. "30" alone means that rows 1 and 2 are
    // gone and row 3 was left untouched.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CODI) FROM vendasprod_temp"), db::Value("30"));
}

}  // namespace
}  // namespace quorvi::test
