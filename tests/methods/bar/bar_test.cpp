// Table orders, their items, moving and joining tables, and orders recorded as sales, through
// HTTP on the real database.
#include <gtest/gtest.h>

#include <future>

#include "method_test.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
using Strings = std::vector<std::string>;

constexpr DataType kText = DataType::AnsiString;

// Percent-encodes a value for use as one part of a path: a space becomes %20 and a comma %2C. A
// slash is encoded too, otherwise it would split the value in two.
std::string url(std::string_view text) {
    std::string out;
    for (char ch : text) {
        // char may be signed. Without the cast a byte such as 0xC3 would be negative, which
        // isalnum does not accept and %02X would print with more than two digits.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':') {
            out += ch;
        } else {
            // A percent sign, two hexadecimal digits and the terminating zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Rows give their 17 values by position, so a column moved here must move in each row below. An
// empty string stands for a column the client sends without a value.
const std::vector<ColumnDef> kOrder = {{"CODIGO", DataType::Int32},
                                       {"ID_CLIENTE", DataType::Int32},
                                       {"DATAABERTURA", DataType::DateTime},
                                       {"NUMERO", DataType::Int32},
                                       {"NOME", kText, 60},
                                       {"VALORENTREGA", DataType::Double},
                                       {"QTD_PARTICIPANTE_CONTA", DataType::Int32},
                                       {"ID_EMPRESA", DataType::Int32},
                                       {"ID_ECF_CAIXA", DataType::Int32},
                                       {"IDTURNO", DataType::Int32},
                                       {"TIPO_PED", kText, 10},
                                       {"CALCULA_COUVERT", kText, 1},
                                       {"TAG", kText, 1},
                                       {"VLR_POR_PESSOA", DataType::Double},
                                       {"DATAFECHAMENTO", DataType::DateTime},
                                       {"CCF", DataType::Int32},
                                       {"SITUACAO", kText, 5}};

// One test changes the type of the second column by its index, so ITEM has to stay in that place.
const std::vector<ColumnDef> kItem = {{"CODIGOPEDIDO", DataType::Int32},
                                      {"ITEM", DataType::Int32},
                                      {"ITEM_COMP", DataType::Int32},
                                      {"CODIGOPRODUTO", DataType::Int32},
                                      {"QUANTIDADE", DataType::Double},
                                      {"QTD_MONTADA", DataType::Double},
                                      {"VALORUNITARIO", DataType::Double},
                                      {"DETALHES", kText, 100},
                                      {"IMPRESSO", kText, 1},
                                      {"PRECOCUSTO", DataType::Double},
                                      {"JUNCAOMESA", kText, 1},
                                      {"VALOR_TOTAL", DataType::Double},
                                      {"DESCONTO", DataType::Double},
                                      {"VALOR_LIQUIDO", DataType::Double},
                                      {"VALOR_TAXA", DataType::Double},
                                      {"TAMANHO", kText, 10},
                                      {"ID_COLABORADOR", DataType::Int32},
                                      {"FLAG", kText, 1},
                                      {"HORA_PED", kText, 8}};

// The sale's own number, COD_VENDA, is not among the columns: the server assigns it while storing
// the header.
const std::vector<ColumnDef> kSaleHeader = {{"DATA", DataType::DateTime},
                                            {"HORA", kText, 8},
                                            {"idMovimento", DataType::Int32},
                                            {"idCliente", DataType::Int32},
                                            {"idVendedor", kText, 6},
                                            {"CODEMP", DataType::Int32},
                                            {"CAIXA", DataType::Int32},
                                            {"CAIXASEQ", DataType::Int32},
                                            {"SITUACAO", kText, 1},
                                            {"CFO", kText, 5},
                                            {"NATOP", kText, 30},
                                            {"ORIGEM", kText, 12},
                                            {"TERMINAL", kText, 30},
                                            {"VLRARR", DataType::Double},
                                            {"idPreVenda", DataType::Int32},
                                            {"NUDAV", kText, 20},
                                            {"TPOVEN", kText, 3}};

// Some tests install triggers on the real tables to make a step fail or take time. The fixture
// drops them on both sides of each test, empties the tables involved and offers helpers that build
// an order and show its items as text.
class Bar : public MethodTest {
  protected:
    void SetUp() override {
        MethodTest::SetUp();
        // Must come before the deletes: bar_test_fail_delete, left behind by a run that broke off,
        // would make emptying pedidos fail.
        drop_triggers();
        for (const char* t :
             {"pedidos", "itenspedido", "complementos", "grupos_complementos", "observacoes",
              "grupos_observacoes", "pesquisa", "categoria", "grupo", "venda", "vendasprod"})
            sql().execute(std::string("DELETE FROM ") + t);
    }
    void TearDown() override {
        // Triggers belong to the table and not to the connection, so one left here would disturb
        // whatever uses the database next.
        drop_triggers();
        MethodTest::TearDown();
    }
    void drop_triggers() {
        sql().execute("DROP TRIGGER IF EXISTS bar_test_fail_delete");
        sql().execute("DROP TRIGGER IF EXISTS bar_test_slow_update");
    }

    // An order of table `table` with items numbered 1..n, each worth its number; its CODIGO.
    std::int64_t order(int table, int items, const std::string& tag = "A") {
        // Delivery and cover charge start at 5 and 3, not zero, so the tests can see whether
        // recomputing the totals clears them.
        sql().execute(
            "INSERT INTO pedidos (NUMERO, TAG, DATAABERTURA, VALORENTREGA, VALOR_COUVERT) VALUES "
            "(:n, :t, '2026-03-01 20:00:00', 5, 3)",
            {{"n", table}, {"t", tag}});
        // LAST_INSERT_ID() belongs to the connection and to its latest insert, so it is read
        // before the items go in.
        const auto id = *sql().scalar("SELECT LAST_INSERT_ID()").get_if<std::int64_t>();
        // Item i is worth i, with a discount of 0.5, so two items total 3 and five total 15.
        for (int i = 1; i <= items; ++i)
            sql().execute(
                "INSERT INTO itenspedido (CODIGOPEDIDO, ITEM, ITEM_COMP, VALOR_TOTAL, DESCONTO, "
                "VALOR_LIQUIDO, VALOR_TAXA) VALUES (:o, :i, :i, :i, 0.5, :i - 0.5, 0.1)",
                {{"o", id}, {"i", i}});
        return id;
    }
    // Shows each item as ITEM/ITEM_COMP/JUNCAOMESA/VALOR_TOTAL. Since order() makes an item's
    // value equal to its first number, the last part still tells which item it was after a join
    // has renumbered it. Without COALESCE a NULL in JUNCAOMESA would make the whole entry NULL,
    // and GROUP_CONCAT would drop it.
    std::string items_of(std::int64_t id) {
        return scalar_text(
            "SELECT GROUP_CONCAT(CONCAT(ITEM, '/', ITEM_COMP, '/', COALESCE(JUNCAOMESA, '-'), '/', "
            "VALOR_TOTAL) ORDER BY ITEM) FROM itenspedido WHERE CODIGOPEDIDO = " +
            std::to_string(id));
    }
    std::string join(std::int64_t from, std::int64_t to) {
        return get("JuntarMesaBar/" + std::to_string(from) + "/" + std::to_string(to)).body;
    }
    std::string orders(const std::string& tail) { return "ConsultaPedidos/" + tail; }
};

TEST_F(Bar, OrdersAreOpenedAskedForTheBillAndCountedOnTheirTable) {
    // The code is sent empty, so the database assigns it, and the TAG is sent as X.
    ASSERT_EQ(write("GravaPedidoBar", "I", kOrder,
                    {{"", "3", "2026-03-01 20:00:00", "5", "Mesa 5", "4", "2", "1", "1", "7", "M",
                      "S", "X", "", "", "", ""}}),
              "Registro Atualizado");
    const std::string id = scalar_text("SELECT MAX(CODIGO) FROM pedidos");
    // TAG and STATUS_PEDIDO are both A: the X that the client sent is not what gets stored.
    EXPECT_EQ(scalar_text("SELECT CONCAT(TAG, STATUS_PEDIDO, NUMERO, NOME) FROM pedidos"),
              "AA5Mesa 5");
    // Answers the code of the table's open order, or 0 when the table has none.
    EXPECT_EQ(get("PedidoAberto/5").body, "{\"result\":[" + id + "]}");
    EXPECT_EQ(get("PedidoAberto/6").body, R"({"result":[0]})");

    // Asking for the bill sends the code, the number of participants, the value per person and the
    // closing moment; the other columns are empty.
    ASSERT_EQ(write("GravaPedidoBar", "C", kOrder,
                    {{id, "", "", "", "", "", "3", "", "", "", "", "", "", "12.5",
                      "2026-03-01 22:30:00", "", ""}}),
              "Registro Atualizado");
    // The following call sends just the code, CCF and SITUACAO.
    ASSERT_EQ(write("GravaPedidoBar", "A", kOrder,
                    {{id, "", "", "", "", "", "", "", "", "", "", "", "", "", "", "41", "F"}}),
              "Registro Atualizado");
    // The name is still there although both calls sent it empty, so each writes its own columns
    // and leaves the others. CONCAT_WS skips NULL, so a column that was not written would shorten
    // the text and fail the comparison.
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('|', CONTASOLICITADA, STATUS_PEDIDO, "
                          "QTD_PARTICIPANTE_CONTA, VLR_POR_PESSOA, DATAFECHAMENTO, CCF, SITUACAO, "
                          "NOME) FROM pedidos"),
              "S|S|3|12.5|2026-03-01 22:30:00|41|F|Mesa 5");
    // This Tipo is not supported for orders and must not be answered as a success.
    EXPECT_NE(write("GravaPedidoBar", "D", kOrder,
                    {{id, "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}}),
              "Registro Atualizado");

    // Items go in whatever Tipo says; totals change only when asked.
    ASSERT_EQ(write("GravaItensPedidoBar", "X", kItem,
                    {{id, "1", "1", "9", "2", "0", "3", "sem gelo", "N", "1", "", "6", "0", "6",
                      "0.5", "", "4", "", "20:10:00"},
                     {id, "2", "2", "8", "1", "0", "4", "", "N", "1", "", "4", "1", "3", "0.25", "",
                      "4", "", "20:11:00"}}),
              "Registro Atualizado");
    // Empty text here is a NULL: storing the items has not touched the order's totals.
    EXPECT_EQ(scalar_text("SELECT VALORTOTALITENS FROM pedidos"), "");
    EXPECT_EQ(column(query("ConsultaItens/" + id), "DETALHES"), (Strings{"sem gelo", ""}));
    EXPECT_EQ(get("SomaPedidoBar/" + id).body, R"({"result":[]})");
    // The sums of the two items: 6 + 4 = 10, discounts 0 + 1 = 1, net 6 + 3 = 9 and service 0.5 +
    // 0.25 = 0.75. The delivery charge of 4 sent at opening is set to 0 by the same call.
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('|', VALORTOTALITENS, TOTALDESCONTO, SUBTOTALPAGO, "
                          "TOTALSERVICO, VALORENTREGA, VALOR_COUVERT) FROM pedidos"),
              "10|1|9|0.75|0|0");
}

// Every row is converted before the first is stored: a row that cannot be read stores none,
// so a client that sends the call again does not double the rows before it.
TEST_F(Bar, AnItemOrAnswerThatCannotBeReadStoresNoneOfItsCall) {
    // ITEM is sent as text in this test, because an integer column could not carry a value that is
    // no number.
    auto items = kItem;
    items[1].type = kText;  // ITEM
    items[1].size = 5;
    const Strings item = {"1", "1", "1", "9", "2", "0", "3", "", "N",       "1",
                          "",  "6", "0", "6", "0", "",  "4", "", "20:10:00"};
    Strings unreadable = item;
    unreadable[1] = "dois";
    // The date is text for the same reason, so that "ontem" can reach the server.
    const std::vector<ColumnDef> survey = {
        {"DT_PESQUISA", kText, 20}, {"BEM_ATENDIDO", kText, 1}, {"QUALIDADE", kText, 20}};
    struct Case {
        std::string method, table;
        std::vector<ColumnDef> columns;
        std::vector<Strings> rows;
    };
    // In each case the readable row comes first. Storing row by row would leave that one behind,
    // and the count would be 1 instead of 0.
    const Case cases[] = {
        {"GravaItensPedidoBar", "itenspedido", items, {item, unreadable}},
        {"GravaPesquisa",
         "pesquisa",
         survey,
         {{"2026-03-01 22:00:00", "S", "Otimo"}, {"ontem", "N", "Ruim"}}},
    };
    for (const auto& c : cases) {
        const std::string answer = write(c.method, "I", c.columns, c.rows);
        EXPECT_NE(answer, "Registro Atualizado") << c.method;
        EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM " + c.table), "0")
            << c.method << ": " << answer;
        // The same rows without the unreadable one are stored.
        EXPECT_EQ(write(c.method, "I", c.columns, {c.rows.front()}), "Registro Atualizado")
            << c.method;
        // Exactly one row after the second call: the failed call left nothing to be doubled.
        EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM " + c.table), "1") << c.method;
    }
}

TEST_F(Bar, TotalsOfAnOrderWithoutItemsAreZeroAndChargesCleared) {
    const auto id = order(5, 0);
    EXPECT_EQ(get("SomaPedidoBar/" + std::to_string(id)).body, R"({"result":[]})");
    // SUM over no rows is NULL in SQL, and the totals must be stored as 0 all the same. A NULL
    // would be skipped by CONCAT_WS and leave fewer than six parts. The charges of 5 and 3 from
    // order() are cleared as well.
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('|', VALORTOTALITENS, TOTALDESCONTO, SUBTOTALPAGO, "
                          "TOTALSERVICO, VALORENTREGA, VALOR_COUVERT) FROM pedidos"),
              "0|0|0|0|0|0");
}

TEST_F(Bar, MovingATableOntoAnOpenOneLeavesBothOpenThere) {
    const auto five = order(5, 1);
    const auto eight = order(8, 1);
    // A closed order of the same table, there to show that the move leaves it alone.
    order(5, 0, "F");
    EXPECT_EQ(get("AlterarMesaBar/5/8").body, R"({"result":[]})");
    // By code these are the order moved from table 5, the one already on table 8 and the closed
    // one, which keeps its number 5.
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(NUMERO, TAG ORDER BY CODIGO) FROM pedidos"),
              "8A,8A,5F");
    // Two orders are now open on table 8, and the test accepts either as the answer, since nothing
    // here settles which one is given.
    const auto open = get("PedidoAberto/8").body;
    EXPECT_TRUE(open == "{\"result\":[" + std::to_string(five) + "]}" ||
                open == "{\"result\":[" + std::to_string(eight) + "]}")
        << open;
}

TEST_F(Bar, JoiningMovesTheItemsAfterTheDestinationsAndRemovesTheSource) {
    const auto source = order(5, 2);
    const auto destination = order(8, 5);
    const auto empty = order(9, 0);
    EXPECT_EQ(join(source, destination), R"({"result":[]})");
    // The destination's highest number is 5, so the moved items become 5 + 1 = 6 and 5 + 2 = 7, in
    // ITEM and ITEM_COMP alike. They are marked S and keep their values 1 and 2.
    EXPECT_EQ(items_of(destination), "1/1/-/1,2/2/-/2,3/3/-/3,4/4/-/4,5/5/-/5,6/6/S/1,7/7/S/2");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM pedidos WHERE CODIGO = " + std::to_string(source)),
              "0");
    // The totals are recomputed as part of the join: 15 from the five items and 3 from the two,
    // with the delivery charge cleared.
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('|', VALORTOTALITENS, VALORENTREGA) FROM pedidos "
                          "WHERE CODIGO = " +
                          std::to_string(destination)),
              "18|0");

    EXPECT_EQ(join(destination, empty), R"({"result":[]})");
    // The destination was empty, so numbering starts at 1 and the seven items keep their numbers.
    // The five that had no mark now carry S as well.
    EXPECT_EQ(items_of(empty), "1/1/S/1,2/2/S/2,3/3/S/3,4/4/S/4,5/5/S/5,6/6/S/1,7/7/S/2");

    // A join into itself or into a missing order would lose the items: refused.
    for (const auto& body : {join(empty, empty), join(empty, empty + 100)})
        EXPECT_NE(body.find("\"error\""), std::string::npos) << body;
    // After both refusals the order still holds its seven items.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM itenspedido WHERE CODIGOPEDIDO = " +
                          std::to_string(empty)),
              "7");
}

TEST_F(Bar, AJoinThatFailsPartWayMovesNothing) {
    const auto source = order(5, 2);
    const auto destination = order(8, 3);
    // The last step fails, after the items were moved and the totals recomputed.
    sql().execute(
        "CREATE TRIGGER bar_test_fail_delete BEFORE DELETE ON pedidos FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'injected failure'");
    // The trigger fires when the join deletes the source order, and its message must reach the
    // caller.
    const auto body = join(source, destination);
    EXPECT_NE(body.find("injected failure"), std::string::npos) << body;
    // The items are back under the source with their old numbers and without the mark, so the
    // moves were undone and not merely stopped.
    EXPECT_EQ(items_of(source), "1/1/-/1,2/2/-/2");
    EXPECT_EQ(items_of(destination), "1/1/-/1,2/2/-/2,3/3/-/3");
    // Each order reads as '-' for a total never set, followed by its delivery charge of 5: the
    // recomputed totals were undone along with the moves.
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(COALESCE(VALORTOTALITENS, '-'), VALORENTREGA "
                          "ORDER BY CODIGO) FROM pedidos"),
              "-5,-5");
}

TEST_F(Bar, TwoJoinsIntoOneOrderAtOnceNumberTheirItemsApart) {
    const auto first = order(5, 2);
    const auto second = order(6, 3);
    const auto destination = order(8, 5);
    // Each moved item takes a while, so that the two joins overlap.
    sql().execute(
        "CREATE TRIGGER bar_test_slow_update BEFORE UPDATE ON itenspedido FOR EACH ROW "
        "SET @bar_test_slept = SLEEP(0.1)");
    auto run = [&](std::int64_t from) {
        // std::launch::async forces a thread of its own. The default policy may put the call off
        // until get(), and the joins would then run one after the other.
        return std::async(std::launch::async, [this, from, destination] {
            // Each thread has its own client, so the two requests travel on separate connections
            // and neither waits for the other's answer.
            HttpClient own(port_);
            return own
                .request("GET", kTsm + ("JuntarMesaBar/" + std::to_string(from) + "/" +
                                        std::to_string(destination)))
                .body;
        });
    };
    // Both must be started before the first get(), which blocks until its join is done.
    auto a = run(first);
    auto b = run(second);
    EXPECT_EQ(a.get(), R"({"result":[]})");
    EXPECT_EQ(b.get(), R"({"result":[]})");
    // 5 + 2 + 3 = 10 items, numbered 1 to 10 without a repeat. Had both joins read 5 as the
    // highest number, they would have used 6 and 7 twice, and the result would be 10/8/8.
    EXPECT_EQ(scalar_text("SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT ITEM), '/', MAX(ITEM)) "
                          "FROM itenspedido WHERE CODIGOPEDIDO = " +
                          std::to_string(destination)),
              "10/10/10");
}

TEST_F(Bar, OrdersAreChosenByTheirMomentsAndOrderedOnlyByColumns) {
    // Order 2 opens on the day but closes after midnight, order 3 is closed with STATUS_PEDIDO A,
    // and order 4 shares table 9 with order 2 but is still open. Each tells one filter from
    // another below.
    sql().execute(
        "INSERT INTO pedidos (CODIGO, NUMERO, TAG, STATUS_PEDIDO, DATAABERTURA, DATAFECHAMENTO) "
        "VALUES (1, 4, 'F', 'S', '2026-03-01 20:00:00', '2026-03-01 23:00:00'), "
        "(2, 9, 'F', 'S', '2026-03-01 21:00:00', '2026-03-02 01:00:00'), "
        "(3, 7, 'F', 'A', '2026-03-01 19:00:00', '2026-03-01 22:00:00'), "
        "(4, 9, 'A', 'A', '2026-03-01 18:00:00', NULL)");
    const std::string day = "2026-03-01%2000:00:00/2026-03-01%2023:59:59";
    // situation is matched against TAG; moment chooses whether the opening (A) or the closing (F)
    // must lie within the day.
    struct Case {
        std::string situation, moment, order;
        Strings codes;
    };
    // By closing moment order 2 falls out, since it closed at 01:00 the next day; an empty moment
    // gives the same choice. By opening moment it is in. The words ORDER BY are optional and may
    // be in either case, and a column may be written with the pedidos prefix. Ordered by NUMERO
    // descending, tables 9, 7 and 4 give codes 2, 3 and 1.
    const Case cases[] = {
        {"F", "F", "CODIGO", {"1", "3"}},
        {"F", "", "ORDER BY CODIGO DESC", {"3", "1"}},
        {"F", "A", "order by NUMERO desc, CODIGO", {"2", "3", "1"}},
        {"F", "A", "NUMERO ASC", {"1", "3", "2"}},
        {"F", "A", " pedidos.DATAABERTURA ", {"3", "1", "2"}},
        {"A", "A", "", {"4"}},
        // Still open, so no closing moment.
        {"A", "F", "", {}},
    };
    for (const auto& c : cases) {
        const auto path =
            orders("0/0/0/" + c.situation + "///" + c.moment + "/" + url(c.order) + "/" + day);
        EXPECT_EQ(column(query(path), "CODIGO"), c.codes) << c.order;
    }
    // The third part of the path is the table: of the two orders on table 9 only the closed one
    // has TAG F. A 0 there, as in the other paths, does not filter.
    EXPECT_EQ(column(query(orders("0/0/9/F/S//A//" + day)), "CODIGO"), (Strings{"2"}));
    // Of the three closed orders, order 3 alone has STATUS_PEDIDO A.
    EXPECT_EQ(column(query(orders("0/0/0/F/A//A//" + day)), "CODIGO"), (Strings{"3"}));

    // What is accepted is a list of the table's own columns, each with at most one direction. The
    // texts step outside that in one way each: a second statement, a subquery, a function, a
    // LIMIT, a position, an unknown column, a comment, ORDER without BY, a trailing comma, another
    // table's column, a repeated direction and quoting.
    const char* refused[] = {"NUMERO; DELETE FROM pedidos",
                             "NUMERO, (SELECT 1)",
                             "SLEEP(1)",
                             "NUMERO DESC LIMIT 1",
                             "1",
                             "NOPE",
                             "NUMERO -- ",
                             "ORDER NUMERO",
                             "NUMERO,",
                             "itenspedido.ITEM",
                             "NUMERO DESC DESC",
                             "`NUMERO`"};
    for (const char* text : refused) {
        const auto r = get(orders("0/0/0/F///A/" + url(text) + "/" + day));
        EXPECT_NE(r.body.find("\"error\""), std::string::npos) << text << ": " << r.body;
    }
    // The DELETE in the first refused text was not run.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM pedidos"), "4");
}

TEST_F(Bar, MenuComplementsNotesAndCategories) {
    sql().execute(
        "INSERT INTO complementos (CODIGO, DESCRICAO, VALOR) VALUES (1, 'Queijo', 2.5), "
        "(2, 'Bacon', 3.25), (3, 'Ovo', 1)");
    sql().execute("INSERT INTO grupos_complementos VALUES (10, 1), (10, 2), (11, 3)");
    sql().execute(
        "INSERT INTO observacoes (CODIGO, DESCRICAO) VALUES (1, 'Sem sal'), (2, 'Bem "
        "passado')");
    sql().execute("INSERT INTO grupos_observacoes VALUES (10, 1), (10, 2)");
    sql().execute(
        "INSERT INTO grupo (CODI, DESCRICAO, PROD_ISUMOS) VALUES (10, 'Lanches', 'P'), "
        "(11, 'Bebidas', 'P'), (12, 'Insumos', 'I')");
    // Only the complements of group 10 are returned, sorted by description: Bacon comes before
    // Queijo although its code is higher.
    EXPECT_EQ(column(query("ConsultaComplemento/10"), "DESCRICAO"), (Strings{"Bacon", "Queijo"}));
    EXPECT_EQ(column(query("ConsultaObservacao/10"), "DESCRICAO"),
              (Strings{"Bem passado", "Sem sal"}));
    EXPECT_EQ(column(query("ConsultaCategoria/"), "CODI"), (Strings{"11", "10"}));
    // The text is looked for anywhere in the description: "anch" lies inside Lanches.
    EXPECT_EQ(column(query("ConsultaCategoria/anch"), "CODI"), (Strings{"10"}));
    EXPECT_EQ(get("ValorComplemento/2").body, R"({"result":[3.25]})");
    // A complement that does not exist has the value 0 and is not an error.
    EXPECT_EQ(get("ValorComplemento/99").body, R"({"result":[0]})");

    EXPECT_EQ(write("GetInsDelCategoria", "I", {{"CODCAT", DataType::Int32}, {"CATEGO", kText, 60}},
                    {{"1", "Pratos"}}),
              "Registro Atualizado");
    // The Tipo is Z, yet both answers are stored: this method does not choose by it.
    EXPECT_EQ(write("GravaPesquisa", "Z",
                    {{"DT_PESQUISA", DataType::DateTime},
                     {"BEM_ATENDIDO", kText, 1},
                     {"QUALIDADE", kText, 20}},
                    {{"2026-03-01 22:00:00", "S", "Otimo"}, {"2026-03-01 22:05:00", "N", "Ruim"}}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM pesquisa"), "2");
}

TEST_F(Bar, TwoBarSalesClosingAtOnceAreNumberedByTheirOwnHeaders) {
    // Sends one sale header from a thread and a client of its own. The two calls differ only in
    // the terminal, so nothing else in the data could keep their sales apart.
    auto close = [&](const std::string& terminal) {
        return std::async(std::launch::async, [this, terminal] {
            HttpClient own(port_);
            const auto body = tipo_and_list(
                "I", dataset_list_json(kSaleHeader, {{"2026-03-01 22:00:00", "22:00:00", "1", "3",
                                                      "01", "1", "2", "7", "F", "5102", "VENDA",
                                                      "BAR", terminal, "0", "", "", "V"}}));
            return own.request("POST", std::string(kTsm) + "%22GetInsDelPedido%22/", body).body;
        });
    };
    auto a = close("T1");
    auto b = close("T2");
    // For this method false is the answer of a call that went through.
    EXPECT_EQ(a.get(), R"({"result":[false]})");
    EXPECT_EQ(b.get(), R"({"result":[false]})");
    // Each sum counts the rows for which its condition holds. The number of a sale is its row's ID
    // with 99 in front, so ID 5 gives 995. A header that picked up the other sale's ID would fail
    // that condition, and a shared number would lower the DISTINCT count.
    auto rows = sql().fetch_all(
        "SELECT COUNT(*), SUM(CHAVE IS NULL), SUM(COD_VENDA = CAST(CONCAT('99', ID) AS SIGNED)), "
        "COUNT(DISTINCT COD_VENDA), SUM(CODCLI = 3 AND VENDEDOR = '01') FROM venda");
    EXPECT_EQ(rows.rows[0][0], db::Value(2));
    // SUM comes back from MariaDB as a decimal, so these columns are compared as text, each
    // expected to hold for both rows.
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(rows.rows[0][i].to_string(), "2") << i;

    // Other codes have no statement and change nothing.
    const auto refused = client().request(
        "POST", std::string(kTsm) + "%22GetInsDelPedido%22/",
        tipo_and_list("D", dataset_list_json(kSaleHeader, {{"", "", "", "", "", "", "", "", "", "",
                                                            "", "", "", "", "", "", ""}})));
    EXPECT_NE(refused.body.find("\"error\""), std::string::npos) << refused.body;
    // The refused call has neither added nor removed a sale.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM venda"), "2");
}

TEST_F(Bar, SaleItemsOfAnOrderAreInsertedAndDeletedByNumberAndSequence) {
    // The seven columns that carry values in this test; row() below fills them by position, so
    // they must stay first and in this order.
    const std::vector<ColumnDef> columns = {
        {"COD_VENDA", DataType::Int64},   {"SEQITEM", DataType::Int32},
        {"CODI", DataType::Int32},        {"NOME", kText, 55},
        {"QUANTIDADE", DataType::Double}, {"VLRTOTAL", DataType::Double},
        {"DATA", DataType::DateTime}};
    // Every one of the written columns must arrive: a row without them fails.
    auto post = [&](const std::string& tipo, const std::vector<ColumnDef>& cols,
                    const std::vector<std::vector<std::string>>& rows) {
        return client()
            .request("POST", std::string(kTsm) + "%22GetInsDelPedidoItens%22/",
                     tipo_and_list(tipo, dataset_list_json(cols, rows)))
            .body;
    };
    // With just these seven columns the call fails, and the message says that a column was not
    // found.
    EXPECT_NE(post("I", columns, {{"991", "1", "9", "X", "1", "2", "2026-03-01 00:00:00"}})
                  .find("not found"),
              std::string::npos);

    // Adds the remaining columns by type. They stay without values, because it is their presence
    // in the dataset that the insert requires.
    std::vector<ColumnDef> all = columns;
    for (const char* n :
         {"REFERENCIA", "CODALT", "UNIDADE",   "NSERIE",    "PRDPRM",   "CODIGO",
          "vpBONIFI",   "INDICE", "vpSITTRIB", "OBSITEM",   "VENDEDOR", "MOVIMENTA_ESTOQUE",
          "xCONTRO",    "LOTE",   "NOTIFI",    "NREGISTRO", "COMPRA",   "NDOCUM",
          "TPDOCU",     "ORGEXP", "UFCOMP",    "SEXO",      "ENDERECO", "NUMERO",
          "BAIRRO",     "CIDADE", "CIDADE_UF", "TELEFONE"})
        all.push_back({n, kText, 10});
    for (const char* n : {"QTDENT", "VLRUNIT", "VLRTOTLIQ", "ESTOQUE", "VLRCUSTO", "PLIQUIDO",
                          "PBRUTO", "QTDEMB", "vpBONIFICACAO"})
        all.push_back({n, DataType::Double});
    for (const char* n :
         {"CODEST", "CODLOC", "vpCODTRIB", "CODFUN", "ID_FUNCIONARIO", "TPOREC", "IDADE"})
        all.push_back({n, DataType::Int32});
    for (const char* n : {"DTPENT", "DATAVEN", "DTPRES"}) all.push_back({n, DataType::DateTime});
    // 7 columns with values, 28 texts, 9 doubles, 7 integers and 3 dates make 54. A name lost from
    // one of the lists stops the test here instead of showing up as a missing column later.
    ASSERT_EQ(all.size(), 54u);
    // Two rows differ only in SEQITEM, which together with COD_VENDA names an item of a sale.
    auto row = [&](const std::string& seq) {
        std::vector<std::string> r(all.size());
        r[0] = "991";
        r[1] = seq;
        r[2] = "9";
        r[3] = "Cerveja";
        r[4] = "2";
        r[5] = "14";
        r[6] = "2026-03-01 00:00:00";
        return r;
    };
    EXPECT_EQ(post("I", all, {row("1"), row("2")}), R"({"result":[false]})");
    // Three results written together: 2 rows, 2 of them with CHAVE NULL, and a total of 14 + 14 =
    // 28.0000.
    EXPECT_EQ(scalar_text("SELECT CONCAT(COUNT(*), SUM(CHAVE IS NULL), SUM(VLRTOTAL)) FROM "
                          "vendasprod WHERE COD_VENDA = 991"),
              "2228.0000");
    EXPECT_EQ(post("D", all, {row("1")}), R"({"result":[false]})");
    // Only sequence 1 was deleted; the other item of sale 991 stays, so the delete goes by both
    // numbers and not by the sale alone.
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(SEQITEM) FROM vendasprod"), "2");
}

}  // namespace
}  // namespace quorvi::test
