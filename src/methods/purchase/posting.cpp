/*
 * Moves the items of a purchase entry into stock, takes them back out, or adds them as a transfer.
 * Both registered methods end in one function, steered by a direction, which loads the items as
 * parameter sets named after the placeholders of the statements. A document type that does not
 * move stock ends the call quietly, with no change and no error. Balances move by differences, so
 * each successful call counts: posting 10 pieces twice raises the balance by 20.
 */
#include "methods/purchase/posting.h"

#include <map>

namespace quorvi::methods::purchase {
namespace {

using namespace module::notation;

// Only the existence of a row matters; this is the gate for all three directions.
constexpr const char* kDocumentType =
    "SELECT MOVEST, GRMOV FROM tipnf WHERE TIPNF = :xDoc AND MOVEST = 'S' LIMIT 1";
// Decides only whether a posting also updates the product's costs; the stock moves either way.
constexpr const char* kCostsFollow =
    "SELECT 1 FROM tipnf WHERE TIPNF = :xDoc AND GRMOV = 'S' LIMIT 1";
// The row with the lowest CODIGO holds the setting for the whole call.
constexpr const char* kUsesLots = "SELECT USACONT FROM contdata ORDER BY CODIGO LIMIT 1";

// The items of products that move stock; an expiry is null when the item has none (the zero
// date stands for an empty field).
constexpr const char* kItems =
    "SELECT I.SEQITEM, I.COD, I.CODI, I.CODLOC, COALESCE(I.QT, 0) + 0e0 AS QT, "
    "COALESCE(I.LOTE, '') AS LOTE, COALESCE(I.VLRCUSTO, 0) + 0e0 AS VLRCUSTO, I.VLRCOMP, "
    "I.VLRCUSMED, I.TAXA, I.MARGLUC, CASE WHEN I.DTVAL > '1899-12-30' THEN I.DTVAL END AS DTVAL, "
    "COALESCE(I.ID_PRD_FORN, '') AS ID_PRD_FORN, COALESCE(I.epMOVCONT, '') AS epMOVCONT, "
    "E.CODFIL, E.CODFOR, COALESCE(P.CONTRO, '') AS CONTRO "
    "FROM entrprod I JOIN entrada E ON E.CODENTRADA = I.CODENTRADA "
    "JOIN produto P ON P.CODI = I.COD WHERE I.CODENTRADA = :idEntrada AND P.MOVEST = 'S' "
    "ORDER BY I.SEQITEM";

// The supplier-code test and insert may both run in two sessions at once; a duplicate code
// row only shows twice in the supplier-code list.
constexpr const char* kSupplierCodeKnown =
    "SELECT 1 FROM fornprd WHERE CODPRD = :COD AND CODFOR = :CODFOR AND CODPRDFOR = :ID_PRD_FORN "
    "LIMIT 1";
// COD is the product's key, the value joined to produto.CODI; the item's own CODI is a different
// value and goes to CODBARRA.
constexpr const char* kAddSupplierCode =
    "INSERT INTO fornprd (CODPRD, CODFOR, CODPRDFOR, CODBARRA) VALUES (:COD, :CODFOR, "
    ":ID_PRD_FORN, :CODI)";

// Created or moved in one statement, so two sessions never create the row twice.
constexpr const char* kReceive =
    "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, ENTMES, FSCSLD, ULTENT, "
    "DTHRENT) VALUES (:COD, :CODFIL, :CODLOC, :QT, :QT, :FSCSLD, :hoje, :agora) "
    "ON DUPLICATE KEY UPDATE QNTPRD = COALESCE(QNTPRD, 0) + VALUES(QNTPRD), "
    "ENTMES = COALESCE(ENTMES, 0) + VALUES(ENTMES), FSCSLD = COALESCE(FSCSLD, 0) + VALUES(FSCSLD), "
    "ULTENT = VALUES(ULTENT), DTHRENT = VALUES(DTHRENT)";
// Adding to an existing lot relies on a unique key in the table: a lot at 12 that receives 5 ends
// at 17. Items without a lot share the empty lot name, since kItems turns null into ''.
constexpr const char* kReceiveLot =
    "INSERT INTO controlados (CODFIL, CODLOC, CODPRD, LOTEME, SALDOP) VALUES (:CODFIL, :CODLOC, "
    ":COD, :LOTE, :QT) ON DUPLICATE KEY UPDATE SALDOP = COALESCE(SALDOP, 0) + VALUES(SALDOP)";
// Marks every line of the order with this product, whatever quantity arrived.
constexpr const char* kOrderReceived =
    "UPDATE pedprod SET SITPRD = 'S' WHERE CONTROLE = :idOrdem AND CODPROD = :COD";
// VLRVENDA itself stays; it is only copied to PVANTERIOR. An item without an expiry keeps the
// product's DTVAL through COALESCE. If a product appears in two items, the one with the higher
// SEQITEM is applied last and its costs remain.
constexpr const char* kTakeCosts =
    "UPDATE produto SET VLRCUSTO = :VLRCUSTO, VLRCOMPRA = :VLRCOMP, PVANTERIOR = VLRVENDA, "
    "VLRCUSTOMED = :VLRCUSMED, DTENTRADA = :hoje, ML = :TAXA, LUCRO = :MARGLUC, "
    "FLGSTATUS = 'S', DTVAL = COALESCE(:DTVAL, DTVAL) WHERE CODI = :COD";

// A reversal creates no row: a balance or lot that does not exist stays missing.
constexpr const char* kGiveBack =
    "UPDATE estoque SET ENTMES = ENTMES - :QT, QNTPRD = QNTPRD - :QT, FSCSLD = FSCSLD - :FSCSLD "
    "WHERE ID_PRODUTO = :COD AND ID_CODFIL = :CODFIL AND ID_CODLOC = :CODLOC";
// Matches the same four columns that kReceiveLot fills, so a reversal finds the lot the posting
// moved.
constexpr const char* kGiveBackLot =
    "UPDATE controlados SET SALDOP = SALDOP - :QT WHERE CODFIL = :CODFIL AND CODLOC = :CODLOC "
    "AND CODPRD = :COD AND LOTEME = :LOTE";

// Touches only QNTPRD of an existing row; ENTMES, FSCSLD and the entry dates are left alone,
// unlike in kReceive.
constexpr const char* kTransfer =
    "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD) VALUES (:COD, :CODFIL, "
    ":CODLOC, :QT) ON DUPLICATE KEY UPDATE QNTPRD = COALESCE(QNTPRD, 0) + VALUES(QNTPRD)";

enum class Direction { Post, Reverse, Transfer };

// The item set with each item's values as statement parameters, named after its columns.
std::vector<db::Params> item_set(db::Connection& db, std::int32_t entry) {
    const db::Result items = db.fetch_all(kItems, {{"idEntrada", entry}});
    std::vector<db::Params> out;
    for (std::size_t i = 0; i < items.rows.size(); ++i) {
        db::Params p = items.params(i);
        // An item of 8 with epMOVCONT 'S' moves FSCSLD by 8, any other by 0, so the same
        // statements serve both cases. The lookups are dereferenced unchecked: both columns must
        // stay in kItems.
        const bool fiscal = p.find("epMOVCONT")->text_or_empty() == "S";
        p.set("FSCSLD", fiscal ? *p.find("QT") : db::Value(0.0));
        out.push_back(std::move(p));
    }
    return out;
}

// The column must exist in the set, because the lookup is dereferenced without a test.
bool is(const db::Params& p, std::string_view column, std::string_view value) {
    return p.find(column)->text_or_empty() == value;
}

// The whole posting in one transaction: a failure applies nothing, so the call can be repeated.
void post(Call& c, Direction direction) {
    const auto& a = c.args();
    auto& db = c.db();
    const db::Params doc = {{"xDoc", a.text("xDoc")}};
    if (!db.exists(kDocumentType, doc)) return;
    db::Transaction unit(db);
    const bool lots = db.scalar(kUsesLots).text_or_empty() == "S";
    const bool costs = db.exists(kCostsFollow, doc);
    // Read only when posting, since EstoqueTra_Entrada declares no idOrdem. Zero or less means
    // there is no order to mark.
    const std::int32_t order = direction == Direction::Post ? a.integer("idOrdem") : 0;
    // Taken once, so all items of the entry carry the same date and time.
    const db::DateTime now = c.local_now();
    // The loop variable is a copy that can take the extra parameters.
    for (db::Params item : item_set(db, a.integer("idEntrada"))) {
        item.set("hoje", now.date).set("agora", now).set("idOrdem", order);
        // Lots move only when both the general setting and the product's CONTRO are 'S'.
        const bool lot = lots && is(item, "CONTRO", "S");
        switch (direction) {
            case Direction::Transfer:
                db.execute(kTransfer, item);
                break;
            case Direction::Reverse:
                // Only balances are given back: supplier codes, order marks and product costs stay
                // as the posting left them.
                db.execute(kGiveBack, item);
                if (lot) db.execute(kGiveBackLot, item);
                break;
            case Direction::Post:
                if (!is(item, "ID_PRD_FORN", "") && !db.exists(kSupplierCodeKnown, item))
                    db.execute(kAddSupplierCode, item);
                db.execute(kReceive, item);
                if (lot) db.execute(kReceiveLot, item);
                if (order > 0) db.execute(kOrderReceived, item);
                if (costs) db.execute(kTakeCosts, item);
                break;
        }
    }
    unit.commit();
}

}  // namespace

void register_posting(module::Module& m) {
    m.method("EstoqueAtu_Entrada", MethodKind::Write,
             {{"idEntrada", ParamType::Integer},
              {"idOrdem", ParamType::Integer},
              {"xDoc", ParamType::String},
              {"EntrSai", ParamType::String}},
             ResultType::None, [](Call& c) -> Result {
                 // "E" posts and "S" reverses; other values, lower case included, change nothing
                 // and still return normally.
                 const std::string way = c.args().text("EntrSai");
                 if (way == "E") post(c, Direction::Post);
                 if (way == "S") post(c, Direction::Reverse);
                 return module::NoResult{};
             });
    m.method("EstoqueTra_Entrada", MethodKind::Write,
             {{"idEntrada", ParamType::Integer}, {"xDoc", ParamType::String}}, ResultType::None,
             [](Call& c) -> Result {
                 post(c, Direction::Transfer);
                 return module::NoResult{};
             });
}

}  // namespace quorvi::methods::purchase
