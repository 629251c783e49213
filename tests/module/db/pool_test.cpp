/*
 * Runs the connection pool against a real server, through lazy opening, the size limit, timeouts,
 * failed connects, lost connections and changed settings. A test borrows a Lease, which hands its
 * connection back on release() or at the end of its scope, then reads pool.stats() to see what
 * became of it. Server thread ids tell whether two leases had the same connection, and KILL, sent
 * through admin_execute, makes the server drop one. Pools are declared before the leases taken
 * from them, so the leases are destroyed first.
 */
#include "module/db/pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

#include "db_test_support.h"
#include "wait.h"

namespace quorvi::db {
namespace {

using namespace std::chrono_literals;
using test::settings;

// The 5 s limit makes a borrow that finds no free slot end in an error instead of hanging the
// test.
PoolOptions sized(std::size_t size) {
    PoolOptions o;
    o.size = size;
    o.borrow_timeout = 5s;
    return o;
}

TEST(Pool, OpensLazilyAndReusesConnections) {
    Pool pool(settings(), sized(3));
    EXPECT_EQ(pool.stats().open, 0u);
    unsigned long first = 0;
    {
        // The inner scope ends this lease, so the connection is idle again before the next borrow.
        Lease lease = pool.borrow();
        first = lease->server_thread_id();
        EXPECT_EQ(lease->scalar("SELECT 1"), Value(1));
    }
    {
        Lease lease = pool.borrow();
        EXPECT_EQ(lease->server_thread_id(), first);
    }
    // Would be 2 if the second borrow had connected anew.
    EXPECT_EQ(pool.stats().opened, 1u);
    EXPECT_EQ(pool.stats().idle, 1u);
}

TEST(Pool, IsBoundedAndTheThirdBorrowerWaits) {
    Pool pool(settings(), sized(2));
    Lease a = pool.borrow();
    Lease b = pool.borrow();
    // The future from std::async waits for its task when destroyed. If a check below leaves the
    // test early, the task still ends, at the latest when its borrow gives up after 5 s.
    auto third = std::async(std::launch::async, [&] {
        Lease c = pool.borrow();
        return c->scalar("SELECT 3");
    });
    // An exception would make the future ready too, so a timeout here means the borrower is still
    // waiting. 300 ms is well below the 5 s borrow limit.
    EXPECT_EQ(third.wait_for(300ms), std::future_status::timeout);
    EXPECT_EQ(pool.stats().open, 2u);
    const unsigned long freed = a->server_thread_id();
    a.release();
    ASSERT_EQ(third.wait_for(quorvi::test::kPatience), std::future_status::ready);
    EXPECT_EQ(third.get(), Value(3));
    EXPECT_EQ(pool.stats().open, 2u);
    EXPECT_EQ(pool.stats().opened, 2u);
    // The task's lease ended before its future became ready, and `b` is still held, so the one
    // idle connection is the one `a` gave up.
    Lease again = pool.borrow();
    EXPECT_EQ(again->server_thread_id(), freed);
}

TEST(Pool, BorrowTimesOutWithAClearError) {
    Pool pool(settings(), sized(1));
    Lease held = pool.borrow();
    const auto start = std::chrono::steady_clock::now();
    try {
        // The argument overrides the pool's own 5 s limit for this call, and the message reports
        // the 200 ms that applied.
        pool.borrow(200ms);
        FAIL() << "a second connection was handed out";
    } catch (const ConnectionError& e) {
        EXPECT_STREQ(e.what(),
                     "no database connection available: all 1 connections stayed in use for "
                     "200 ms");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST(Pool, WrongPasswordFailsClearlyAndALaterBorrowWithTheRightOneWorks) {
    ConnectionSettings wrong = settings();
    wrong.password = "wrong";
    Pool pool(wrong, sized(1));
    try {
        pool.borrow();
        FAIL() << "connected with a wrong password";
    } catch (const ConnectionError& e) {
        EXPECT_NE(std::string(e.what()).find("Access denied for user"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(pool.stats().open, 0u);  // the failed attempt gave its slot back
    EXPECT_THROW(pool.borrow(), ConnectionError);

    pool.set_settings(settings());
    // The short limit matters: had a failed attempt kept the only slot, this borrow would time
    // out.
    Lease lease = pool.borrow(200ms);
    EXPECT_EQ(lease->scalar("SELECT 1"), Value(1));
}

TEST(Pool, AMissingDefinitionFailsTheCallAndTheNextCallTriesAgain) {
    bool defined = false;
    // The pool is given a function instead of fixed settings. The failure is expected from
    // borrow(), not from this constructor, so the function has to run when a connection is needed.
    // It captures `defined` by reference and therefore sees the later change.
    Pool pool(
        [&] {
            if (!defined) throw std::runtime_error("connection definition \"QuorviCon\" not found");
            return settings();
        },
        sized(1));
    try {
        pool.borrow();
        FAIL() << "borrowed without a definition";
    } catch (const ConnectionError& e) {
        // The function's std::runtime_error reaches the borrower as a ConnectionError, its text
        // placed after a prefix that says what failed.
        EXPECT_STREQ(e.what(),
                     "cannot read the database connection definition: connection definition "
                     "\"QuorviCon\" not found");
    }
    defined = true;
    EXPECT_EQ(pool.borrow()->scalar("SELECT 2"), Value(2));
}

TEST(Pool, RollsBackATransactionLeftOpen) {
    // InnoDB is named because the test needs a transactional table; an engine without transactions
    // would keep the row after a rollback.
    test::admin_execute("CREATE TABLE left_open (v INT) ENGINE=InnoDB");
    // With a single slot, the second borrow cannot be served by some other idle connection while
    // the first keeps its transaction.
    Pool pool(settings(), sized(1));
    {
        Lease lease = pool.borrow();
        lease->begin();
        lease->execute("INSERT INTO left_open VALUES (1)");
    }
    Lease lease = pool.borrow();
    EXPECT_FALSE(lease->in_transaction());
    EXPECT_EQ(lease->scalar("SELECT COUNT(*) FROM left_open"), Value(0));
}

TEST(Pool, ReplacesAnIdleConnectionTheServerClosed) {
    Pool pool(settings(), sized(2));
    unsigned long killed = 0;
    {
        Lease lease = pool.borrow();
        killed = lease->server_thread_id();
    }
    // The connection is idle in the pool when it is killed, so the loss has to be noticed by the
    // next borrow and not by a statement of the caller.
    test::admin_execute("KILL " + std::to_string(killed));
    Lease lease = pool.borrow();
    EXPECT_NE(lease->server_thread_id(), killed);
    EXPECT_EQ(lease->scalar("SELECT 4"), Value(4));
    EXPECT_EQ(pool.stats().dropped, 1u);
}

TEST(Pool, AStatementOnALostConnectionFailsAndTheNextCallWorks) {
    test::admin_execute("CREATE TABLE pool_lost (v INT)");
    PoolOptions options = sized(1);
    options.ping_after_idle = 0ms;  // the idle check pings every time
    Pool pool(settings(), options);
    {
        Lease lease = pool.borrow();
        lease->execute("INSERT INTO pool_lost VALUES (1)");
        test::admin_execute("KILL " + std::to_string(lease->server_thread_id()));
        // This lease has already run a statement, so the loss is reported and not hidden by a new
        // connection. The count of 1 at the end shows that the second row was not inserted later
        // either.
        EXPECT_THROW(lease->execute("INSERT INTO pool_lost VALUES (2)"), ConnectionError);
    }
    EXPECT_EQ(pool.stats().open, 0u);
    Lease lease = pool.borrow();
    EXPECT_EQ(lease->scalar("SELECT COUNT(*) FROM pool_lost"), Value(1));
}

// A connection that dies after it was lent, before its borrower sent anything: when the
// borrower's first statement is new to the connection, preparing it finds the loss, and a new
// connection runs it. When the statement was prepared before, executing it is the first thing
// sent, and its loss could as well be a server that died running it: that call fails, and the
// statement is not sent again. A lease that ran a statement never reconnects.
TEST(Pool, AConnectionLostBeforeItsBorrowerSentAStatementIsOpenedAgain) {
    test::admin_execute("CREATE TABLE pool_reopen (v INT)");
    const std::string insert = "INSERT INTO pool_reopen VALUES (:V)";
    struct Case {
        const char* what;
        bool prepared_before;
        bool goes_on;
    };
    const Case cases[] = {
        {"a statement new to the connection", false, true},
        {"a statement prepared in an earlier use", true, false},
    };
    // The table is shared by both cases, so the expected count runs on. The first case ends with 1
    // row; the second adds one while preparing the statement, and its failed insert leaves the
    // count at 2.
    long long rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pool pool(settings(), sized(1));
        if (c.prepared_before) {
            // The temporary lease ends with this statement, so the borrow below gets the
            // connection on which `insert` is already prepared.
            pool.borrow()->execute(insert, {{"V", Value(0)}});
            ++rows;
        }
        Lease lease = pool.borrow();
        const unsigned long before = lease->server_thread_id();
        test::admin_execute("KILL " + std::to_string(before));
        // KILL can return before the connection is closed. Without this wait the next statement
        // might still reach the server, and the result would depend on timing.
        ASSERT_TRUE(quorvi::test::wait_until([&] { return !lease->looks_alive(); }));
        if (c.goes_on) {
            EXPECT_EQ(lease->execute(insert, {{"V", Value(1)}}).affected_rows, 1u);
            ++rows;
            EXPECT_NE(lease->server_thread_id(), before);
            EXPECT_EQ(lease->reopened(), 1u);
            // Now that a statement ran, a loss fails the next one, even one never prepared.
            test::admin_execute("KILL " + std::to_string(lease->server_thread_id()));
            ASSERT_TRUE(quorvi::test::wait_until([&] { return !lease->looks_alive(); }));
            // The text differs from `insert`, so it is new to this connection. It would be run on
            // a new connection if the lease had not executed anything yet.
            EXPECT_THROW(lease->execute("INSERT INTO pool_reopen SELECT 2"), ConnectionError);
        } else {
            EXPECT_THROW(lease->execute(insert, {{"V", Value(1)}}), ConnectionError);
            EXPECT_EQ(lease->reopened(), 0u);
        }
        EXPECT_EQ(test::count_rows("pool_reopen"), rows);
        lease.release();
        EXPECT_EQ(pool.stats().open, 0u);  // the lost connection was dropped
        EXPECT_EQ(pool.borrow()->scalar("SELECT 6"), Value(6));
    }
}

TEST(Pool, NewSettingsRetireConnectionsOpenedWithTheOldOnes) {
    Pool pool(settings(), sized(2));
    Lease held = pool.borrow();
    const unsigned long old_id = held->server_thread_id();
    { Lease idle = pool.borrow(); }
    ConnectionSettings fresh = settings();
    fresh.statement_cache_size = 8;
    // The two connections are retired at different moments: the idle one at once, the held one
    // when its lease gives it back, after which it is closed and not kept as idle.
    pool.set_settings(fresh);
    EXPECT_EQ(pool.stats().idle, 0u);
    held.release();
    EXPECT_EQ(pool.stats().open, 0u);
    Lease lease = pool.borrow();
    EXPECT_NE(lease->server_thread_id(), old_id);
    // Shows that the new connection carries the changed settings.
    EXPECT_EQ(lease->settings().statement_cache_size, 8u);
}

}  // namespace
}  // namespace quorvi::db
