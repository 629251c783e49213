#include "module/call.h"

#include "module/server_clock.h"
#include "module/wire_values.h"
#include "transport/session_table.h"

namespace quorvi::module {

using transport::ParamType;

Call::Call(Services& services, transport::Invocation& inv, Lists lists)
    : services_(services), inv_(inv), lists_(std::move(lists)) {}

std::shared_ptr<db::Lease> Call::lease() {
    if (!lease_) {
        db::Pool& pool =
            read_may_lag_ && services_.read_pool != nullptr ? *services_.read_pool : services_.pool;
        lease_ = std::make_shared<db::Lease>(pool.borrow());
    }
    return lease_;
}

db::Connection& Call::db() {
    return lease()->get();
}

db::Params Call::params() const {
    db::Params p;
    const auto& a = inv_.args;
    if (a.params() == nullptr) return p;
    for (const auto& param : *a.params()) {
        const std::string& n = param.name;
        switch (param.type) {
            case ParamType::String:
                p.set(n, a.text(n));
                break;
            case ParamType::Integer:
                p.set(n, a.integer(n));
                break;
            case ParamType::Int64:
                p.set(n, a.int64(n));
                break;
            case ParamType::Boolean:
                p.set(n, a.boolean(n));
                break;
            case ParamType::Double:
                p.set(n, a.real(n));
                break;
            case ParamType::Currency:
                p.set(n, to_decimal(a.currency(n)));
                break;
            case ParamType::DateTime:
                p.set(n, to_db_date_time(a.date_time(n)));
                break;
            case ParamType::DataSets:
            case ParamType::Deltas:
                break;  // received as lists, not as values
        }
    }
    return p;
}

db::DateTime Call::local_now() const {
    return local_date_time(now_);
}

// Drops anything finer than a second.
db::Time Call::time_of_day() const {
    const db::DateTime now = local_now();
    return {false, now.hour, now.minute, now.second, 0};
}

const std::vector<dataset::Dataset>& Call::list(std::string_view name) const {
    // Static, so the reference returned for an unknown name stays valid. Such a name reads as an
    // empty list, which single_dataset rejects.
    static const std::vector<dataset::Dataset> none;
    auto it = lists_.find(name);
    return it == lists_.end() ? none : it->second;
}

void Call::remember_search(const Query& q) {
    inv_.session.kept() = q;
}

const Query* Call::last_search() const {
    // Null when nothing is kept or it is not a Query. The pointer leads into the session and must
    // not be used after remember_search or forget_search.
    return std::any_cast<Query>(&inv_.session.kept());
}

void Call::forget_search() {
    inv_.session.kept().reset();
}

}  // namespace quorvi::module
