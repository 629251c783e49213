#include "methods/stock/inventory.h"

#include "methods/sales/sale_of_row.h"

namespace quorvi::methods::stock {
namespace {

using namespace module::notation;

// Sales (net of returns) and posted entries of a product after the count date, which the
// stored difference makes up for.
const std::string kSoldAfter =
    "SELECT COALESCE(SUM(i.QUANTIDADE - COALESCE(i.QTDDEV, 0)), 0) + 0e0 FROM vendasprod i "
    "JOIN venda v ON " +
    sales::sale_of_row("v", "i", "ID_EMPRESA") +
    " WHERE i.CODI = :Codi AND i.CODLOC = :CODLOC AND v.SITUACAO = 'F' AND v.CODEMP = :CODFIL "
    "AND v.DATA > :DataInv "
    "AND EXISTS (SELECT 1 FROM tipnf t WHERE t.TIPNF = v.CFO AND t.MOVEST = 'S')";
constexpr const char* kReceivedAfter =
    "SELECT COALESCE(SUM(p.QT), 0) + 0e0 FROM entrprod p "
    "JOIN entrada e ON e.CODENTRADA = p.CODENTRADA "
    "WHERE p.COD = :Codi AND p.CODLOC = :CODLOC AND e.FLGENC = 'S' AND e.CODFIL = :CODFIL "
    "AND e.DATAMOV > :DataInv "
    "AND EXISTS (SELECT 1 FROM tipnf t WHERE t.TIPNF = e.CFO AND t.MOVEST = 'S')";

// A count line as received, completed by the server when it is stored.
const Bindings kCountLine = {
    {"Codi", Int},
    {"CODFIL", Int},
    {"CODLOC", Int},
    {"DataInv", Date},
    {"SaldoSist", Float},
    {"SaldoFisico", Float},
    {"Diferenca", Float},
    {"invCONTRO", Text},
    {"HORA", Time, server_time},
    {"QTDSAI", Float, constant(0.0)},
    {"QTDENT", Float, constant(0.0)},
};

void complete_count_line(Call& c, module::RowValues& line) {
    const db::Params p = line.params();
    const double sold = c.db().scalar(kSoldAfter, p).double_or(0.0);
    const double received = c.db().scalar(kReceivedAfter, p).double_or(0.0);
    line.set("QTDSAI", sold);
    line.set("QTDENT", received);
    line.set("Diferenca", line.real("Diferenca") + sold - received);
}

constexpr const char* kLastCountLine = "SELECT MAX(SEQITINV) FROM inventar";

constexpr const char* kLotsOfCount =
    "SELECT l.CODINV, l.CODPRD, p.REGISTROMS, p.DESCRICAO, l.LOTE, l.MESVEN, l.ANOVEN, l.QTDLOT, "
    "l.FLGLNC FROM lotes l JOIN produto p ON p.CODI = l.CODPRD WHERE l.CODINV = :id";

const Bindings kControlled = {
    {"CODFIL", Int}, {"CODPRD", Int}, {"CODLOC", Int}, {"LOTEME", Text}, {"SALDOP", Float}};

// A count sets the lot's balance; MESVEN is always 9, whatever the row holds, as clients
// have always stored it.
constexpr const char* kCountLot =
    "INSERT INTO controlados (CODPRD, LOTEME, SALDOP, CODFIL, CODLOC, DTHR_ALTERACAO, MESVEN) "
    "VALUES (:CODPRD, :LOTEME, :SALDOP, :CODFIL, :CODLOC, :agora, 9) "
    "ON DUPLICATE KEY UPDATE SALDOP = VALUES(SALDOP), DTHR_ALTERACAO = VALUES(DTHR_ALTERACAO), "
    "MESVEN = 9";
constexpr const char* kDeleteLot =
    "DELETE FROM controlados WHERE CODPRD = :CODPRD AND LOTEME = :LOTEME AND CODFIL = :CODFIL";

// Tipo by hand: every code but "D" stores the count, so there are no codes to declare.
void apply_controlled(Call& c) {
    const auto& ds = module::single_dataset(c, "ds_Controlados");
    const bool remove = c.args().text("Tipo") == "D";
    const module::RowReader read(nullptr, ds, kControlled);
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        db::Params p = read(r).params();
        if (remove) {
            c.db().execute(kDeleteLot, p);
            continue;
        }
        p.set("agora", c.local_now());
        c.db().execute(kCountLot, p);
    }
}

}  // namespace

void register_inventory(module::Module& m) {
    m.batch("GravaInventario", {.list = "ds_Inventario",
                                .table = "inventar",
                                .columns = kCountLine,
                                .codes = "I",
                                .result = BatchResult::Boolean,
                                .complete_row = complete_count_line,
                                .deletes = {{"D", {{"SEQITINV", Int}}}}});

    m.scalar("UltimoInventario", {}, ResultType::Integer, kLastCountLine);

    // "I" of lots counted before corrects them; "E" and "T" act on a whole count.
    m.batch("GravaLotes",
            {.list = "ds_Lotes",
             .table = "lotes",
             .key = {"CODINV", "CODPRD", "LOTE"},
             .columns = {{"CODINV", Int}, {"CODPRD", Int}, {"LOTE", Text}, {"QTDLOT", Float}},
             .result = BatchResult::Boolean,
             .resend_updates = true,
             .updates = {{"T", {"CODINV"}, {{"FLGLNC", Text, constant("S")}}}},
             .deletes = {{"E", {{"CODINV", Int}}}}});

    m.query("GetBuscaLotes", {{"id", ParamType::Integer}}, [](QueryBuilder& q, const Arguments& a) {
        q.sql(kLotsOfCount, "id", a.integer("id"));
    });

    m.method("GravaControlados", MethodKind::Write,
             {{"Tipo", ParamType::String}, {"ds_Controlados", ParamType::DataSets}},
             ResultType::Boolean, [](Call& c) -> Result {
                 apply_controlled(c);
                 return false;
             });
}

}  // namespace quorvi::methods::stock
