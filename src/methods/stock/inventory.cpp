#include "inventory.h"

#include "db/batch.h"
#include "db/error.h"
#include "server_clock.h"

namespace quorvi::methods::stock {
namespace {

using db::BindingType;
using module::Binding;
using module::Call;
using module::ParamType;
using module::ResultType;

[[noreturn]] void no_statement(const std::string& tipo, const char* table) {
    throw db::Error("Operation '" + tipo + "' has no statement for " + table +
                    ": nothing to execute");
}

double number(const db::Value& v) {
    if (const auto* d = v.get_if<double>()) return *d;
    if (const auto* i = v.get_if<std::int64_t>()) return static_cast<double>(*i);
    return 0.0;
}

// Sales (net of returns) and posted entries of a product after the count date, which the
// stored difference makes up for.
constexpr const char* kSoldAfter =
    "SELECT COALESCE(SUM(i.QUANTIDADE - COALESCE(i.QTDDEV, 0)), 0) + 0e0 FROM vendasprod i "
    "JOIN venda v ON v.CHAVE = i.CHAVE AND v.COD_VENDA = i.COD_VENDA "
    "WHERE i.CODI = :Codi AND i.CODLOC = :CODLOC AND v.SITUACAO = 'F' AND v.CODEMP = :CODFIL "
    "AND v.DATA > :DataInv "
    "AND EXISTS (SELECT 1 FROM tipnf t WHERE t.TIPNF = v.CFO AND t.MOVEST = 'S')";
constexpr const char* kReceivedAfter =
    "SELECT COALESCE(SUM(p.QT), 0) + 0e0 FROM entrprod p "
    "JOIN entrada e ON e.CODENTRADA = p.CODENTRADA "
    "WHERE p.COD = :Codi AND p.CODLOC = :CODLOC AND e.FLGENC = 'S' AND e.CODFIL = :CODFIL "
    "AND e.DATAMOV > :DataInv "
    "AND EXISTS (SELECT 1 FROM tipnf t WHERE t.TIPNF = e.CFO AND t.MOVEST = 'S')";

const std::vector<Binding> kCountLine = {
    {"Codi", BindingType::Integer},    {"CODFIL", BindingType::Integer},
    {"CODLOC", BindingType::Integer},  {"DataInv", BindingType::Date},
    {"SaldoSist", BindingType::Float}, {"SaldoFisico", BindingType::Float},
    {"Diferenca", BindingType::Float}, {"invCONTRO", BindingType::Text},
};

// All lines are read and completed first, then inserted together.
void record_count_lines(Call& c, const dataset::Dataset& ds) {
    const db::DateTime now = module::local_date_time(c.now());
    const db::Time hora{false, now.hour, now.minute, now.second, 0};
    std::vector<std::string> names;
    for (const auto& b : kCountLine) names.push_back(b.column);
    for (const char* n : {"HORA", "QTDSAI", "QTDENT"}) names.emplace_back(n);
    std::vector<std::vector<db::Value>> rows;
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        auto values = module::bound_values(ds, r, kCountLine);
        const db::Params p = module::bound_params(ds, r, kCountLine);
        const double sold = number(c.db().scalar(kSoldAfter, p));
        const double received = number(c.db().scalar(kReceivedAfter, p));
        values[6] = number(values[6]) + sold - received;
        values.emplace_back(hora);
        values.emplace_back(sold);
        values.emplace_back(received);
        rows.push_back(std::move(values));
    }
    if (!rows.empty()) db::insert_rows(c.db(), "inventar", names, rows);
}

const module::BatchSpec kCountLineDelete = {.list = "ds_Inventario",
                                            .table = "inventar",
                                            .key = {"SEQITINV"},
                                            .columns = {{"SEQITINV", BindingType::Integer}},
                                            .codes = "D",
                                            .result = module::BatchResult::Boolean};

const std::vector<Binding> kLotKey = {{"CODINV", BindingType::Integer},
                                      {"CODPRD", BindingType::Integer},
                                      {"LOTE", BindingType::Text}};
const std::vector<Binding> kLot = {{"CODINV", BindingType::Integer},
                                   {"CODPRD", BindingType::Integer},
                                   {"LOTE", BindingType::Text},
                                   {"QTDLOT", BindingType::Float}};
const std::vector<Binding> kInventory = {{"CODINV", BindingType::Integer}};

void each_row(Call& c, const dataset::Dataset& ds, const std::vector<Binding>& bindings,
              std::string_view sql) {
    std::vector<db::Params> rows;
    for (std::size_t r = 0; r < ds.row_count(); ++r)
        rows.push_back(module::bound_params(ds, r, bindings));
    db::execute_each(c.db(), sql, rows);
}

constexpr const char* kUpdateLot =
    "UPDATE lotes SET QTDLOT = :QTDLOT WHERE CODINV = :CODINV AND CODPRD = :CODPRD AND LOTE = "
    ":LOTE";

void apply_lots(Call& c, const std::string& tipo, const dataset::Dataset& ds) {
    if (ds.row_count() == 0) return;
    if (tipo == "I") {
        // The first row decides for the whole call whether its rows are new or corrections.
        const bool stored = c.db().exists(
            "SELECT 1 FROM lotes WHERE CODINV = :CODINV AND CODPRD = :CODPRD AND LOTE = :LOTE",
            module::bound_params(ds, 0, kLotKey));
        if (stored) return each_row(c, ds, kLot, kUpdateLot);
        std::vector<std::string> names;
        for (const auto& b : kLot) names.push_back(b.column);
        std::vector<std::vector<db::Value>> rows;
        for (std::size_t r = 0; r < ds.row_count(); ++r)
            rows.push_back(module::bound_values(ds, r, kLot));
        db::insert_rows(c.db(), "lotes", names, rows);
    } else if (tipo == "A") {
        each_row(c, ds, kLot, kUpdateLot);
    } else if (tipo == "D") {
        each_row(c, ds, kLotKey,
                 "DELETE FROM lotes WHERE CODINV = :CODINV AND CODPRD = :CODPRD AND LOTE = :LOTE");
    } else if (tipo == "E") {
        each_row(c, ds, kInventory, "DELETE FROM lotes WHERE CODINV = :CODINV");
    } else if (tipo == "T") {
        each_row(c, ds, kInventory, "UPDATE lotes SET FLGLNC = 'S' WHERE CODINV = :CODINV");
    } else {
        no_statement(tipo, "lotes");
    }
}

const std::vector<Binding> kControlled = {{"CODFIL", BindingType::Integer},
                                          {"CODPRD", BindingType::Integer},
                                          {"CODLOC", BindingType::Integer},
                                          {"LOTEME", BindingType::Text},
                                          {"SALDOP", BindingType::Float}};

// A count sets the lot's balance; MESVEN is always 9, whatever the row holds, as clients
// have always stored it.
void apply_controlled(Call& c, const std::string& tipo, const dataset::Dataset& ds) {
    const db::DateTime now = module::local_date_time(c.now());
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        db::Params p = module::bound_params(ds, r, kControlled);
        if (tipo == "D") {
            c.db().execute(
                "DELETE FROM controlados WHERE CODPRD = :CODPRD AND LOTEME = :LOTEME AND "
                "CODFIL = :CODFIL",
                p);
            continue;
        }
        p.set("agora", now);
        c.db().execute(
            "INSERT INTO controlados (CODPRD, LOTEME, SALDOP, CODFIL, CODLOC, DTHR_ALTERACAO, "
            "MESVEN) VALUES (:CODPRD, :LOTEME, :SALDOP, :CODFIL, :CODLOC, :agora, 9) "
            "ON DUPLICATE KEY UPDATE SALDOP = VALUES(SALDOP), "
            "DTHR_ALTERACAO = VALUES(DTHR_ALTERACAO), MESVEN = 9",
            p);
    }
}

}  // namespace

void register_inventory(module::Module& m) {
    m.method("GravaInventario",
             {{"Tipo", ParamType::String}, {"ds_Inventario", ParamType::DataSets}},
             ResultType::Boolean, [](Call& c) -> transport::Result {
                 const auto& ds = module::single_dataset(c, "ds_Inventario");
                 const std::string tipo = c.args().text("Tipo");
                 if (tipo == "I") {
                     record_count_lines(c, ds);
                 } else {
                     module::apply_batch(c, kCountLineDelete, tipo, ds);
                 }
                 return false;
             });

    m.method("UltimoInventario", {}, ResultType::Integer, [](Call& c) -> transport::Result {
        const db::Value v = c.db().scalar("SELECT COALESCE(MAX(SEQITINV), 0) FROM inventar");
        return static_cast<std::int32_t>(*v.get_if<std::int64_t>());
    });

    m.method("GravaLotes", {{"Tipo", ParamType::String}, {"ds_Lotes", ParamType::DataSets}},
             ResultType::Boolean, [](Call& c) -> transport::Result {
                 apply_lots(c, c.args().text("Tipo"), module::single_dataset(c, "ds_Lotes"));
                 return false;
             });

    m.query("GetBuscaLotes", {{"id", ParamType::Integer}},
            [](module::QueryBuilder& q, const transport::Arguments& a) {
                q.sql(
                    "SELECT l.CODINV, l.CODPRD, p.REGISTROMS, p.DESCRICAO, l.LOTE, l.MESVEN, "
                    "l.ANOVEN, l.QTDLOT, l.FLGLNC FROM lotes l JOIN produto p ON p.CODI = "
                    "l.CODPRD");
                q.sql("WHERE l.CODINV = :id", "id", a.integer("id"));
            });

    m.method(
        "GravaControlados", {{"Tipo", ParamType::String}, {"ds_Controlados", ParamType::DataSets}},
        ResultType::Boolean, [](Call& c) -> transport::Result {
            apply_controlled(c, c.args().text("Tipo"), module::single_dataset(c, "ds_Controlados"));
            return false;
        });
}

}  // namespace quorvi::methods::stock
