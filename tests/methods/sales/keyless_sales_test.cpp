// Sales without a terminal key (fiscal printers, bar orders) are told apart by their store: two
// stores' keyless sales of one number, side by side, seen by every read and write that brings
// items, payments and receivables to their sale.
#include <gtest/gtest.h>

#include <functional>

#include "sales_fixture.h"

namespace quorvi::test {
namespace {

using Strings = std::vector<std::string>;

// Today's quantities 2, 3 and 7 give a different sum for every combination, so a wrong total tells
// what was mixed: 9 is store 1's own 2 + 7, while 5 would be the keyless sales of both stores.
// Keep this property when changing the numbers.
class KeylessSales : public SalesFixture {
  protected:
    // Today, sale 5 of store 1 and sale 5 of store 2, both without a key, each with one item of
    // product 10 (quantities 2 and 3, discounts 1 and 2), a payment, a receivable and a cheque;
    // beside them store 1's terminal sale 5 (key T1, quantity 7). Yesterday, open keyless
    // sales 8 of both stores (quantities 4 and 6).
    void SetUp() override {
        SalesFixture::SetUp();
        // Rows left in these tables would disturb the results: count_sold_after looks up inventar
        // by store alone, and a supplier with CODIFOR 1 is inserted below.
        for (const char* t : {"inventar", "fornecedor", "ajuste_estoque"})
            sql().execute(std::string("DELETE FROM ") + t);
        // Both days come from the database, so they agree with the CURDATE() in the rows.
        day_ = scalar("SELECT CURDATE()").to_string();
        yesterday_ = scalar("SELECT CURDATE() - INTERVAL 1 DAY").to_string();
        // The items of both sales 8 carry NOW() although the sales are dated yesterday, so the
        // item's date cannot stand in for the sale's. Receivables hold the store as text ('1'),
        // the other tables as a number.
        for (const char* statement : {
                 "INSERT INTO filial (CODFIL, NMEFANT) VALUES (1, 'LOJA UM'), (2, 'LOJA DOIS')",
                 "INSERT INTO tipnf (TIPNF, MOVEST, EMITPED) VALUES ('V', 'S', 'S')",
                 "UPDATE prazo SET APELIDO = DESCRICAO",
                 "INSERT INTO fornecedor (CODIFOR, NOME) VALUES (1, 'ALFA')",
                 "INSERT INTO produto (ID, CODI, DESCRICAO, CONTRO, FORNECEDOR) "
                 "VALUES (1, 10, 'DIPIRONA', 'S', 1)",
                 "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, RESERVA) "
                 "VALUES (10, 1, 1, 100, 0), (10, 2, 1, 50, 0)",
                 "INSERT INTO venda (CODEMP, CHAVE, COD_VENDA, DATA, HORA, SITUACAO, CFO, "
                 "NCUPOM, CODCLI, PAGTO, TOTAL, CAIXA, CAIXASEQ) VALUES "
                 "(1, NULL, 5, CURDATE(), '10:00:00', 'F', 'V', 0, 7, 'DINHEIRO', 20, 1, 1), "
                 "(2, NULL, 5, CURDATE(), '10:00:00', 'F', 'V', 0, 7, 'DINHEIRO', 30, 1, 1), "
                 "(1, 'T1', 5, CURDATE(), '10:00:00', 'F', 'V', 0, 7, 'DINHEIRO', 70, 1, 1), "
                 "(1, NULL, 8, CURDATE() - INTERVAL 1 DAY, '10:00:00', 'A', 'V', 0, 7, "
                 "'DINHEIRO', 40, 1, 1), "
                 "(2, NULL, 8, CURDATE() - INTERVAL 1 DAY, '10:00:00', 'A', 'V', 0, 7, "
                 "'DINHEIRO', 60, 1, 1)",
                 "INSERT INTO vendasprod (ID_EMPRESA, CHAVE, COD_VENDA, SEQITEM, CODI, NOME, "
                 "CODLOC, QUANTIDADE, VLRTOTAL, VLRDESC, VLRTOTLIQ, CANCELADO, DATA) VALUES "
                 "(1, NULL, 5, 1, 10, 'DIPIRONA', 1, 2, 20, 1, 19, 'N', NOW()), "
                 "(2, NULL, 5, 1, 10, 'DIPIRONA', 1, 3, 30, 2, 28, 'N', NOW()), "
                 "(1, 'T1', 5, 1, 10, 'DIPIRONA', 1, 7, 70, 0, 70, 'N', NOW()), "
                 "(1, NULL, 8, 1, 10, 'DIPIRONA', 1, 4, 40, 0, 40, 'N', NOW()), "
                 "(2, NULL, 8, 1, 10, 'DIPIRONA', 1, 6, 60, 0, 60, 'N', NOW())",
                 "INSERT INTO vendasparc (ID_EMPRESA, CHAVE, COD_VENDA, SEQPARC, TPDOC, VLRPARC, "
                 "ESTORNO) VALUES (1, NULL, 5, 1, 'DINHEIRO', 20, 'N'), "
                 "(2, NULL, 5, 1, 'DINHEIRO', 30, 'N'), (1, 'T1', 5, 1, 'DINHEIRO', 70, 'N')",
                 "INSERT INTO receber (CODEMP, CHAVE, COD_VENDA, SEQDOC, VRPREV) VALUES "
                 "('1', NULL, 5, 1, 20), ('2', NULL, 5, 1, 30), ('1', 'T1', 5, 1, 70)",
                 "INSERT INTO cheque (CODEMP, COD_VENDA) VALUES (1, 5), (2, 5)",
             })
            sql().execute(statement);
    }

    // Sorts the column, since rows of one day have no fixed order among them. The order is that of
    // text, so expected lists must follow it too: "-2" comes before "-7".
    Strings read(const std::string& path, const std::string& name) {
        return sorted(column(query(path), name));
    }

    // Stores a count of product 10 in location 1 of `store` dated yesterday and answers the
    // sold quantity it made up for.
    Strings count_sold_after(int store) {
        // The count is dated yesterday at midnight with all balances zero, so today's closed sales
        // come after it. Yesterday's open sale 8 must not be counted: store 1 answers 9, not 13.
        const auto list = dataset_list_json(
            {{"Codi", dataset::DataType::Int32},
             {"CODFIL", dataset::DataType::Int32},
             {"CODLOC", dataset::DataType::Int32},
             {"DataInv", dataset::DataType::DateTime},
             {"SaldoSist", dataset::DataType::Double},
             {"SaldoFisico", dataset::DataType::Double},
             {"Diferenca", dataset::DataType::Double},
             {"invCONTRO", dataset::DataType::AnsiString, 1}},
            {{"10", std::to_string(store), "1", yesterday_ + " 00:00:00", "0", "0", "0", "N"}});
        const auto r = client().request("POST", "/datasnap/rest/TSM/%22GravaInventario%22/",
                                        tipo_and_list("I", list));
        // False is the answer here even though the count is stored, as the read of its row right
        // after shows.
        EXPECT_EQ(r.body, R"({"result":[false]})");
        // Finds the row by store alone, which works because SetUp empties the table and each store
        // is counted once per test. Adding 0 gives a plain number to compare as text.
        return {scalar("SELECT QTDSAI + 0 FROM inventar WHERE CODFIL = " + std::to_string(store))
                    .to_string()};
    }

    std::string day_, yesterday_;
};

TEST_F(KeylessSales, EveryReadCountsEachStoresOwnSale) {
    struct Case {
        std::string what;
        // A function rather than a path, because one case has to post a count before it can read
        // its result.
        std::function<Strings(const std::string& store)> read;
        Strings store1, store2;
    };
    const std::string today = day_ + "/" + day_ + "/";
    // Reads that list sales give store 1 the keyless 2 and the terminal's 7 apart; those that add
    // up give 9. The balance of 200 is store 1's 100 for each of its two items, against 50 for
    // store 2's single one. Payments are 20 + 70 = 90 and 30. GetVendasAp has a row per payment
    // form, hence the extra blank or 0 for a form without sales. The kardex shows sales as
    // negative movements, and the open sales of yesterday are the 4 and the 6.
    const Case cases[] = {
        {"GetBuscaVendasPrd quantities",
         [&](auto s) { return read("GetBuscaVendasPrd/10/" + s + "/false/" + today, "QUANT"); },
         {"2", "7"},
         {"3"}},
        {"GetListarVendasProd quantity",
         [&](auto s) { return read("GetListarVendasProd/" + s + "/0/0/0/0/0/" + today, "QUANT"); },
         {"9"},
         {"3"}},
        // The store's balance once per item sold.
        {"GetListarVendasProdContr balance",
         [&](auto s) { return read("GetListarVendasProdContr/" + s + "/" + today, "SALDO"); },
         {"200"},
         {"50"}},
        {"GetVendasAp discounts",
         [&](auto s) { return read("GetVendasAp/" + s + "/1/1/" + day_ + "/", "DESCONTOS"); },
         {"", "1"},
         {"", "2"}},
        {"GetVendasAp discounted items",
         [&](auto s) { return read("GetVendasAp/" + s + "/1/1/" + day_ + "/", "QTTITULOS"); },
         {"0", "1"},
         {"0", "1"}},
        {"GetFichaKardex sales",
         [&](auto s) { return read("GetFichaKardex/10/" + s + "/1/" + today, "QUANTIDADE"); },
         {"-2", "-7"},
         {"-3"}},
        {"GetBuscaEstoqueNF open sales",
         [&](auto s) { return read("GetBuscaEstoqueNF/10/" + s + "/", "QUANTIDADE"); },
         {"4"},
         {"6"}},
        {"GravaInventario sold after the count",
         [&](auto s) { return count_sold_after(std::stoi(s)); },
         {"9"},
         {"3"}},
        {"GetCaixaProd quantity",
         [&](auto s) { return read("GetCaixaProd/" + s + "/1/1/" + day_ + "/", "QUANT"); },
         {"9"},
         {"3"}},
        {"ListarTotaisSemGeral payments",
         [&](auto s) { return read("ListarTotaisSemGeral/" + s + "/1/1/" + day_ + "/", "TOTAL"); },
         {"90"},
         {"30"}},
        {"ListarTotaisSem payments",
         [&](auto s) { return read("ListarTotaisSem/" + s + "/1/1/" + day_ + "/0/0/", "TOTAL"); },
         {"90"},
         {"30"}},
    };
    // The cases run in order, and the one for GravaInventario writes: a case placed after it reads
    // a database that already holds both stores' counts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.read("1"), c.store1) << "store 1";
        EXPECT_EQ(c.read("2"), c.store2) << "store 2";
    }

    // Over every store, each item once.
    EXPECT_EQ(read("GetBuscaVendasPrd/10/0/false/" + today, "QUANT"), (Strings{"2", "3", "7"}));
    // 2 + 3 + 7 = 12. If keyless items were matched by sale number alone, the 2 and the 3 would
    // each meet both stores' sales and the total would be 17.
    EXPECT_EQ(read("RelDemoCmpVdaFor/" + today + "0", "QTDVDA"), (Strings{"12"}));
}

// The state of store `s`'s keyless sale 5: header, cancelled items, reversed payments,
// receivables, cheques.
std::string state_query(int s) {
    const std::string n = std::to_string(s);
    // Only the header is narrowed to the keyless sale. Items, payments and receivables are taken
    // by store and number, so for store 1 they include those of terminal sale T1, and cheques are
    // counted by store alone. CONCAT_WS skips nulls: a missing header would shorten the text
    // instead of leaving an empty place.
    return "SELECT CONCAT_WS('/', "
           "(SELECT SITUACAO FROM venda WHERE CODEMP = " +
           n +
           " AND CHAVE IS NULL AND COD_VENDA = 5), "
           "(SELECT SUM(CANCELADO = 'S') FROM vendasprod WHERE ID_EMPRESA = " +
           n +
           " AND COD_VENDA = 5), "
           "(SELECT SUM(ESTORNO = 'S') FROM vendasparc WHERE ID_EMPRESA = " +
           n +
           " AND COD_VENDA = 5), "
           "(SELECT COUNT(*) FROM receber WHERE CODEMP = '" +
           n +
           "' AND COD_VENDA = 5), "
           "(SELECT COUNT(*) FROM cheque WHERE CODEMP = " +
           n + "))";
}

TEST_F(KeylessSales, CancellingOneStoresSaleLeavesTheOtherStoresSaleOfThatNumber) {
    // Names the sale by store and number only. No terminal key is sent, so the method has to work
    // out which items belong to it.
    const auto cancel = [&](int store) {
        return record("GetCancelarVendas",
                      dataset_list_json({{"CODEMP", dataset::DataType::Int32},
                                         {"COD_VENDA", dataset::DataType::Int64},
                                         {"HASH_TRIPA", dataset::DataType::AnsiString, 64}},
                                        {{std::to_string(store), "5", "H"}}));
    };
    // Balance of product 10 in location 1, the one all the sold items came from.
    const auto balance = [&](int store) {
        return scalar(
                   "SELECT QNTPRD + 0 FROM estoque WHERE ID_PRODUTO = 10 AND ID_CODLOC = 1 "
                   "AND ID_CODFIL = " +
                   std::to_string(store))
            .to_string();
    };
    EXPECT_EQ(cancel(2), "Registro Atualizado");
    // 50 + 3: only store 2's own item goes back to stock. Taking the items by number alone would
    // also have returned store 1's.
    EXPECT_EQ(balance(2), "53");
    // Header cancelled, its one item cancelled, its one payment reversed, and the receivable and
    // the cheque gone.
    EXPECT_EQ(scalar(state_query(2)).text_or_empty(), "C/1/1/0/0");
    // Store 1's sales of that number, keyless and keyed, keep everything.
    EXPECT_EQ(balance(1), "100");
    // The two receivables are the keyless sale's and the terminal sale's.
    EXPECT_EQ(scalar(state_query(1)).text_or_empty(), "F/0/0/2/1");

    // Store 1's own cancellation then returns its own items: the keyless one and the
    // terminal's, which the store and number name too.
    EXPECT_EQ(cancel(1), "Registro Atualizado");
    // 100 + 2 + 7. This has to run after store 2's cancellation, since the checks above need store
    // 1 untouched.
    EXPECT_EQ(balance(1), "109");
    // Store 2's item was already returned; a second return would show here as 56.
    EXPECT_EQ(balance(2), "53");
    // Two items and two payments, because the terminal sale's are reversed along with the keyless
    // one's.
    EXPECT_EQ(scalar(state_query(1)).text_or_empty(), "C/2/2/0/0");
}

// Bar items are written without a store: they still belong to their sale, whose number no
// other sale bears.
TEST_F(KeylessSales, ABarSalesItemsWithoutAStoreAreItsOwn) {
    // The header does name store 2; only the item below lacks one, so the store can be learned
    // from the sale but not from the item.
    sql().execute(
        "INSERT INTO venda (CODEMP, CHAVE, COD_VENDA, DATA, SITUACAO, CFO, NCUPOM, CODCLI) "
        "VALUES (2, NULL, 99100, CURDATE(), 'F', 'V', 0, 7)");
    sql().execute(
        "INSERT INTO vendasprod (CHAVE, COD_VENDA, SEQITEM, CODI, CODLOC, QUANTIDADE, "
        "CANCELADO) VALUES (NULL, 99100, 1, 10, 1, 5, 'N')");
    // The 3 is store 2's sale 5 and the 5 is the bar item. Store 1's keyless 2 stays out, because
    // that item names another store.
    EXPECT_EQ(read("GetBuscaVendasPrd/10/2/false/" + day_ + "/" + day_ + "/", "QUANT"),
              (Strings{"3", "5"}));
    EXPECT_EQ(record("GetCancelarVendas",
                     dataset_list_json({{"CODEMP", dataset::DataType::Int32},
                                        {"COD_VENDA", dataset::DataType::Int64},
                                        {"HASH_TRIPA", dataset::DataType::AnsiString, 64}},
                                       {{"2", "99100", "H"}})),
              "Registro Atualizado");
    // 50 + 5 = 55: the bar item is returned although it names no store, and sale 5's 3 units stay
    // sold, or the balance would be 58.
    EXPECT_EQ(scalar("SELECT QNTPRD + 0 FROM estoque WHERE ID_PRODUTO = 10 AND ID_CODFIL = 2")
                  .to_string(),
              "55");
}

}  // namespace
}  // namespace quorvi::test
