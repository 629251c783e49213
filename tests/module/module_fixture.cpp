#include "module_fixture.h"

#include <cstdlib>

#include "dataset/stream_writer.h"
#include "methods/register_all.h"

namespace quorvi::test {

// The order matters: the services are built from the pool, the module from registry and services,
// and the methods must be registered, including those of declare(), before the controller starts.
// An unset or empty QUORVI_TEST_TARGET_PORT keeps the port of the server in this process; text
// that is not a number makes stoi throw.
void ServerFixture::SetUp() {
    db::PoolOptions o;
    o.size = 4;
    pool_ = std::make_unique<db::Pool>(test_db_settings(), o);
    services_ =
        std::make_unique<module::Services>(module::Services{*pool_, catalogue_, {}, passwords_});
    module_ = std::make_unique<module::Module>(registry_, *services_);
    methods::register_all(*module_);
    declare(*module_);
    host::ServerSettings s;
    s.stop_grace = std::chrono::seconds(5);
    controller_ = std::make_unique<host::Controller>(registry_, s);
    // Port 0 lets the system choose a free one, so the real number can be read only after the
    // start.
    controller_->start("0");
    port_ = controller_->port();
    // The calls may go instead to servers running apart on the same database (several behind
    // a balancer, see scripts/cluster.sh), to show that what the test checks holds there too.
    if (const char* target = std::getenv("QUORVI_TEST_TARGET_PORT"); target && *target)
        port_ = static_cast<unsigned short>(std::stoi(target));
}

void ServerFixture::TearDown() {
    // The server goes first, while the module, services and pool it works with still exist; those
    // are destroyed later, with the fixture, in reverse order of declaration.
    controller_.reset();
    sql_.reset();
}

db::Connection& ServerFixture::sql() {
    // Opened on first use and kept for the whole test, so tests that need no direct access never
    // open it.
    if (!sql_) sql_ = std::make_unique<db::Connection>(test_db_settings());
    return *sql_;
}

// Parsing keeps the order of the keys, so the datasets come out in the order in which they were
// sent. An answer without a result throws here, which is why tests check the status first.
std::vector<dataset::Dataset> ServerFixture::datasets_of(const HttpResponse& r) {
    const auto body = nlohmann::ordered_json::parse(r.body);
    const auto list = dataset::read_dataset_list(body.at("result").at(0));
    return dataset::decode_datasets(list);
}

// Writes the same dataset `copies` times: 0 gives an empty list and 2 a list with two equal
// datasets. Each row needs at least as many cells as there are columns, since cells are read by
// position without a check.
std::string dataset_list_json(const std::vector<ColumnDef>& defs,
                              const std::vector<std::vector<std::string>>& rows,
                              dataset::JsonLayout layout, int copies) {
    std::vector<dataset::Column> columns;
    for (const auto& d : defs) {
        dataset::Column c;
        c.name = d.name;
        c.type = d.type;
        c.size = d.size;
        c.attributes.set(dataset::Attribute::AllowNull);
        columns.push_back(c);
    }
    std::string out;
    dataset::DatasetListWriter list(out, dataset::ListKind::DataSets, layout);
    for (int k = 0; k < copies; ++k) {
        auto& w = list.begin_dataset("memAuxiliar", columns);
        for (const auto& row : rows) {
            w.row();
            for (std::size_t i = 0; i < defs.size(); ++i) {
                const std::string& cell = row[i];
                const auto t = defs[i].type;
                const bool text = t == dataset::DataType::AnsiString ||
                                  t == dataset::DataType::WideString ||
                                  t == dataset::DataType::Memo;
                // The one-character cell \x01 means null in a column of any type. An empty cell is
                // null for numbers and dates, but an empty string for text columns.
                if (cell == "\x01" || (!text && cell.empty())) {
                    w.null();
                } else if (text) {
                    w.text(cell);
                } else if (t == dataset::DataType::Int32 || t == dataset::DataType::Int64) {
                    w.int64(std::stoll(cell));
                } else if (t == dataset::DataType::DateTime) {
                    // Cuts the cell at fixed positions, so the text must have the form 2024-05-06
                    // 07:08:09, zero-padded and with a time part.
                    w.date_time({{std::stoi(cell.substr(0, 4)),
                                  static_cast<unsigned>(std::stoi(cell.substr(5, 2))),
                                  static_cast<unsigned>(std::stoi(cell.substr(8, 2)))},
                                 {static_cast<unsigned>(std::stoi(cell.substr(11, 2))),
                                  static_cast<unsigned>(std::stoi(cell.substr(14, 2))),
                                  static_cast<unsigned>(std::stoi(cell.substr(17, 2))), 0}});
                } else {
                    // Types not handled above are passed on as decimal text, so a new kind of
                    // column may need a branch of its own.
                    w.decimal(cell);
                }
            }
            w.end_row();
        }
        list.end_dataset();
    }
    list.finish();
    return out;
}

std::string tipo_and_list(const std::string& tipo, const std::string& list_json) {
    return R"({"_parameters":[")" + tipo + "\"," + list_json + "]}";
}

}  // namespace quorvi::test
