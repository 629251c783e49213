#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "transport/answer.h"
#include "transport/registry.h"
#include "transport/rest_target.h"
#include "transport/session_table.h"

namespace quorvi::transport {

struct DispatchSettings {
    DatasetLayout default_layout = DatasetLayout::Berlin;
};

// A call whose session and method are known, ready to run in its session's turn.
struct PreparedCall {
    std::shared_ptr<Session> session;
    const MethodSpec* method = nullptr;
    std::vector<std::string> path_args;
    std::string body;
    bool form_body = false;  // application/x-www-form-urlencoded
    bool put = false;
};

// Turns requests into method calls and their results into answers.
class Dispatcher {
  public:
    Dispatcher(const Registry& registry, SessionTable& sessions, DispatchSettings settings)
        : registry_(registry), sessions_(sessions), settings_(settings) {}

    // First step, cheap: the page, a refusal, or a call to run. pragma is the request's Pragma
    // header value.
    std::variant<Answer, PreparedCall> prepare(std::string_view verb, std::string_view target,
                                               std::string_view pragma, std::string body,
                                               bool form_body);

    // Second step, in the session's turn: converts the arguments, runs the method and encodes
    // its result. Never throws.
    Answer run(PreparedCall& call);

    static const std::string& page_html();

  private:
    Answer error_answer(const Session* session, std::string_view message, unsigned status = 500);
    std::string pragma_for(const Session& s);

    const Registry& registry_;
    SessionTable& sessions_;
    DispatchSettings settings_;
};

}  // namespace quorvi::transport
