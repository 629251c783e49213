// The read connection ([QuorviConRead]): the feeds whose answer is complete even from a copy
// that lags behind the writer read it when it is set; the incremental feeds, a date range not
// yet ended, and every write stay on the writer. The copy here is a second database holding
// other rows, so each answer shows which connection served it.
#include <gtest/gtest.h>

#include <ctime>
#include <future>

#include "method_test.h"
#include "test_db.h"

namespace quorvi::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCopy = "quorvi_read_copy";

// Today as the feeds' paths write dates.
std::string today() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

class ReadConnection : public MethodTest {
  protected:
    void SetUp() override {
        MethodTest::SetUp();
        sql().execute("DELETE FROM cliente");
        sql().execute(std::string("DROP DATABASE IF EXISTS ") + kCopy);
        sql().execute(std::string("CREATE DATABASE ") + kCopy + " CHARACTER SET utf8mb4");
        sql().execute(std::string("CREATE TABLE ") + kCopy + ".cliente LIKE cliente");
        const std::string row =
            " (CODICLI, NOME, CLIENTE, DATA_ALTER, DTHR_ALTERACAO, ATUALIZADO) VALUES ";
        sql().execute("INSERT INTO cliente" + row + "(1, 'ON THE WRITER', 'S', '" + today() +
                      "', '2026-03-10 10:00:00', 'S')");
        sql().execute(std::string("INSERT INTO ") + kCopy + ".cliente" + row +
                      "(2, 'ON THE COPY', 'S', '" + today() + "', '2026-03-10 10:00:00', 'S')");
        db::PoolOptions o;
        o.size = 2;
        read_pool_ = std::make_unique<db::Pool>(test_db_settings(kCopy), o);
        services_->read_pool = read_pool_.get();
    }
    void TearDown() override {
        services_->read_pool = nullptr;
        read_pool_.reset();
        sql().execute(std::string("DROP DATABASE IF EXISTS ") + kCopy);
        MethodTest::TearDown();
    }

    std::vector<std::string> customers(const std::string& path) {
        return column(query(path), "CODICLI");
    }

    std::unique_ptr<db::Pool> read_pool_;
};

using Keys = std::vector<std::string>;

TEST_F(ReadConnection, FullFeedsReadTheCopyAndIncrementalOnesTheWriter) {
    const std::string copy = "2", writer = "1";
    const std::string yesterday = "2020-01-01/2020-01-02/", up_to_today = "2020-01-01/" + today();
    const struct {
        std::string path;
        Keys expected;
    } cases[] = {
        {"GetImpClienteTodos/", {copy}},
        {"GetImpCliente/2/" + yesterday, {copy}},  // by key
        // An ended range may lag; one that reaches today may miss its newest rows on a copy.
        {"GetImpCliente/0/2026-01-01/2026-01-02/", {}},
        {"GetImpCliente/0/" + up_to_today + "/", {writer}},
        // Rows changed since the caller's mark, which moves to the time of the pull.
        {"GetImpClienteAut/2026-03-10%2010:00:00/", {writer}},
    };
    for (const auto& c : cases) EXPECT_EQ(customers(c.path), c.expected) << c.path;
    // The ended range read the copy: a row placed on the copy in that range shows.
    sql().execute(std::string("UPDATE ") + kCopy + ".cliente SET DATA_ALTER = '2026-01-01'");
    EXPECT_EQ(customers("GetImpCliente/0/2026-01-01/2026-01-02/"), Keys{copy});
}

TEST_F(ReadConnection, AFullFeedIsServedWhileTheWriterIsBusy) {
    // Another session holds the writer's customers: whatever reads them there waits.
    db::Connection holder(test_db_settings());
    holder.execute_positional("LOCK TABLES cliente WRITE", {});
    auto full = std::async(std::launch::async, [&] { return customers("GetImpClienteTodos/"); });
    ASSERT_EQ(full.wait_for(30s), std::future_status::ready)
        << "the full feed waited for the writer";
    EXPECT_EQ(full.get(), Keys{"2"});
    auto incremental = std::async(
        std::launch::async, [&] { return customers("GetImpClienteAut/2026-03-10%2010:00:00/"); });
    // The incremental feed waits for the writer: it never answers from the copy.
    EXPECT_EQ(incremental.wait_for(300ms), std::future_status::timeout);
    holder.execute_positional("UNLOCK TABLES", {});
    EXPECT_EQ(incremental.get(), Keys{"1"});
}

}  // namespace
}  // namespace quorvi::test
