// Sales from fiscal printers and from the sales-force app: stored as sent, without stock or
// receivables; sales-force sales and DAVs stored once, and a DAV whole or not at all.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "sales_fixture.h"

namespace quorvi::test {
namespace {

// The terminal's columns of a sale part with some renamed or added, as these devices send them.
std::vector<std::pair<std::string, char>> device_columns(SalePart part, const std::string& more) {
    // The added columns go after the standard ones, which all stay in the list. CHAVE is therefore
    // still declared when a test removes its cell from the row.
    auto columns = sale_columns(part);
    for (const auto& c : columns_of(more)) columns.push_back(c);
    return columns;
}

// Makes a JSON string argument. Nothing is escaped, so the text must not contain quotes or
// backslashes.
std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

using DeviceSales = SalesFixture;

// Sends header, item and payment through the three printer calls, then cancels with code "A". The
// terminal's calls would move stock and create receivables for such rows; here those tables must
// stay empty to the end.
TEST_F(DeviceSales, FiscalPrinterRowsAreStoredAsSentWithoutKeyStockOrReceivable) {
    auto header = header_row("", 70);
    // Removing the cell, rather than leaving it empty, is what lets the test expect CHAVE to be
    // NULL in the stored row.
    header.erase("CHAVE");
    header["ID_GERADO_CAIXA"] = "12";
    header["CICCLI"] = "12345678901";
    header["NOME_CLIENTE"] = "JOAO";
    header["CODCLI"] = "99";  // unknown, and left so
    const auto headers =
        list_of(device_columns(SalePart::Header,
                               "I:ID_GERADO_CAIXA T:CICCLI T:NOME_CLIENTE T:HORASAID "
                               "T:HORACHEG"),
                {header});
    // The printer's rows make no resend test: sent twice, stored twice.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(post_text("GravaEcfVendaCabecalho", {quoted("ECF-7"), quoted("I"), headers}),
                  "false");
    auto rows = sql().fetch_all(
        "SELECT CHAVE, CHAVE_IDENT, ID_GERADO_CAIXA, CICCLI, NOME_CLIENTE, ID_TERMINAL, "
        "DATA_SINCRONIZACAO = CURDATE() FROM venda");
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_TRUE(rows.rows[0][0].is_null());
    // The first argument of the call is stored here and identifies the device, since the row has
    // no key.
    EXPECT_EQ(rows.rows[0][1], db::Value("ECF-7"));
    EXPECT_EQ(rows.rows[0][2], db::Value(12));
    EXPECT_EQ(rows.rows[0][3], db::Value("12345678901"));
    EXPECT_EQ(rows.rows[0][4], db::Value("JOAO"));
    EXPECT_TRUE(rows.rows[0][5].is_null());
    EXPECT_EQ(rows.rows[0][6], db::Value(1));
    // The sale keeps customer code 99, but no customer is created for it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cliente WHERE CODICLI = 99"), db::Value(0));

    auto item = item_row("", 70, 1, 10, "3");
    item.erase("CHAVE");
    item["ID_GERADO_CAIXA"] = "5";
    EXPECT_EQ(post_text("GravaEcfVendaDetalhe",
                        {quoted("ECF-7"), quoted("I"),
                         list_of(device_columns(SalePart::Item, "I:ID_GERADO_CAIXA"), {item})}),
              "false");
    // The row is sent once, as was the item, so each count below is 1, unlike the header, which
    // was sent twice.
    auto payment = payment_row("", 70, 1, "DN", "30");
    payment.erase("CHAVE");
    EXPECT_EQ(
        post_text("GravaEcfTotalTipoPagamento",
                  {quoted("ECF-7"), quoted("I"),
                   list_of(device_columns(SalePart::Payment, "I:ID_GERADO_CAIXA"), {payment})}),
        "false");
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM vendasprod WHERE CHAVE IS NULL AND CHAVE_IDENT = 'ECF-7' "
               "AND ID_GERADO_CAIXA = 5"),
        db::Value(1));
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM vendasparc WHERE CHAVE IS NULL AND CHAVE_IDENT = 'ECF-7'"),
        db::Value(1));
    // Neither the 3 units of the item nor the payment of 30 has had an effect outside the sale's
    // own tables.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM estoque"), db::Value(0));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM receber"), db::Value(0));

    // "A" cancels the header alone; a number no header has changes nothing.
    const auto cancel = list_of(columns_of("I:CODEMP L:COD_VENDA T:HASH_TRIPA"),
                                {{{"CODEMP", "1"}, {"COD_VENDA", "70"}, {"HASH_TRIPA", "H2"}},
                                 {{"CODEMP", "1"}, {"COD_VENDA", "71"}, {"HASH_TRIPA", "H3"}}});
    EXPECT_EQ(post_text("GravaEcfVendaCabecalho", {quoted("ECF-7"), quoted("A"), cancel}), "false");
    // Each header reads SITUACAO "C", BOLCANCELADO "S" and the new hash "H2". Both headers of
    // number 70 are changed, because nothing sets them apart; "H3" was meant for number 71 and
    // appears nowhere. The two texts are equal, so no ordering is needed.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CONCAT(SITUACAO, BOLCANCELADO, HASH_TRIPA)) FROM venda"),
              db::Value("CSH2,CSH2"));
    // Differs from GetCancelarVendas, which marks the items as cancelled too.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM vendasprod WHERE CANCELADO = 'S'"), db::Value(0));

    // A code with no statement fails the call.
    const auto r = post(client(), "GravaEcfVendaDetalhe",
                        {quoted("ECF-7"), quoted("A"),
                         list_of(device_columns(SalePart::Item, "I:ID_GERADO_CAIXA"), {item})});
    // Checked through post and not post_text, because the HTTP status matters here: the failure is
    // reported as a 500.
    EXPECT_EQ(r.status, 500u) << r.body;
}

// Builds the argument lists for the sales-force calls. The items and headers go out in one call,
// so a test prepares both texts first and may send the same pair again.
class SalesForce : public SalesFixture {
  protected:
    std::string items(const std::vector<Cells>& rows) {
        return list_of(device_columns(SalePart::Item, "I:ID_GERADO_CAIXA"), rows);
    }
    std::string headers(const std::vector<Cells>& rows) {
        return list_of(device_columns(SalePart::Header, "I:ID_GERADO_CAIXA I:ID_REPRESENTADA"),
                       rows);
    }

    // Customer 99 does not exist, and VLRDEV is sent as 5 on purpose: the test expects neither a
    // new customer nor that amount in the stored header.
    static Cells fv_header(std::int64_t number) {
        auto h = header_row("FV1", number, 1, 99);
        h["ID_GERADO_CAIXA"] = "8";
        h["ID_REPRESENTADA"] = "3";
        h["VLRDEV"] = "5";
        return h;
    }
};

TEST_F(SalesForce, SalesAreStoredOnceWithoutStockReceivableOrCustomer) {
    // Three header rows for two sales, so that a repeat inside one list is tested as well as a
    // repeat of the whole call.
    const auto h = headers({fv_header(1), fv_header(1), fv_header(2)});  // one sent twice
    // The last two rows are the same item of sale 2. Of the four rows sent, three are distinct by
    // sale and item number, hence the count of 3 below.
    const auto i = items({item_row("FV1", 1, 1, 10, "2"), item_row("FV1", 1, 2, 11, "1"),
                          item_row("FV1", 2, 1, 10, "1"), item_row("FV1", 2, 1, 10, "1")});
    // The counts are the same after both rounds: the first must drop the repeats within the lists,
    // the second must add nothing.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first call" : "resent");
        EXPECT_EQ(post_text("GetGravaVendasFV", {h, i}), kUpdated);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM venda"), db::Value(2));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM vendasprod"), db::Value(3));
    }
    // LIMIT 1 without an order may return either header, which does not matter because fv_header
    // gives both the same values in these columns.
    auto row = sql().fetch_all(
        "SELECT ID_REPRESENTADA, VLRDEV, ID_GERADO_CAIXA, CHAVE_IDENT FROM venda LIMIT 1");
    EXPECT_EQ(row.rows[0][0], db::Value(3));
    // The 5 that was sent is not stored; the column holds 0.
    EXPECT_EQ(row.rows[0][1], db::Value(0.0));
    EXPECT_EQ(row.rows[0][2], db::Value(8));
    // Empty text and not NULL: this call has no device argument like the one the printer calls
    // store here.
    EXPECT_EQ(row.rows[0][3], db::Value(""));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM estoque"), db::Value(0));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM receber"), db::Value(0));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cliente WHERE CODICLI = 99"), db::Value(0));
}

// The eight sessions send a sale that none of them has stored before, so the test for an existing
// row and the insert have to hold against each other's sessions, not just against an earlier call.
TEST_F(SalesForce, SessionsSendingOneSaleAtOnceStoreItOnce) {
    constexpr int kSessions = 8;
    const auto h = headers({fv_header(5)});
    const auto i = items({item_row("FV1", 5, 1, 10, "2"), item_row("FV1", 5, 2, 11, "1")});
    std::latch start(kSessions);
    std::vector<std::string> answers(kSessions);
    std::vector<std::thread> sessions;
    for (std::size_t s = 0; s < answers.size(); ++s) {
        // The lists are shared and only read; the client belongs to the thread, and the answer
        // goes to the element of the copied index.
        sessions.emplace_back([&, s] {
            HttpClient c(port_);
            start.arrive_and_wait();
            answers[s] = post_text(c, "GetGravaVendasFV", {h, i});
        });
    }
    for (auto& t : sessions) t.join();
    for (const auto& a : answers) EXPECT_EQ(a, kUpdated);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM venda"), db::Value(1));
    // Two items, not two for each session.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM vendasprod"), db::Value(2));
}

// The pair ID_NUMERO_MOB and SERIAL_CELULAR tells DAVs apart in these tests: the same number from
// another device is stored as a separate DAV.
const auto kDavHeader = columns_of(
    "I:ID I:ID_PESSOA I:ID_EMPRESA T:NUMERO_DAV T:NOME_DESTINATARIO T:CPF_CNPJ_DESTINATARIO "
    "D:DATA_EMISSAO T:HORA_EMISSAO F:TAXA_ACRESCIMO F:ACRESCIMO F:DESCONTO F:SUBTOTAL F:VALOR "
    "T:OBS T:TIPO_PAGAMENTO T:VENDEDOR D:DTVALIDADE T:RECADO_MOBILE D:DTENTREGA "
    "I:ID_NUMERO_MOB T:SERIAL_CELULAR F:TAXA_DESCONTO");
// ID_DAV_CABECALHO arrives with the device's own numbering, so the tests check the stored value by
// joining it with the header's ID, not by comparing it with what was sent.
const auto kDavItem = columns_of(
    "I:ID_DAV_CABECALHO I:ID_PRODUTO T:NUMERO_DAV D:DATA_EMISSAO I:ITEM F:QUANTIDADE "
    "F:VALOR_UNITARIO F:VALOR_TOTAL T:GTIN_PRODUTO T:NOME_PRODUTO T:UNIDADE_PRODUTO "
    "T:TOTALIZADOR_PARCIAL F:TAXA_ICMS T:ECF_ICMS_ST I:ID_LOCAL F:ACRESCIMO F:TAXA_ACRESCIMO "
    "F:DESCONTO F:TAXA_DESCONTO F:VALOR_LIQUIDO I:ID_FILIAL T:VENDEDOR T:TABELA T:SERIAL_CELULAR");

// DAV `number` of device `serial` with three items; the device numbers its header 1.
std::pair<std::string, std::string> dav(int number, const std::string& serial = "CEL-1") {
    // The header's number and the reference in the items disagree on purpose: DAV 41 has ID 41,
    // while its items name header 1. The items are placed correctly only if the server links them
    // to the header it has just written. NUMERO_DAV, here "D41", is the same in both and lets a
    // test check the link.
    const Cells header = {{"ID", std::to_string(number)},
                          {"ID_NUMERO_MOB", std::to_string(number)},
                          {"SERIAL_CELULAR", serial},
                          {"NUMERO_DAV", "D" + std::to_string(number)},
                          {"ID_EMPRESA", "1"},
                          {"DATA_EMISSAO", "2026-12-15"},
                          {"DTVALIDADE", "2026-12-30"},
                          {"VALOR", "30"},
                          {"TAXA_DESCONTO", "2.4"}};
    std::vector<Cells> items;
    // Products 11 to 13, one of each. Their discount rate of 1.5 has a fraction, like the header's
    // 2.4, but the first test expects the two to be stored differently.
    for (int i = 1; i <= 3; ++i)
        items.push_back({{"ID_DAV_CABECALHO", "1"},
                         {"ID_PRODUTO", std::to_string(10 + i)},
                         {"NUMERO_DAV", "D" + std::to_string(number)},
                         {"ITEM", std::to_string(i)},
                         {"QUANTIDADE", "1"},
                         {"TAXA_DESCONTO", "1.5"},
                         {"SERIAL_CELULAR", serial}});
    return {list_of(kDavHeader, {header}), list_of(kDavItem, items)};
}

// Sends one DAV twice and then a DAV with the same number from a second device, so both sides are
// covered: what counts as a resend and what does not.
TEST_F(SalesForce, ADavIsStoredUnderItsOwnHeaderAndAResendWritesNothing) {
    const auto [header, items] = dav(41);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first call" : "resent");
        EXPECT_EQ(post_text("GravaDAVFV", {header, items}), kUpdated);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM dav_cabecalho"), db::Value(1));
        // Items under a header ID that does not exist would fall out of the join, so 3 proves the
        // link as well as the number of items. It also requires CANCELADO to be 'N', which the
        // list does not send.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM dav_detalhe D JOIN dav_cabecalho H ON "
                         "H.ID = D.ID_DAV_CABECALHO WHERE D.CANCELADO = 'N'"),
                  db::Value(3));
    }
    auto h = sql().fetch_all("SELECT SITUACAO, TAXA_DESCONTO, ID_NUMERO_MOB FROM dav_cabecalho");
    EXPECT_EQ(h.rows[0][0], db::Value("P"));
    // Sent as 2.4 and read back as 2: the header does not keep the fraction of the rate. The items
    // do keep theirs, as the check of 1.5 below shows.
    EXPECT_EQ(h.rows[0][1], db::Value(2.0));
    EXPECT_EQ(h.rows[0][2], db::Value(41));
    EXPECT_EQ(scalar("SELECT MIN(TAXA_DESCONTO) FROM dav_detalhe"), db::Value(1.5));
    // Another device's DAV of the same number is another DAV.
    const auto [other, other_items] = dav(41, "CEL-2");
    EXPECT_EQ(post_text("GravaDAVFV", {other, other_items}), kUpdated);
    // Counts the headers of both devices. A resend test that used the number alone would have left
    // 1.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dav_cabecalho"), db::Value(2));
}

TEST_F(SalesForce, ADavWhoseItemFailsLeavesNothingAndTheResendStoresItWhole) {
    // Refuses the second of the three items, so the header and the first item have to be undone.
    sql().execute(
        "CREATE TRIGGER test_refuse_dav_item BEFORE INSERT ON dav_detalhe FOR EACH ROW "
        "IF NEW.ITEM = 2 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'item recusado'; "
        "END IF");
    const auto [header, items] = dav(7);
    EXPECT_EQ(post_text("GravaDAVFV", {header, items}), "item recusado");
    // Unlike the lists of a terminal sale, where the rows before the failing one stay, a DAV goes
    // back as a whole, header included.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dav_cabecalho"), db::Value(0));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dav_detalhe"), db::Value(0));

    sql().execute("DROP TRIGGER test_refuse_dav_item");
    // As nothing of the first attempt remains, the resend is not taken for a DAV already stored
    // and writes all of it.
    EXPECT_EQ(post_text("GravaDAVFV", {header, items}), kUpdated);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dav_cabecalho"), db::Value(1));
    // The join shows that the three items hang from the header the resend wrote, each of them
    // once.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(D.ITEM ORDER BY D.ITEM) FROM dav_detalhe D JOIN "
                     "dav_cabecalho H ON H.ID = D.ID_DAV_CABECALHO"),
              db::Value("1,2,3"));
}

// The sessions send different DAVs, 100 to 107, whose items all name header 1. If a session took
// the newest header in the table for its own, items would end up under a DAV of another session.
TEST_F(SalesForce, DavsRecordedAtOnceKeepTheirItemsUnderTheirOwnHeaders) {
    constexpr int kSessions = 8;
    // Filled completely before the first thread starts and only read afterwards, so the references
    // into it stay valid.
    std::vector<std::pair<std::string, std::string>> davs;
    for (int s = 0; s < kSessions; ++s) davs.push_back(dav(100 + s));
    std::latch start(kSessions);
    std::vector<std::string> answers(kSessions);
    std::vector<std::thread> sessions;
    for (std::size_t s = 0; s < answers.size(); ++s) {
        sessions.emplace_back([&, s] {
            HttpClient c(port_);
            start.arrive_and_wait();
            answers[s] = post_text(c, "GravaDAVFV", {davs[s].first, davs[s].second});
        });
    }
    for (auto& t : sessions) t.join();
    for (const auto& a : answers) EXPECT_EQ(a, kUpdated);
    // Every DAV is stored: none is mistaken for a resend of another that arrives at the same time.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dav_cabecalho"), db::Value(kSessions));
    // Every item under the header of its own DAV, three each.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dav_detalhe D JOIN dav_cabecalho H ON "
                     "H.ID = D.ID_DAV_CABECALHO AND H.NUMERO_DAV = D.NUMERO_DAV"),
              db::Value(3 * kSessions));
}

}  // namespace
}  // namespace quorvi::test
