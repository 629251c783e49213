#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/dataset.h"
#include "module/db/connection.h"
#include "module/db/pool.h"
#include "module/query_result.h"
#include "module/services.h"
#include "transport/registry.h"

namespace quorvi::module {

// One call of a method: its arguments, the dataset lists it received (decoded before it
// runs), the server clock, and a database connection borrowed on first use and kept until
// the answer has been encoded.
class Call {
  public:
    using Lists = std::map<std::string, std::vector<dataset::Dataset>, std::less<>>;

    Call(Services& services, transport::Invocation& inv, Lists lists);

    const transport::Arguments& args() const { return inv_.args; }
    // The arguments as statement parameters, each named after its parameter (:idVenda).
    db::Params params() const;
    db::Connection& db();
    // This call only reads, and a lagging answer is still a complete one: its connection comes
    // from the read connections when they are set. Before the first db() or lease().
    void read_may_lag() { read_may_lag_ = true; }
    // The connection, shared with a result that is encoded after the method returns.
    std::shared_ptr<db::Lease> lease();
    Catalogue& catalogue() { return services_.catalogue; }
    const PasswordCipher& passwords() const { return services_.passwords; }
    bool generic_read_only() const { return services_.generic_read_only; }

    // The datasets received in the list parameter `name` (empty for a null list).
    const std::vector<dataset::Dataset>& list(std::string_view name) const;

    // The last search this session answered on its work query ("Q"), which a caller may ask
    // to run again; none before the first, and none after a write on that query, so that a
    // repeat never writes.
    void remember_search(const Query& q);
    const Query* last_search() const;
    void forget_search();

    // The server's clock, read once per call.
    std::chrono::system_clock::time_point now() const { return now_; }
    // The same as the shop's local date and time, whole seconds, as methods stamp rows.
    db::DateTime local_now() const;
    db::Date today() const { return local_now().date; }
    db::Time time_of_day() const;

  private:
    Services& services_;
    transport::Invocation& inv_;
    Lists lists_;
    std::shared_ptr<db::Lease> lease_;
    bool read_may_lag_ = false;
    const std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

}  // namespace quorvi::module
