#include "transport/dispatcher.h"

#include "ops/logger.h"
#include "text/json_string.h"
#include "transport/json_body.h"
#include "transport/scalar_codec.h"

namespace quorvi::transport {
namespace {

const std::string kExpiredBody =
    "{\"SessionExpired\":\"The specified session has expired due to inactivity or was an "
    "invalid Session ID\"}";

bool blank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// An HTML form posted as the body: "name=value" gives value.
std::string form_value(const std::string& body) {
    // Only a single pair is unwrapped: "x=%5B1%5D" gives "[1]", while a body without '=' or with
    // several pairs joined by '&' is returned as it came.
    const auto eq = body.find('=');
    if (eq == std::string::npos || body.find('&') != std::string::npos) return body;
    return url_decode(std::string_view(body).substr(eq + 1));
}

}  // namespace

const std::string& Dispatcher::page_html() {
    static const std::string page =
        "<html><head><title>DataSnap Server</title></head><body>DataSnap Server</body></html>";
    return page;
}

std::string Dispatcher::pragma_for(const Session& s) {
    // The remaining time is read at this moment, so a caller that touches the session does so
    // before building the header.
    return "dssession=" + s.id() + ",dssessionexpires=" + std::to_string(sessions_.remaining_ms(s));
}

Answer Dispatcher::error_answer(const Session* session, std::string_view message, unsigned status) {
    Answer a;
    a.status = status;
    a.body = "{\"error\":";
    text::append_json_string(a.body, message);
    a.body += '}';
    if (session != nullptr) a.pragma = pragma_for(*session);
    return a;
}

std::variant<Answer, PreparedCall> Dispatcher::prepare(std::string_view verb,
                                                       std::string_view target,
                                                       std::string_view pragma, std::string body,
                                                       bool form_body) {
    RestTarget t = parse_rest_target(verb, target);
    switch (t.kind) {
        case RestTarget::Kind::Page: {
            Answer a;
            a.content_type = "text/html";
            a.body = page_html();
            return a;
        }
        case RestTarget::Kind::BadVerb:
            return error_answer(nullptr, t.message, 501);
        case RestTarget::Kind::BadPath:
            return error_answer(nullptr, t.message, 404);
        case RestTarget::Kind::Call:
            break;
    }
    std::optional<std::string> id = t.session;
    if (!id) id = session_from_pragma(pragma);
    std::shared_ptr<Session> session;
    if (id) {
        // An id that is not found is refused rather than replaced by a new session, so the client
        // learns that its old state is gone.
        session = sessions_.find(*id);
        if (!session) {
            Answer a;
            a.status = 403;
            a.reason = "Session has expired";
            a.body = kExpiredBody;
            return a;
        }
    } else {
        // Created before the method is looked up, so even a "not found" answer hands the client
        // its new session.
        session = sessions_.create();
    }
    const MethodSpec* method = t.class_name == "TSM" ? registry_.find(t.method) : nullptr;
    if (method == nullptr) {
        return error_answer(session.get(), t.class_name == "TSM"
                                               ? "Method TSM." + t.method + " not found"
                                               : "Class " + t.class_name + " not found");
    }
    // run indexes the parameters by path argument without a check of its own, so this refusal
    // keeps that loop in range.
    if (t.path_args.size() > method->params.size()) {
        return error_answer(session.get(), "Too many arguments for TSM." + method->name + ": " +
                                               std::to_string(method->params.size()) +
                                               " expected, " + std::to_string(t.path_args.size()) +
                                               " given");
    }
    PreparedCall call;
    call.session = std::move(session);
    call.method = method;
    call.path_args = std::move(t.path_args);
    call.body = std::move(body);
    call.form_body = form_body;
    call.put = verb == "PUT";
    return call;
}

Answer Dispatcher::run(PreparedCall& call) {
    Session& session = *call.session;
    const MethodSpec& m = *call.method;
    try {
        std::vector<Argument> values;
        values.reserve(m.params.size());
        // Position of the next parameter to fill; it carries on from the path arguments into those
        // of the body.
        std::size_t i = 0;
        for (; i < call.path_args.size(); ++i) {
            values.push_back(argument_from_path(call.path_args[i], m.params[i].type));
        }
        // A form body that already starts like a JSON object or array is taken as JSON, since an
        // '=' inside it would otherwise cut it apart.
        if (call.form_body && !call.body.empty() && call.body.front() != '{' &&
            call.body.front() != '[') {
            call.body = form_value(call.body);
        }
        if (!blank(call.body)) {
            std::optional<nlohmann::ordered_json> body = read_json_body(call.body);
            if (!body) return error_answer(&session, "Message content is not a valid JSON value.");
            // The text is no longer needed once parsed; letting go of it here keeps a large body
            // from staying in memory beside its parsed form while the method runs.
            call.body.clear();
            call.body.shrink_to_fit();
            // Values beyond the last parameter are dropped without an error. With three parameters
            // and one path argument, a _parameters array of three fills the second and third and
            // loses its last.
            auto take = [&](nlohmann::ordered_json&& v) {
                if (i < m.params.size()) {
                    values.push_back(argument_from_json(std::move(v), m.params[i].type));
                    ++i;
                }
            };
            // Only an object whose sole key is _parameters, holding an array, is spread over the
            // parameters. Any other JSON value, a bare array included, is one argument.
            if (body->is_object() && body->size() == 1 && body->contains("_parameters") &&
                (*body)["_parameters"].is_array()) {
                for (auto& v : (*body)["_parameters"]) take(std::move(v));
            } else {
                take(std::move(*body));
            }
        }
        values.resize(m.params.size());  // what neither path nor body gave is null

        // Arguments keeps a pointer to the method's parameter list, so the registered method must
        // outlive the invocation.
        Invocation inv{Arguments(&m.params, std::move(values)), session};
        Result result = m.handler(inv);

        EncodeContext ctx;
        // Read after the handler has returned, so a layout set on the session during the call
        // applies to this answer.
        ctx.layout = session.layout().value_or(settings_.default_layout);
        Answer a;
        a.status = call.put ? 201 : 200;
        a.body = "{\"result\":[";
        // If encoding throws, the half-written answer is discarded and the handler below builds an
        // error answer instead.
        append_result_json(a.body, result, ctx);
        a.body += "]}";
        sessions_.touch(session);
        a.pragma = pragma_for(session);
        return a;
    } catch (const std::exception& e) {
        // Argument conversion, the method and the encoding all end here when they throw, and the
        // exception's text is what the client reads.
        sessions_.touch(session);
        return error_answer(&session, e.what());
    } catch (...) {
        // There is no message to pass on, so the log names the method and the client gets a fixed
        // text.
        ops::log(ops::LogLevel::Error,
                 "internal error: a call of " + m.name + " raised an unknown exception");
        sessions_.touch(session);
        return error_answer(&session, "Internal server error");
    }
}

}  // namespace quorvi::transport
