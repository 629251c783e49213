// Reads of recorded sales over one small shop: two stores, a sale that does not move stock, a
// cancelled item, receivables of two kinds and a cancelled sale.
#include <gtest/gtest.h>

#include "sales_fixture.h"

namespace quorvi::test {
namespace {

using Strings = std::vector<std::string>;

// The items carry no store; they reach their sale through key and number, T1 for store 1 and T2
// for store 2. Sale 5 has no items, so it matters only to the reads of cancelled sales and to
// those that must leave it out.
class SalesQueries : public SalesFixture {
  protected:
    void SetUp() override {
        SalesFixture::SetUp();
        // Read from the database so that it matches the CURDATE() of the rows.
        day_ = scalar("SELECT CURDATE()").to_string();
        // Sales 1 to 4 share register 1 and CAIXASEQ 4, which the cash figures ask for. Only the
        // form PIX is inserted here: DINHEIRO and CHEQUE are expected to exist, and the update
        // gives them the short name the reads show.
        for (const char* statement :
             {"INSERT INTO filial (CODFIL, NMEFANT) VALUES (1, 'LOJA UM'), (2, 'LOJA DOIS')",
              "INSERT INTO tipnf (TIPNF, MOVEST, EMITPED) VALUES ('V', 'S', 'S'), "
              "('T', 'N', 'N')",
              "INSERT INTO vendedor (CODVEN, VENDEDOR, NOME) VALUES (1, 'V1', 'ANA')",
              "INSERT INTO usu (CODI, USUARIO) VALUES (4, 'GERENTE')",
              "INSERT INTO laboratorios (CODLAB, NOMELAB) VALUES (1, 'EMS')",
              "INSERT INTO produto (ID, CODI, DESCRICAO, GENERICO, CODLAB, CONTRO, ESTMIN) "
              "VALUES (1, 10, 'DIPIRONA', 'G', 1, 'N', 5), (2, 11, 'CLONAZEPAM', 'S', 0, "
              "'S', 0)",
              "UPDATE prazo SET APELIDO = DESCRICAO",
              "INSERT INTO prazo (CODI, SIGLA, APELIDO, TPVENC) VALUES (3, 'PX', 'PIX', 'V')",
              // 1 and 2 in store 1 (2 with a receipt), 3 in store 2, 4 moves no stock, 5 is
              // cancelled.
              "INSERT INTO venda (CODEMP, CHAVE, COD_VENDA, DATA, SITUACAO, CFO, NCUPOM, "
              "VENDEDOR, CODCLI, PAGTO, DSCFORMA, TOTAL, CAIXA, CAIXASEQ) VALUES "
              "(1, 'T1', 1, CURDATE(), 'F', 'V', 0, 'V1', 7, 'DINHEIRO', 'DINHEIRO', 30, 1, 4), "
              "(1, 'T1', 2, CURDATE(), 'F', 'V', 55, '', 7, 'CHEQUE', 'CHEQUE', 20, 1, 4), "
              "(2, 'T2', 3, CURDATE(), 'F', 'V', 0, '', 7, 'DINHEIRO', 'DINHEIRO', 100, 1, 4), "
              "(1, 'T1', 4, CURDATE(), 'F', 'T', 0, '', 7, 'DINHEIRO', 'DINHEIRO', 9, 1, 4)",
              "INSERT INTO venda (CODEMP, CHAVE, COD_VENDA, DATA, SITUACAO, CODCLI, DTCANCEL, "
              "CODCXC, PAGTO, TOTAL, USUAR, DATALANC, CODCAI, CAIXASEQ, CAIXA) VALUES "
              "(1, 'T1', 5, CURDATE(), 'C', 7, CURDATE(), 2, 'DINHEIRO', 12, 4, CURDATE(), 2, "
              "1, 1)",
              "INSERT INTO vendasprod (CHAVE, COD_VENDA, SEQITEM, CODI, NOME, QUANTIDADE, "
              "CODLOC, CANCELADO, VLRDESC, DATA) VALUES "
              "('T1', 1, 1, 10, 'DIPIRONA', 2, 1, 'N', 1, NOW()), "
              "('T1', 1, 2, 10, 'DIPIRONA', 5, 1, 'S', 0, NOW()), "
              "('T1', 1, 3, 11, 'CLONAZEPAM', 1, 1, 'N', 0, NOW()), "
              "('T1', 2, 1, 10, 'DIPIRONA', 3, 1, 'N', 0, NOW()), "
              "('T2', 3, 1, 10, 'DIPIRONA', 4, 1, 'N', 0, NOW()), "
              "('T1', 4, 1, 10, 'DIPIRONA', 9, 1, 'N', 0, NOW())",
              // Product 10 has a balance in location 1 of both stores.
              "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, RESERVA) VALUES "
              "(10, 1, 1, 0, 0), (10, 2, 1, 50, 0), (11, 1, 1, 3, 0)",
              "INSERT INTO receber (CODCLI, NUMDOC, SEQDOC, CODTIPO, TIPODOC, DATALANC, VRPREV, "
              "CODEMP, CODCAI, CANCEL, TIPTIT) VALUES "
              "(7, 1, 1, 'DN', 'DINHEIRO', CURDATE(), 10, 1, 1, 'N', NULL), "
              "(7, 1, 2, 'DN', 'DINHEIRO', CURDATE(), 15, 1, 1, 'N', NULL), "
              "(7, 2, 1, 'DN', 'DINHEIRO', CURDATE(), 5, 1, 1, 'N', 'NEG'), "
              "(7, 3, 1, 'CH', 'CHEQUE', CURDATE(), 40, 1, 1, 'N', NULL), "
              "(7, 4, 1, 'DN', 'DINHEIRO', CURDATE(), 8, 1, 1, 'S', NULL)"})
            sql().execute(statement);
    }
    // The start and end of a one-day range, as the tail of a request path.
    std::string days() const { return day_ + "/" + day_ + "/"; }

    std::string day_;
};

TEST_F(SalesQueries, SalesOfAProductFollowStoreAndReceiptFilters) {
    struct Case {
        std::string args;
        Strings sales, quantities;
    };
    // Sale 1 counts 2 and not 7, as its second item is cancelled, and sale 4 is missing because
    // its type moves no stock. The receipt filter leaves sale 2, the one with a NCUPOM. Product 11
    // was not sold in store 2, which gives an empty list and no error.
    const Case cases[] = {
        {"10/0/false/", {"1", "2", "3"}, {"2", "3", "4"}},
        {"10/1/false/", {"1", "2"}, {"2", "3"}},
        {"10/0/true/", {"2"}, {"3"}},
        {"11/2/false/", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // All of one day: the order among them is the database's.
        const auto ds = query("GetBuscaVendasPrd/" + c.args + days());
        // Both columns are sorted as text, so the lists of a new case must be written in that
        // order.
        EXPECT_EQ(sorted(column(ds, "COD_VENDA")), c.sales);
        EXPECT_EQ(sorted(column(ds, "QUANT")), c.quantities);
    }
    const auto ds = query("GetBuscaVendasPrd/10/1/false/" + days());
    EXPECT_EQ(column(ds, "NMEFANT"), (Strings{"LOJA UM", "LOJA UM"}));
    // Sale 2 has no seller and is still listed, with a blank name.
    EXPECT_EQ(sorted(column(ds, "Nome_Vendedor")), (Strings{"", "ANA"}));
    EXPECT_EQ(column(ds, "Nome_Cliente"), (Strings{"MARIA", "MARIA"}));
}

TEST_F(SalesQueries, SoldProductsCarryTheStoresOwnBalance) {
    struct Case {
        std::string filters;  // idFor, idGrupo, idSubGrupo, idLab, Generico
        std::string stock;
        Strings products, quantities;
    };
    // The 19 is 2 + 5 + 3 + 9: the cancelled item counts, and so does sale 4, which
    // GetBuscaVendasPrd leaves out. Z and N both pick product 10, with a balance of 0 and a
    // minimum of 5; P picks product 11, with 3 in stock. Generico 1 keeps the product marked G and
    // 2 the one marked S. No entry exists yet at this point, so supplier 3 finds nothing.
    const Case cases[] = {
        // Items cancelled at the till count: only the sale's state filters.
        {"0/0/0/0/0", "", {"10", "11"}, {"19", "1"}},
        {"0/0/0/0/0", "Z", {"10"}, {"19"}},
        {"0/0/0/0/0", "P", {"11"}, {"1"}},
        {"0/0/0/0/0", "N", {"10"}, {"19"}},
        {"0/0/0/0/1", "", {"10"}, {"19"}},
        {"0/0/0/0/2", "", {"11"}, {"1"}},
        {"0/0/0/1/0", "", {"10"}, {"19"}},
        {"3/0/0/0/0", "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filters + " " + c.stock);
        const auto ds = query("GetListarVendasProd/1/" + c.filters + "/" + days() + c.stock);
        // Compared without sorting, so the order of the products is checked as well.
        EXPECT_EQ(column(ds, "CODI"), c.products);
        EXPECT_EQ(column(ds, "QUANT"), c.quantities);
    }
    // The supplier is the one of the product's entries (COD), not of an entry whose typed-in
    // code (CODI) reads like the product's number.
    sql().execute(
        "INSERT INTO entrada (CODENTRADA, FLGENC, FORN) VALUES (1, 'S', 'ALFA'), (2, 'S', 'ZETA')");
    // Entry 2 is for product 99 but has '10' as its typed code. A match on CODI would bring ZETA
    // in as the supplier of product 10.
    sql().execute(
        "INSERT INTO entrprod (CODENTRADA, SEQITEM, COD, CODI) VALUES (1, 1, 10, '7891000'), "
        "(2, 1, 99, '10')");
    const auto ds = query("GetListarVendasProd/1/0/0/0/0/0/" + days());
    // Product 10 shows store 1's 0, not store 2's 50 or the sum of both.
    EXPECT_EQ(column(ds, "SALDO"), (Strings{"0", "3"}));
    // Product 11 has laboratory 0 and no entry: both names are blank, yet the product stays in the
    // list.
    EXPECT_EQ(column(ds, "NOMELAB"), (Strings{"EMS", ""}));
    EXPECT_EQ(column(ds, "Nome_Fornecedor"), (Strings{"ALFA", ""}));

    const auto controlled = query("GetListarVendasProdContr/1/" + days());
    // Only CLONAZEPAM has CONTRO set to S; DIPIRONA is left out however much of it was sold.
    EXPECT_EQ(column(controlled, "NOME"), (Strings{"CLONAZEPAM"}));
    EXPECT_EQ(column(controlled, "SALDO"), (Strings{"3"}));
    const auto items = query("GetBuscaControle/1/");
    // Item 3 is the CLONAZEPAM line of sale 1; its other two items are DIPIRONA.
    EXPECT_EQ(column(items, "SEQITEM"), (Strings{"3"}));
}

TEST_F(SalesQueries, ReceivablesByKindGroupAndRefuseCodesThatAreNotNumbers) {
    auto ds = query("GetVendas/7/1/1/V/" + days() + "1");
    // Document 1's two instalments become one row: SALDO is 10 + 15 = 25 and Numeros counts 2.
    // Document 2 is marked NEG, 3 is a cheque and 4 is cancelled, so none of them shows.
    EXPECT_EQ(column(ds, "NUMDOC"), (Strings{"1"}));
    EXPECT_EQ(column(ds, "SALDO"), (Strings{"25"}));
    EXPECT_EQ(column(ds, "Numeros"), (Strings{"2"}));
    ds = query("GetVendas/%20/%20/%20/P/" + days() + "0");
    // Codes that are only a space do not filter. With P the cheque is what comes back, and its
    // paid amount is blank.
    EXPECT_EQ(column(ds, "NUMDOC"), (Strings{"3"}));
    EXPECT_EQ(column(ds, "VRPAGO"), (Strings{""}));

    // A store, register or shift code that is not a whole number is refused, not read as the
    // number it starts with.
    for (const std::string& path :
         {"GetVendas/12abc///V/" + days() + "1", "GetCancelado/7/1/x/C/" + days(),
          "GetVendasFormaP/1abc//" + days(), "GetVendasClienteUsu/1abc/2/1/" + day_ + "/",
          "GetVendasClienteUsu/1/2abc/1/" + day_ + "/",
          "GetVendasClienteUsu/1/2/1abc/" + day_ + "/", "GetVendasAp/1abc/1/4/" + day_ + "/",
          "GetVendasAp/1/1abc/4/" + day_ + "/", "GetVendasAp/1/1/4abc/" + day_ + "/"}) {
        SCOPED_TRACE(path);
        // Sent as a raw request because the status and the error text are what is checked. Each
        // path has a single malformed code, so the refusal can only come from that one.
        const auto r = client().request("GET", "/datasnap/rest/TSM/" + path);
        EXPECT_EQ(r.status, 500u);
        EXPECT_NE(r.body.find("is not a valid integer value"), std::string::npos) << r.body;
    }
    EXPECT_EQ(column(query("GetCancelado/7/1/2/C/" + days()), "COD_VENDA"), (Strings{"5"}));
    // Blank codes do not filter, but 3 matches nothing, since sale 5 has 2 there.
    EXPECT_EQ(column(query("GetCancelado///3/C/" + days()), "COD_VENDA"), (Strings{}));
}

TEST_F(SalesQueries, CashFiguresPerPaymentForm) {
    auto ds = query("GetVendasAp/1/1/4/" + day_ + "/");
    // A form without sales keeps its row, with blank amounts: PIX is listed though nobody paid
    // with it.
    EXPECT_EQ(column(ds, "APELIDO"), (Strings{"DINHEIRO", "CHEQUE", "PIX"}));
    // The 30 is sale 1 alone: sale 4 was also paid in cash, but its type moves no stock, and sale
    // 3 is store 2's.
    EXPECT_EQ(column(ds, "VENDAS"), (Strings{"30", "20", ""}));
    EXPECT_EQ(column(ds, "DESCONTOS"), (Strings{"1", "0", ""}));
    // Counts discounted items, not sales: one item of sale 1 has a VLRDESC above zero.
    EXPECT_EQ(column(ds, "QTTITULOS"), (Strings{"1", "0", "0"}));
    EXPECT_EQ(column(ds, "SUPRIMENTOS"), (Strings{"", "", ""}));

    struct Case {
        std::string args;
        Strings forms, values;
    };
    // A card discount (vDESCCRT) comes off its sale's total; a sale whose discount is null
    // counts whole.
    sql().execute("UPDATE venda SET vDESCCRT = IF(COD_VENDA = 3, 5, NULL)");
    // Over both stores cash is 30 + (100 - 5) = 125. Spaces around the store code are ignored, and
    // the seller is given by name, which leaves sale 1.
    const Case cases[] = {
        {"1//", {"CHEQUE", "DINHEIRO"}, {"20", "30"}},
        {"%201%20//", {"CHEQUE", "DINHEIRO"}, {"20", "30"}},
        {"//", {"CHEQUE", "DINHEIRO"}, {"20", "125"}},
        {"/ANA/", {"DINHEIRO"}, {"30"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ds = query("GetVendasFormaP/" + c.args + days());
        EXPECT_EQ(column(ds, "DSCFORMA"), c.forms);
        EXPECT_EQ(column(ds, "VALOR"), c.values);
    }

    // The codes match sale 5's CODEMP 1, CODCAI 2 and CAIXASEQ 1, and its USUAR 4 gives the name
    // GERENTE.
    ds = query("GetVendasClienteUsu/1/2/1/" + day_ + "/");
    EXPECT_EQ(column(ds, "COD_VENDA"), (Strings{"5"}));
    EXPECT_EQ(column(ds, "USUARIO"), (Strings{"GERENTE"}));
    EXPECT_EQ(column(query("GetVendasClienteUsu/1/3//1899-12-30/"), "COD_VENDA"), (Strings{}));
    // 1899-12-30, day zero of Delphi's TDateTime, acts as "no date": sale 5 is dated today and is
    // still found. The call above stays empty because of its code 3.
    EXPECT_EQ(column(query("GetVendasClienteUsu////1899-12-30/"), "COD_VENDA"), (Strings{"5"}));
}

TEST_F(SalesQueries, ReferenceLists) {
    sql().execute("INSERT INTO cartao (CODADMIN, NMEADMIN) VALUES (1, 'VISA'), (2, 'ELO')");
    // VISA was inserted first, so this order shows the list is sorted by name.
    EXPECT_EQ(column(query("GetBuscaAdm/"), "NMEADMIN"), (Strings{"ELO", "VISA"}));
    // These follow the same order as the forms in GetVendasAp, not the alphabet. A payment form
    // added to the shared rows would change both lists.
    EXPECT_EQ(column(query("GetBuscaPagto/"), "SIGLA"), (Strings{"DN", "CH", "PX"}));
}

}  // namespace
}  // namespace quorvi::test
