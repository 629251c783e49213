#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "transport/arguments.h"
#include "transport/values.h"

namespace quorvi::transport {

class Session;

struct Param {
    std::string name;
    ParamType type;
};

enum class ResultType { None, String, Integer, Int64, Boolean, Double, Currency, DataSets };

// What a method is given for one call.
struct Invocation {
    Arguments args;
    Session& session;
};

using Handler = std::function<Result(Invocation&)>;

// What a call does to the database, for whoever replays calls on another server (the
// comparing proxy): a read may run anywhere, a read through a work table of its own only where
// the database accepts writes, a write only where its effect is wanted.
enum class MethodKind : std::uint8_t {
    Unstated,  // a declaration that said nothing: treated as a write
    Read,
    ReadWorkTable,
    Write,
};

std::string_view to_string(MethodKind k);

struct MethodSpec {
    std::string name;
    std::vector<Param> params;
    ResultType result = ResultType::None;
    Handler handler;
    // Pure computations that touch no database and nothing the session keeps run on the
    // network thread, outside the session's turn: handing them to a worker, or queueing them
    // behind the session's other calls, would cost more than they do.
    bool runs_inline = false;
    MethodKind kind = MethodKind::Unstated;
};

// The published methods, looked up by exact name.
class Registry {
  public:
    // Throws std::logic_error on a second method of the same name.
    void add(MethodSpec decl);
    const MethodSpec* find(std::string_view name) const;
    std::size_t size() const { return methods_.size(); }
    std::vector<std::string> names() const;

  private:
    std::map<std::string, MethodSpec, std::less<>> methods_;
};

}  // namespace quorvi::transport
