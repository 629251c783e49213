/*
 * Stores a received row and its effects in one transaction, and builds the column and value lists
 * for such inserts. Columns and values pair up by position, so recorded_values needs the bindings
 * that received_bindings made from the same field list given to recorded_columns; both append the
 * same three extras in the same order.
 */
#include "recording.h"

#include "server_clock.h"

namespace quorvi::methods::sales {
namespace {

constexpr unsigned kDuplicateKey = 1062;
constexpr unsigned kLockWaitTimeout = 1205;
constexpr unsigned kDeadlock = 1213;
constexpr int kAttempts = 5;

}  // namespace

std::vector<module::Binding> received_bindings(const std::vector<Field>& fields) {
    std::vector<module::Binding> out;
    out.reserve(fields.size());
    for (const auto& f : fields) out.push_back({f.source ? f.source : f.column, f.type});
    return out;
}

// Both parts come from a single clock reading, so date and time agree even around midnight.
SyncStamp sync_stamp(const module::Call& call) {
    const db::DateTime now = module::local_date_time(call.now());
    return {module::midnight_of(now), module::time_text(now)};
}

std::vector<std::string> recorded_columns(const std::vector<Field>& fields) {
    std::vector<std::string> out;
    out.reserve(fields.size() + 3);
    for (const auto& f : fields) out.emplace_back(f.column);
    out.emplace_back("CHAVE_IDENT");
    out.emplace_back("DATA_SINCRONIZACAO");
    out.emplace_back("HORA_SINCRONIZACAO");
    return out;
}

std::vector<db::Value> recorded_values(const dataset::Dataset& ds, std::size_t row,
                                       const std::vector<module::Binding>& bindings,
                                       const SyncStamp& stamp) {
    auto values = module::bound_values(ds, row, bindings);
    values.emplace_back(std::string());
    values.emplace_back(stamp.date);
    values.emplace_back(stamp.time);
    return values;
}

bool is_duplicate_key(const db::Error& e) {
    return e.code() == kDuplicateKey;
}

bool record_row(db::Connection& conn, const RowRecording& r) {
    for (int attempt = 1;; ++attempt) {
        try {
            db::Transaction unit(conn);
            if (r.already_stored()) return false;
            try {
                r.insert();
            } catch (const db::Error& e) {
                // Only the row's own insert is forgiven a duplicate key; one raised in effects()
                // reaches the outer handler and is thrown.
                if (is_duplicate_key(e)) return false;
                throw;
            }
            r.effects();
            unit.commit();
            return true;
        } catch (const db::Error& e) {
            // The unit has ended by now, so a retry repeats the resend test, insert and effects
            // from the start. The fifth failure is thrown.
            const bool transient = e.code() == kDeadlock || e.code() == kLockWaitTimeout;
            if (!transient || attempt == kAttempts) throw;
        }
    }
}

}  // namespace quorvi::methods::sales
