#pragma once

// Two servers of ours in the test process, the primary and the candidate, each over a database
// of its own made with the test database's tables and loaded with the same rows; and the
// comparing proxy in front of them, built per test with the settings the test needs.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compare/proxy.h"
#include "compare/report.h"
#include "compare/shadow.h"
#include "host/controller.h"
#include "http_client.h"
#include "module/catalogue.h"
#include "module/db/connection.h"
#include "module/db/pool.h"
#include "module/module.h"

namespace quorvi::test {

inline constexpr const char* kTsm = "/datasnap/rest/TSM/";

// A whole server on `database`, with two methods of the tests' own beside the real ones:
// HoraServidor answers the server's clock to the millisecond, ConfereSenha(Usuario, Senha)
// counts the rows of secao.
class InProcessServer {
  public:
    explicit InProcessServer(const std::string& database);
    ~InProcessServer();
    unsigned short port() const { return controller_->port(); }
    const transport::Registry& registry() const { return registry_; }

  private:
    std::unique_ptr<db::Pool> pool_;
    module::Catalogue catalogue_;
    module::PasswordCipher passwords_ = module::PasswordCipher::random();
    std::unique_ptr<module::Services> services_;
    transport::Registry registry_;
    std::unique_ptr<module::Module> module_;
    std::unique_ptr<host::Controller> controller_;
};

// The proxy, its comparison and its report.
class Rig {
  public:
    Rig(const compare::MethodTable& methods, compare::ShadowSettings settings,
        unsigned short primary_port);
    ~Rig();
    unsigned short port() const { return proxy_->port(); }
    unsigned short admin_port() const { return proxy_->admin_port(); }
    // Waits until every call seen has been compared, skipped or counted as failed.
    void settle();
    compare::Report& report() { return *report_; }
    nlohmann::ordered_json json() const;
    // The fields reported as different, by method.
    std::map<std::string, std::vector<std::string>> differences() const;

  private:
    std::unique_ptr<compare::Report> report_;
    std::unique_ptr<compare::Shadow> shadow_;
    std::unique_ptr<compare::Proxy> proxy_;
};

class CompareTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static std::string primary_db();
    static std::string candidate_db();
    // Statements on one database.
    static db::Connection& primary_sql();
    static db::Connection& candidate_sql();
    // The same rows in both: a product with its cost price, its stock, a customer, a section.
    static void seed();

    compare::ShadowSettings shadow_settings(unsigned short candidate_port) const;
    compare::ShadowSettings shadow_settings() const { return shadow_settings(candidate_->port()); }

    static std::unique_ptr<InProcessServer> primary_;
    static std::unique_ptr<InProcessServer> candidate_;
    static compare::MethodTable methods_;
};

// The answer as a client reads it, with what differs between two answers of one session by
// nature (the session's remaining time, the date) taken out.
std::string comparable(const HttpResponse& r);

}  // namespace quorvi::test
