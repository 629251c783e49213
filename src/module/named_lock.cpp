/*
 * Holds a MySQL named lock for the lifetime of an object and reads the highest or next value of an
 * integer key. next_key takes no lock itself: two connections reading the same maximum would get
 * the same key, so a caller needs to hold the lock named by key_lock_name from before the read
 * until its row is visible to others.
 */
#include "module/named_lock.h"

#include "module/db/batch.h"
#include "module/db/error.h"

namespace quorvi::module {

NamedLock::NamedLock(db::Connection& conn, std::string name, std::string_view what,
                     std::chrono::seconds wait)
    : conn_(conn), name_(std::move(name)) {
    const db::Value got =
        conn_.scalar("SELECT GET_LOCK(:name, :wait)", {{"name", name_}, {"wait", wait.count()}});
    // GET_LOCK gives 0 on timeout and null on error; both end here. The destructor does not run
    // after this throw, so nothing is released.
    if (got.int64_or(0) != 1)
        throw db::Error(std::string(what) + ": another call holds it for longer than " +
                        std::to_string(wait.count()) + " s");
}

NamedLock::~NamedLock() {
    try {
        conn_.execute("DO RELEASE_LOCK(:name)", {{"name", name_}});
    } catch (const db::Error&) {
        // A lost connection releases the lock on the server's side.
    }
}

std::int64_t highest(db::Connection& conn, std::string_view sql, const db::Params& params) {
    const db::Value v = conn.scalar(sql, params);
    if (v.is_null()) return 0;
    if (const auto* i = v.get_if<std::int64_t>()) return *i;
    throw db::Error("The highest code is not an integer");
}

std::int64_t next_key(db::Connection& conn, const std::string& table, const std::string& column) {
    const db::Value v = conn.scalar("SELECT MAX(" + db::quote_identifier(column) + ") FROM " +
                                    db::quote_identifier(table));
    if (v.is_null()) return 1;
    if (const auto* i = v.get_if<std::int64_t>()) return *i + 1;
    throw db::Error("The highest " + column + " of " + table + " is not an integer");
}

std::string key_lock_name(const std::string& table, const std::string& column) {
    return "quorvi.key." + table + "." + column;
}

}  // namespace quorvi::module
