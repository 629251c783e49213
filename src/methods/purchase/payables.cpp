/*
 * Rebuilds the payables of one purchase entry from its instalments and settles at once those whose
 * term is paid on the spot. GravaPagar passes the entry number to a single function, which takes a
 * lock, opens a transaction, checks, deletes and inserts. One parameter set per instalment travels
 * through the statements: it starts as the columns of the joined row and gains the term's kind,
 * the new payable's key and the payment number, so the order of the steps matters.
 */
#include "methods/purchase/payables.h"

#include "methods/finance/payables.h"
#include "module/db/error.h"

namespace quorvi::methods::purchase {
namespace {

using namespace module::notation;

// Payments this method did not record: any made by the payment methods (they number their
// operation in CODPAGAR), and settlements of a payable that do not match the payment on the
// spot recorded here.
constexpr const char* kPaidSince =
    "SELECT 1 FROM pagar P WHERE P.COD_ENTR = :idEntrada AND ("
    "EXISTS (SELECT 1 FROM pagardetal D WHERE D.CONTROLE = P.CONTROLE AND D.CODPAGAR IS NOT NULL) "
    "OR ((COALESCE(P.VRPAGO, 0) <> 0 OR COALESCE(P.TIPOBAIXA, '') <> '') AND NOT EXISTS ("
    "SELECT 1 FROM pagardetal D WHERE D.CONTROLE = P.CONTROLE AND D.CODENTR = :idEntrada AND "
    "D.CODPAGAR IS NULL AND D.ORIGEM = 'B' AND D.VLRPAGTO = P.VRPAGO AND P.TIPOBAIXA = 'T' AND "
    "P.SALDO = 0))) "
    "UNION ALL SELECT 1 FROM pagardetal WHERE CODENTR = :idEntrada AND CODPAGAR IS NOT NULL "
    "LIMIT 1";

// Runs only after kPaidSince has found nothing, so the rows it removes carry no CODPAGAR.
constexpr const char* kDropPayments = "DELETE FROM pagardetal WHERE CODENTR = :idEntrada";
constexpr const char* kDropPayables = "DELETE FROM pagar WHERE COD_ENTR = :idEntrada";

// An entry without instalments gives no row here; the run then commits with the old payables gone
// and none in their place.
constexpr const char* kInstalments =
    "SELECT E.CODENTRADA, E.DATAMOV, E.CODFOR, E.NUMDOC, E.CFO, E.NATOP, E.CODFIL, P.CODENTRA, "
    "P.SEQPARCE, P.CODIFORN, P.CODTPDOC, P.NMETPDOC, P.NUMEDIAS, P.DATAVENC, P.SALDOTIT, "
    "P.BANCOCOD, P.AGENCIA, P.CONTA, P.NCHEQUE, P.OBSERVA, P.PCONTA "
    "FROM entrada E JOIN parcentrada P ON P.CODENTRA = E.CODENTRADA "
    "WHERE E.CODENTRADA = :idEntrada ORDER BY P.SEQPARCE";

// Several terms may share one SIGLA; the one with the lowest CODI supplies the kind.
constexpr const char* kTermKind =
    "SELECT CODTIPO, NOMTIPO FROM prazo WHERE SIGLA = :CODTPDOC ORDER BY CODI LIMIT 1";
// Matches when at least one term with this SIGLA has TPVENC 'V', whichever term kTermKind picked.
constexpr const char* kPaidOnTheSpot =
    "SELECT 1 FROM prazo WHERE SIGLA = :CODTPDOC AND TPVENC = 'V' LIMIT 1";

// VRPREV and SALDO both take SALDOTIT, so an instalment of 150.00 starts with a balance of 150.00,
// which only kSettle brings to 0 here.
constexpr const char* kAddPayable =
    "INSERT INTO pagar (COD_ENTR, CODIFORN, CC, CCNOME, DATALANC, NUMDOC, SEQDOC, CODTIPO, "
    "TIPODOC, BANCO, AGENCIA, NCONTA, NCHEQUE, LIVRE, DTVENC, DTBASE, VRPREV, SALDO, PRZDIAS, "
    "CODTPPD, NMETPPD, CODEMP, CODCAI, TIPTIT, TPTNME, PCONTA, QNT_PARC) VALUES (:CODENTRA, "
    ":CODIFORN, 'COMPR', 'COMPRAS', :DATAMOV, :NUMDOC, :SEQPARCE, :CODTPDOC, :NMETPDOC, "
    ":BANCOCOD, :AGENCIA, :CONTA, :NCHEQUE, :OBSERVA, :DATAVENC, :DATAVENC, :SALDOTIT, "
    ":SALDOTIT, :NUMEDIAS, :CFO, :NATOP, :CODFIL, 1, :TIPTIT, :TPTNME, :PCONTA, :QNT_PARC)";

// Numbers run per NUMDOC and SEQDOC, without regard to the entry, so payments of another entry
// with the same document number count too.
constexpr const char* kLastPayment =
    "SELECT MAX(SEQPAG) FROM pagardetal WHERE NUMDOC = :NUMDOC AND SEQDOC = :SEQPARCE";
// CODPAGAR is left out, ORIGEM is 'B' and the payment equals SALDOTIT. kPaidSince recognises this
// method's own payments by these marks, so the two statements must change together.
constexpr const char* kAddPayment =
    "INSERT INTO pagardetal (NUMDOC, SEQDOC, SEQPAG, CONTROLE, DTPAGTO, DTVENC, CODENTR, "
    "CODIFORN, VLRPREV, VLRPAGTO, VLRCHEQ, ORIGEM, TPPAGTO, NMTPPAG, CODFORM, NMEFORM, BCOCODI, "
    "AGECODI, NUCONTA, NCHEQUE, DTACHEQ, DTVENCH, OBSERVA, CODCONTA, CAIXASEQ, CODEMP, PCONTA) "
    "VALUES (:NUMDOC, :SEQPARCE, :SEQPAG, :CONTROLE, :DATAMOV, :DATAMOV, :CODENTRADA, :CODFOR, "
    ":SALDOTIT, :SALDOTIT, :SALDOTIT, 'B', 'T', 'TOTAL', :CODTPDOC, :NMETPDOC, :BANCOCOD, "
    ":AGENCIA, :CONTA, :NCHEQUE, :hoje, :hoje, :OBSERVA, 1, 1, :CODFIL, :PCONTA)";
// Sets exactly the state kPaidSince accepts as this method's own settlement: VRPAGO equal to the
// payment, SALDO 0 and TIPOBAIXA 'T'. With other values the next regeneration would be refused.
constexpr const char* kSettle =
    "UPDATE pagar SET DTPGTO = :DATAMOV, VRPAGO = :SALDOTIT, SALDO = 0, TIPOBAIXA = 'T' "
    "WHERE CONTROLE = :CONTROLE";

// Regenerates the entry's payables in one transaction, under the lock PagarDetal pays under: a
// payment is committed before the check sees it or made after the regeneration, never deleted in
// between. The same lock keeps two regenerations from taking the same payment number.
void generate_payables(Call& c) {
    const std::int32_t entry = c.args().integer("idEntrada");
    auto& db = c.db();
    const db::Params key = {{"idEntrada", entry}};
    // Declared before the transaction so that it outlives it: locals are destroyed in reverse
    // order.
    module::NamedLock payments(db, finance::payments_lock_name(),
                               "Could not regenerate the entry's payables");
    db::Transaction unit(db);
    // Must come before the deletes, which would remove the very rows it looks for.
    if (db.exists(kPaidSince, key))
        throw db::Error("The payables of entry " + std::to_string(entry) +
                        " carry payments made since they were generated: nothing was changed");
    db.execute(kDropPayments, key);
    db.execute(kDropPayables, key);
    const db::Result instalments = db.fetch_all(kInstalments, key);
    for (std::size_t i = 0; i < instalments.rows.size(); ++i) {
        db::Params p = instalments.params(i);
        // Each payable carries the total number of instalments: with three of them, QNT_PARC is 3
        // on all three rows.
        p.set("QNT_PARC", static_cast<std::int64_t>(instalments.rows.size()))
            .set("hoje", c.today());
        // An unknown term is no error: its payable gets empty texts for the kind.
        const db::Result kind = db.fetch_all(kTermKind, p);
        p.set("TIPTIT", kind.rows.empty() ? db::Value("") : kind.at(0, "CODTIPO"))
            .set("TPTNME", kind.rows.empty() ? db::Value("") : kind.at(0, "NOMTIPO"));
        // The generated key becomes CONTROLE, which ties the payment to its payable and selects
        // the row to settle. Instalments not paid on the spot stop after this and stay open.
        const auto payable = db.execute(kAddPayable, p).insert_id;
        p.set("CONTROLE", static_cast<std::int64_t>(payable));
        if (!db.exists(kPaidOnTheSpot, p)) continue;
        // If the highest number so far is 4, this payment becomes 5.
        p.set("SEQPAG", module::highest(db, kLastPayment, p) + 1);
        db.execute(kAddPayment, p);
        db.execute(kSettle, p);
    }
    unit.commit();
}

}  // namespace

void register_payables(module::Module& m) {
    m.method("GravaPagar", MethodKind::Write, {{"idEntrada", ParamType::Integer}}, ResultType::None,
             [](Call& c) -> Result {
                 generate_payables(c);
                 return module::NoResult{};
             });
}

}  // namespace quorvi::methods::purchase
