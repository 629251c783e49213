#include "call.h"

namespace quorvi::module {

Call::Call(Services& services, transport::Invocation& inv, Lists lists)
    : services_(services), inv_(inv), lists_(std::move(lists)) {}

std::shared_ptr<db::Lease> Call::lease() {
    if (!lease_) lease_ = std::make_shared<db::Lease>(services_.pool.borrow());
    return lease_;
}

db::Connection& Call::db() {
    return lease()->get();
}

const std::vector<dataset::Dataset>& Call::list(std::string_view name) const {
    static const std::vector<dataset::Dataset> none;
    auto it = lists_.find(name);
    return it == lists_.end() ? none : it->second;
}

}  // namespace quorvi::module
