/*
 * Turns method declarations into registry entries. Every pattern ends in method, directly or
 * through recording, which registers one handler around a function over a Call. On each invocation
 * the handler decodes the dataset lists, builds the Call and runs that function. Reads of datasets
 * return queries still to be run, while writes answering text turn exceptions into their result.
 * Handlers keep a pointer to the Module, so it must outlive them.
 */
#include "module/module.h"

#include <stdexcept>

#include "dataset/dataset_list.h"
#include "transport/session_table.h"

namespace quorvi::module {
namespace {

// Decodes every dataset-list argument; the session learns the layout its client speaks.
Call::Lists decode_lists(const std::vector<Param>& params, transport::Invocation& inv,
                         const dataset::Limits& limits) {
    Call::Lists lists;
    for (const auto& p : params) {
        // Only the two list types are decoded; a list whose argument is not found gets no entry in
        // the result.
        if (p.type != ParamType::DataSets && p.type != ParamType::Deltas) continue;
        const auto* arg = inv.args.datasets(p.name);
        if (arg == nullptr) continue;
        const dataset::DatasetList list = dataset::read_dataset_list(*arg->json, limits);
        // An empty list leaves the session's layout as it was, even when it carries one.
        if (list.layout && !list.items.empty()) inv.session.set_layout(*list.layout);
        lists.emplace(p.name, dataset::decode_datasets(list, limits));
    }
    return lists;
}

}  // namespace

// The Call ends with the handler but the queries run later, so the result takes the lease and the
// passwords with it.
Result dataset_list(Call& call, std::vector<Query> queries) {
    return std::make_unique<QueryListResult>(call.lease(), std::move(queries), call.passwords());
}

namespace {

// A search answered on the work query is what the session's next repeat runs again.
Result searched(Call& call, std::vector<Query> queries) {
    for (const auto& q : queries) {
        // Has to happen before the move below gives the queries away.
        if (q.name == "Q") call.remember_search(q);
    }
    return dataset_list(call, std::move(queries));
}

}  // namespace

void Module::method(std::string name, MethodKind kind, std::vector<Param> params, ResultType result,
                    MethodFn fn) {
    // Copied before the move below: the registry entry and the handler each need the parameters.
    auto decl = params;
    registry_.add({.name = std::move(name),
                   .params = std::move(params),
                   .result = result,
                   .handler = [this, decl = std::move(decl),
                               fn = std::move(fn)](transport::Invocation& inv) -> Result {
                       // Decoding comes before fn is entered, so what it throws bypasses the catch
                       // blocks of recording and batch and leaves the handler as an exception, not
                       // as result text.
                       Call call(services_, inv, decode_lists(decl, inv, services_.limits));
                       return fn(call);
                   },
                   .kind = kind});
}

void Module::query(std::string name, std::vector<Param> params, QueryFn fn) {
    method(std::move(name), MethodKind::Read, std::move(params), ResultType::DataSets,
           [fn = std::move(fn)](Call& call) {
               QueryBuilder q;
               fn(q, call.args());
               std::vector<Query> queries;
               queries.push_back(q.take());
               return searched(call, std::move(queries));
           });
}

void Module::queries(std::string name, std::vector<Param> params, QueriesFn fn, MethodKind kind) {
    method(std::move(name), kind, std::move(params), ResultType::DataSets,
           [fn = std::move(fn)](Call& call) { return searched(call, fn(call)); });
}

void Module::scalar(std::string name, std::vector<Param> params, ResultType result,
                    std::string sql) {
    // Checked at declaration, so a wrong type fails when the method is registered and not on its
    // first call.
    if (result != ResultType::Boolean && result != ResultType::Integer &&
        result != ResultType::Int64 && result != ResultType::Double)
        throw std::logic_error("the scalar read " + name + " must answer a number or a Boolean");
    method(std::move(name), MethodKind::Read, std::move(params), result,
           [result, sql = std::move(sql)](Call& call) -> Result {
               if (result == ResultType::Boolean) return call.db().exists(sql, call.params());
               const db::Value v = call.db().scalar(sql, call.params());
               if (result == ResultType::Integer) return v.int32_or(0);
               if (result == ResultType::Int64) return v.int64_or(0);
               return v.double_or(0.0);
           });
}

void Module::row_recording(std::string name, RowRecordingSpec decl) {
    check_recording(decl);
    // Reads decl.list, so it must stay ahead of the move of decl into the lambda.
    std::vector<Param> params = {{decl.list, ParamType::DataSets}};
    recording(std::move(name), std::move(params),
              [decl = std::move(decl)](Call& call) { record_rows(call, decl); });
}

void Module::recording(std::string name, std::vector<Param> params, RecordingFn fn) {
    method(std::move(name), MethodKind::Write, std::move(params), ResultType::String,
           [fn = std::move(fn)](Call& call) -> Result {
               try {
                   fn(call);
                   return std::string(kRecordUpdated);
               } catch (const std::exception& e) {
                   return std::string(e.what());
               }
           });
}

void Module::batch(std::string name, BatchSpec decl, std::vector<Param> leading) {
    std::vector<Param> params = std::move(leading);
    params.push_back({"Tipo", ParamType::String});
    params.push_back({decl.list, ParamType::DataSets});
    const ResultType result =
        decl.result == BatchResult::Text ? ResultType::String : ResultType::Boolean;
    method(std::move(name), MethodKind::Write, std::move(params), result,
           [decl = std::move(decl)](Call& call) -> Result {
               const std::string tipo = call.args().text("Tipo");
               // This form has no catch: a failure leaves as an exception, and the answer is false
               // whenever apply_batch returns.
               if (decl.result == BatchResult::Boolean) {
                   apply_batch(call, decl, tipo, call.list(decl.list));
                   return false;
               }
               try {
                   const auto& datasets = call.list(decl.list);
                   apply_batch(call, decl, tipo, datasets);
                   // Reached only once apply_batch has returned, so empty_answer can replace the
                   // success text but not an error's message. Only the first dataset's rows count.
                   if (decl.empty_answer && datasets.front().row_count() == 0)
                       return *decl.empty_answer;
                   return std::string(kRecordUpdated);
               } catch (const std::exception& e) {
                   return std::string(e.what());
               }
           });
}

}  // namespace quorvi::module
