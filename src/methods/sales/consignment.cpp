#include "methods/sales/consignment.h"

#include "module/db/batch.h"
#include "module/object_id.h"

namespace quorvi::methods::sales {
namespace {

using namespace module::notation;

// The key of each new consignment is made here; the cancellation columns stay empty.
const Bindings kConsignment = {
    {"CHAVE", Text, constant("")},
    {"DATA", DateTime},
    {"HORA", Text},
    {"VENDEDOR", Text},
    {"REFERENCIAS", Float},
    {"PECAS", Float},
    {"CODCLI", Int},
    {"USUARIO", Int},
    {"VENCIMENTO", DateTime},
    {"SUBTOTAL", Float},
    {"TOTAL", Float},
    {"DESCP", Float},
    {"DESVLR", Float},
    {"ACRES", Float},
    {"ACRESVLR", Float},
    {"OBS", Text},
    {"OBS1", Text},
    {"SITUACAO", Text},
    {"CODEMP", Int},
    {"CAIXA", Int},
    {"CAIXASEQ", Int},
    {"TERMINAL", Text},
    {"VALIDADE", DateTime},
};

// The consignment's key and ID are the header's, given when the items are written.
const Bindings kItem = {
    {"CHAVE", Text, constant("")},
    {"ID_CONSIGNACAO", Int, constant(0)},
    {"ITEM", Int},
    {"REFERENCIA", Text},
    {"CODI", Int},
    {"CODALT", Text},
    {"NOME", Text},
    {"QUANTIDADE", Float},
    {"VLRUNIT", Float},
    {"VLRTOTAL", Float},
    {"ESTOQUE", Float},
    {"DESCP", Float},
    {"VLRDESC", Float},
    {"CODLOC", Int},
    {"CODIGO", Text},
    {"VLRTOTLIQ", Float},
    {"TABELA", Text},
    {"OBSITEM", Text},
};

// "A" records the coupon and situation of stored consignments, from the rows of either list.
const module::BatchSpec kSituation = {.table = "conseguinacao",
                                      .key = {"ID"},
                                      .columns = {{"ID", Int}, {"CCF", Int}, {"SITUACAO", Text}},
                                      .codes = "A"};

constexpr const char* kNewest = "SELECT ID, CHAVE FROM conseguinacao ORDER BY ID DESC LIMIT 1";

struct Header {
    std::int64_t id = 0;
    std::string chave;
};

// Inserts each header with a key of its own; answers the last one inserted, if any.
std::optional<Header> insert_headers(Call& c, const dataset::Dataset& ds) {
    static const std::vector<std::string> columns = module::column_names(kConsignment);
    const module::RowReader read(&c, ds, kConsignment);
    std::optional<Header> last;
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        auto row = read(r);
        Header h{.chave = module::new_object_id()};
        row.set("CHAVE", h.chave);
        h.id = static_cast<std::int64_t>(
            db::insert_rows(c.db(), "conseguinacao", columns, row.values()).first_id);
        last = std::move(h);
    }
    return last;
}

// Items go under the last header this call inserted. A call that inserted none sends the items
// of a consignment stored before, taken as the newest one.
void insert_items(Call& c, const dataset::Dataset& ds, std::optional<Header> header) {
    if (ds.row_count() == 0) return;
    if (!header) {
        const auto newest = c.db().fetch_all(kNewest);
        header.emplace();
        if (!newest.rows.empty()) {
            header->id = newest.at(0, "ID").int64_or(0);
            header->chave = newest.at(0, "CHAVE").text_or_empty();
        }
    }
    static const std::vector<std::string> columns = module::column_names(kItem);
    const module::RowReader read(&c, ds, kItem);
    std::vector<std::vector<db::Value>> rows;
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        auto row = read(r);
        row.set("CHAVE", header->chave);
        row.set("ID_CONSIGNACAO", header->id);
        rows.push_back(std::move(row).values());
    }
    db::insert_rows(c.db(), "consig_itens", columns, rows);
}

// Both phases are one unit: a failure leaves no header without its items.
void record_consignment(Call& c) {
    const std::string tipo = c.args().text("Tipo");
    db::Transaction unit(c.db());
    const auto& headers = module::single_dataset(c, "dsConsig");
    if (tipo == "I") {
        auto last = insert_headers(c, headers);
        insert_items(c, module::single_dataset(c, "dsItens"), std::move(last));
    } else {
        module::apply_batch(c, kSituation, tipo, headers);
        module::apply_batch(c, kSituation, tipo, module::single_dataset(c, "dsItens"));
    }
    unit.commit();
}

}  // namespace

void register_consignment(module::Module& m) {
    m.recording("GetGravaConsignacao",
                {{"Tipo", ParamType::String},
                 {"dsConsig", ParamType::DataSets},
                 {"dsItens", ParamType::DataSets}},
                record_consignment);
}

}  // namespace quorvi::methods::sales
