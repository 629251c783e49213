/*
 * Builds the stock card of one product at one branch and location, and answers two read-only
 * searches of its entries and unfinished sales. The card is put together in the table movtoprd: it
 * is emptied, filled from sales, entries, counts and adjustments, given a running balance by one
 * UPDATE, and then read back in order. Because all callers share that table, the whole sequence
 * runs on one leased connection under a named lock, and both are handed to the result so that they
 * last while the rows are read.
 */
#include "methods/stock/card.h"

#include <memory>

#include "methods/sales/sale_of_row.h"
#include "module/wire_values.h"

namespace quorvi::methods::stock {
namespace {

using namespace module::notation;

// TRUNCATE restarts the generated IDs, which later break ties between rows of one date and time.
// In MySQL it also commits implicitly, so it must not run inside a transaction that may have to be
// rolled back.
constexpr const char* kEmptyCard = "TRUNCATE TABLE movtoprd";

// Quantities are negated, since the running balance simply adds up the column: a sale of 3 is
// written as -3. The value is net of the line's discount. The join to tipnf admits just document
// types with MOVEST 'S', while the left joins keep sales whose customer or seller has no record.
const std::string kSales =
    "INSERT INTO movtoprd (DATA, HORA, OPER, OPERACAO, TIPO, CODCLIFOR, NMECLIFOR, VENDEDOR, "
    "ORIGEM, NCUPOM, NPEDIDO, VALOR, QUANTIDADE, mLote) "
    "SELECT V.DATA, TIME_FORMAT(V.HORA, '%H:%i:%s'), 'A', 'S', 'C', V.CODCLI, C.NOME, S.NOME, "
    "V.NATOP, V.NCUPOM, V.COD_VENDA, I.VLRTOTAL - COALESCE(I.VLRDESC, 0), -I.QUANTIDADE, I.LOTE "
    "FROM vendasprod I JOIN venda V ON " +
    sales::sale_of_row("V", "I", "ID_EMPRESA") +
    " JOIN tipnf T ON T.TIPNF = V.CFO AND T.MOVEST = 'S' "
    "LEFT JOIN cliente C ON C.CODICLI = V.CODCLI "
    "LEFT JOIN vendedor S ON S.VENDEDOR = V.VENDEDOR "
    "WHERE I.CODI = :idProduto AND I.CODLOC = :idEstoque AND COALESCE(I.CANCELADO, '') <> 'S' "
    "AND V.SITUACAO = 'F' AND V.CODEMP = :idLoja AND V.DATA BETWEEN :DataInicial AND :DataFinal";

// The counterpart of kSales: quantities stay positive, the value is VLRCUSTO, and FLGENC 'S' takes
// the place of SITUACAO 'F'.
constexpr const char* kEntries =
    "INSERT INTO movtoprd (DATA, HORA, OPER, OPERACAO, TIPO, CODCLIFOR, NMECLIFOR, ORIGEM, NNOTA, "
    "VALOR, QUANTIDADE, mLote) "
    "SELECT E.DATAMOV, E.HORA, 'A', 'E', 'F', E.CODFOR, F.NOME, E.NATOP, E.NUMDOC, I.VLRCUSTO, "
    "I.QT, I.LOTE FROM entrprod I JOIN entrada E ON E.CODENTRADA = I.CODENTRADA "
    "JOIN tipnf T ON T.TIPNF = E.CFO AND T.MOVEST = 'S' "
    "LEFT JOIN fornecedor F ON F.CODIFOR = E.CODFOR "
    "WHERE I.COD = :idProduto AND I.CODLOC = :idEstoque AND E.FLGENC = 'S' "
    "AND E.CODFIL = :idLoja AND E.DATAMOV BETWEEN :DataInicial AND :DataFinal";

// Counts of any date: each sets the balance at its date.
constexpr const char* kCounts =
    "INSERT INTO movtoprd (DATA, HORA, OPER, OPERACAO, TIPO, ORIGEM, NNOTA, VALOR, QUANTIDADE, "
    "mLote) "
    "SELECT DataInv, TIME_FORMAT(HORA, '%H:%i:%s'), 'Z', "
    "CASE WHEN COALESCE(Diferenca, 0) <= 0 THEN 'S' ELSE 'E' END, 'Z', 'INVENTARIO', SEQITINV, "
    "VLRAJUSTE, COALESCE(SaldoFisico, 0) + COALESCE(QTDSAI, 0) - COALESCE(QTDENT, 0), invLOTE "
    "FROM inventar WHERE Codi = :idProduto AND CODFIL = :idLoja AND CODLOC = :idEstoque";

// The difference is already signed, so it is added as it stands. OPER is 'A', not 'Z', so an
// adjustment moves the running balance without restarting it as a count does. A zero or NULL
// difference is listed as 'S'.
constexpr const char* kAdjustments =
    "INSERT INTO movtoprd (DATA, HORA, OPER, OPERACAO, TIPO, ORIGEM, QUANTIDADE) "
    "SELECT A.DATAMOV, TIME_FORMAT(A.HORAMOV, '%H:%i:%s'), 'A', "
    "CASE WHEN COALESCE(A.DIFERENCA, 0) <= 0 THEN 'S' ELSE 'E' END, 'F', T.DESCRICAO, "
    "A.DIFERENCA FROM ajuste_estoque A LEFT JOIN tipnf T ON T.TIPNF = A.TIPO_DOC "
    "WHERE A.ID_PRODUTO = :idProduto AND A.ID_FILIAL = :idLoja AND A.ID_LOCAL = :idEstoque "
    "AND A.DATAMOV BETWEEN :DataInicial AND :DataFinal";

// The running balance in one statement. Each count opens a group whose balance starts at the
// counted quantity, and the moves after it add to it; before the first count it starts at 0.
// A count's row then shows the correction it made. Rows of one date and time keep the order
// they were written in; sums keep the four decimals of quantities.
constexpr const char* kRunningBalance =
    "UPDATE movtoprd M JOIN (SELECT ID, S, S - COALESCE(LAG(S) OVER (ORDER BY RN), 0) AS "
    "CORRECTION FROM (SELECT ID, RN, ROUND(SUM(Q) OVER (PARTITION BY G ORDER BY RN), 4) AS S "
    "FROM (SELECT ID, COALESCE(QUANTIDADE, 0) AS Q, ROW_NUMBER() OVER W AS RN, "
    "SUM(OPER = 'Z') OVER W AS G FROM movtoprd WINDOW W AS (ORDER BY DATA, HORA, ID)) O) B) X "
    "ON X.ID = M.ID SET M.SALDO = X.S, "
    "M.QUANTIDADE = CASE WHEN M.OPER = 'Z' THEN ROUND(X.CORRECTION, 4) ELSE M.QUANTIDADE END";
// Must sort as the window in kRunningBalance does, or SALDO would not follow from one row to the
// next.
constexpr const char* kCard = "SELECT * FROM movtoprd ORDER BY DATA, HORA, ID";

Result stock_card(Call& c) {
    const auto& a = c.args();
    auto lease = c.lease();
    db::Connection& db = lease->get();
    // Taken before the table is emptied, so that a second card cannot wipe or mix with the rows of
    // this one.
    auto lock = std::make_unique<module::NamedLock>(db, "quorvi.movtoprd",
                                                    "The stock card (another card is being built)");
    db::Params p = c.params();
    // Both bounds are bound as database dates, and BETWEEN includes the two ends. kCounts does not
    // use them.
    p.set("DataInicial", module::to_db_date(a.date_time("DataInicial")))
        .set("DataFinal", module::to_db_date(a.date_time("DataFinal")));
    db.execute(kEmptyCard);
    // The order matters for rows of equal date and time, which are ranked by ID: a sale comes
    // before an entry, then a count, then an adjustment. Swapping steps would change the balances
    // of such rows.
    const std::string_view steps[] = {kSales, kEntries, kCounts, kAdjustments};
    for (const std::string_view step : steps) db.execute(step, p);
    // Needs all four sources in place. For an entry of 4, a count of 10, a sale of -3 and a count
    // of 5, SALDO becomes 4, 10, 7 and 5, and the counts' QUANTIDADE becomes 6 and -2.
    db.execute(kRunningBalance);
    // The lease and the lock move into the result; releasing them on return would let another call
    // empty the table before this card is read.
    return std::make_unique<module::LockedQueryResult>(std::move(lease), std::move(lock),
                                                       Query{"Q", kCard, {}}, c.passwords());
}

}  // namespace

void register_card(module::Module& m) {
    m.method("GetFichaKardex", MethodKind::ReadWorkTable,
             {{"idProduto", ParamType::Integer},
              {"idLoja", ParamType::Integer},
              {"idEstoque", ParamType::Integer},
              {"DataInicial", ParamType::DateTime},
              {"DataFinal", ParamType::DateTime}},
             ResultType::DataSets, stock_card);

    m.query("GetBuscaComprasPrd",
            {{"idProduto", ParamType::Integer},
             {"idLoja", ParamType::Integer},
             {"Tipo", ParamType::String},
             {"DataInicial", ParamType::DateTime},
             {"DataFinal", ParamType::DateTime}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(
                    "SELECT E.CODFIL, F.NMEFANT, E.NUMDOC, E.DATAMOV, E.HORA, I.QT, I.VLRCOMP, "
                    "I.VLRCUSTO, E.VLRNOTA, S.NOME, E.NATOP, I.NSERIE "
                    "FROM entrada E JOIN entrprod I ON I.CODENTRADA = E.CODENTRADA "
                    "LEFT JOIN filial F ON F.CODFIL = E.CODFIL "
                    "LEFT JOIN fornecedor S ON S.CODIFOR = E.CODFOR WHERE E.FLGENC = 'S'");
                q.sql("AND I.COD = :idProduto", "idProduto", a.integer("idProduto"));
                q.sql("AND E.DATAMOV BETWEEN :DataInicial AND :DataFinal")
                    .bind("DataInicial", module::to_db_date(a.date_time("DataInicial")))
                    .bind("DataFinal", module::to_db_date(a.date_time("DataFinal")));
                // An idLoja of 0 or less selects all branches, and an empty Tipo all document
                // types.
                if (a.integer("idLoja") > 0)
                    q.sql("AND E.CODFIL = :idLoja", "idLoja", a.integer("idLoja"));
                if (!a.text("Tipo").empty()) q.sql("AND E.CFO = :Tipo", "Tipo", a.text("Tipo"));
                q.sql("ORDER BY E.DATAMOV");
            });

    m.query("GetBuscaEstoqueNF",
            {{"idProduto", ParamType::Integer}, {"idLoja", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(
                    "SELECT V.CODEMP, F.NMEFANT, V.DTCANCEL, V.CFO, C.NOME, V.COD_VENDA, V.DATA, "
                    "I.QUANTIDADE, I.VLRTOTAL - COALESCE(I.VLRDESC, 0) AS TOTAL, V.SITUACAO "
                    "FROM venda V JOIN vendasprod I ON ");
                q.sql(sales::sale_of_row("V", "I", "ID_EMPRESA"));
                // A NULL SITUACAO is read as '' because NULL <> 'F' is not true and would hide the
                // sale. The inner joins leave out sales whose customer, product or branch has no
                // record. DTCANCEL is returned for the caller to judge, not filtered on.
                q.sql(
                    "JOIN produto P ON P.CODI = I.CODI "
                    "JOIN cliente C ON C.CODICLI = V.CODCLI JOIN filial F ON F.CODFIL = V.CODEMP "
                    "WHERE COALESCE(V.SITUACAO, '') <> 'F'");
                q.sql("AND I.CODI = :idProduto", "idProduto", a.integer("idProduto"));
                if (a.integer("idLoja") > 0)
                    q.sql("AND V.CODEMP = :idLoja", "idLoja", a.integer("idLoja"));
                q.sql("ORDER BY V.DATA");
            });
}

}  // namespace quorvi::methods::stock
