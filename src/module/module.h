#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch_engine.h"
#include "call.h"
#include "query_result.h"
#include "registry.h"
#include "services.h"

namespace quorvi::module {

using transport::Param;
using transport::ParamType;
using transport::ResultType;

// Where methods are declared. Every method gets a Call with its dataset lists decoded before
// it runs (a list that does not decode fails the call before anything is done).
class Module {
  public:
    Module(transport::Registry& registry, Services& services)
        : registry_(registry), services_(services) {}

    // A read method of one dataset, named "Q" unless the builder names it.
    using QueryFn = std::function<void(QueryBuilder&, const transport::Arguments&)>;
    void query(std::string name, std::vector<Param> params, QueryFn fn);

    // A read method of several datasets, or of queries that need the connection to build.
    using QueriesFn = std::function<std::vector<Query>(Call&)>;
    void queries(std::string name, std::vector<Param> params, QueriesFn fn);

    // A batch-write member: parameters `Tipo` and the list, preceded by `leading`.
    void batch(std::string name, BatchSpec decl, std::vector<Param> leading = {});

    // A write of its own making answered as the batch members answer: "Registro Atualizado"
    // when `fn` returns, the failure's message as the result text when it throws.
    using RecordingFn = std::function<void(Call&)>;
    void recording(std::string name, std::vector<Param> params, RecordingFn fn);

    // Anything else: a function over the call.
    using MethodFn = std::function<transport::Result(Call&)>;
    void method(std::string name, std::vector<Param> params, ResultType result, MethodFn fn);

    Services& services() { return services_; }
    // For methods that need no database and no dataset lists.
    transport::Registry& registry() { return registry_; }

  private:
    transport::Registry& registry_;
    Services& services_;
};

// The answer of a read method: its queries, run when the answer is encoded.
transport::Result dataset_list(Call& call, std::vector<Query> queries);

}  // namespace quorvi::module
