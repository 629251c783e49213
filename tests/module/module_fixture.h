#pragma once

// A whole server in the test process, on the throwaway database: the real registry of
// methods, the pool, the listener on a free port, and helpers to build and read dataset lists
// the way clients do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dataset/dataset.h"
#include "dataset/dataset_list.h"
#include "host/controller.h"
#include "http_client.h"
#include "module/catalogue.h"
#include "module/db/connection.h"
#include "module/db/pool.h"
#include "module/module.h"
#include "test_db.h"

namespace quorvi::test {

class ServerFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Methods of the test's own, declared beside the real ones before the server starts.
    virtual void declare(module::Module&) {}

    // Statements of the test's own, on a connection of its own.
    db::Connection& sql();

    // The decoded datasets of a {"result":[<list>]} answer.
    static std::vector<dataset::Dataset> datasets_of(const HttpResponse& r);

    std::unique_ptr<db::Pool> pool_;
    module::Catalogue catalogue_;
    // A key of the test's own; a test may replace it before SetUp.
    module::PasswordCipher passwords_ = module::PasswordCipher::random();
    std::unique_ptr<module::Services> services_;
    transport::Registry registry_;
    std::unique_ptr<module::Module> module_;
    std::unique_ptr<host::Controller> controller_;
    std::unique_ptr<db::Connection> sql_;
    unsigned short port_ = 0;
};

// A dataset list of one dataset built from columns and rows of text cells ("" is null for
// non-text columns), in the given layout.
struct ColumnDef {
    std::string name;
    dataset::DataType type;
    int size = 0;
};
std::string dataset_list_json(const std::vector<ColumnDef>& columns,
                              const std::vector<std::vector<std::string>>& rows,
                              dataset::JsonLayout layout = dataset::JsonLayout::Berlin,
                              int copies = 1);

// The JSON body that POSTs `Tipo` and a dataset list.
std::string tipo_and_list(const std::string& tipo, const std::string& list_json);

}  // namespace quorvi::test
