// quorvi-call: calls one method of a running server, the way the suite's clients do, and
// prints what it answers. Operators use it to look into a live server.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "client/answer.h"
#include "client/errors.h"
#include "client/http_exchange.h"
#include "client/input_table.h"
#include "client/list_builder.h"
#include "client/options.h"
#include "client/passwd_command.h"
#include "client/password_input.h"
#include "client/printers.h"
#include "client/request.h"
#include "client/session_store.h"
#include "text/utf8.h"

namespace {

using namespace quorvi::client;

// Exit statuses for scripts. kUsage is wider than its name: main also returns it for unreadable
// input, a failed connection and exceptions it has no special case for.
constexpr int kSuccess = 0;
constexpr int kErrorAnswer = 1;
constexpr int kUsage = 2;

// The arguments in wire form: dataset files read and encoded, JSON values checked.
std::vector<WireArg> wire_args(const Options& o) {
    std::vector<WireArg> out;
    // The order of the command line is kept, as it is the order of the call's arguments.
    for (const CallArg& a : o.args) {
        switch (a.kind) {
            case CallArg::Kind::Text:
                if (!quorvi::text::is_valid_utf8(a.value)) {
                    throw UsageError("an argument is not UTF-8 text: " + a.value);
                }
                out.push_back({WireArg::Kind::Text, a.value});
                break;
            case CallArg::Kind::Json: {
                // Parsed only as a check. The operator's own text is passed on, so a number typed
                // as 1.50 is not rewritten.
                const auto v = nlohmann::json::parse(a.value, nullptr, false);
                if (v.is_discarded()) throw UsageError("--json " + a.value + " is not JSON");
                out.push_back({WireArg::Kind::Json, a.value});
                break;
            }
            case CallArg::Kind::DatasetFile:
                // A file may hold several tables; they all go into one list and so make up a
                // single argument.
                out.push_back({WireArg::Kind::Json,
                               build_dataset_list(read_input_file(a.value, o.separator),
                                                  o.deltas ? quorvi::dataset::ListKind::Deltas
                                                           : quorvi::dataset::ListKind::DataSets,
                                                  o.layout)});
                break;
        }
    }
    return out;
}

// The password of --user: from its file, else the environment, else the operator.
std::string password_of(const Options& o, const std::string& where) {
    if (o.password_file) return read_secret_file(o.password_file->string());
    // A variable that is set but empty counts as unset, and the operator is asked instead.
    if (const char* p = std::getenv("QUORVI_CALL_PASSWORD"); p != nullptr && *p != '\0') {
        return p;
    }
    std::string p = read_secret_line("password for " + o.user + " at " + where + ": ");
    if (p.empty()) throw InputError("no password for " + o.user);
    return p;
}

// Carries one call from options to exit status. Failures before an answer arrives leave as
// exceptions for main to report; once there is an answer, its outcome decides the status.
int run(const Options& o) {
    if (!quorvi::text::is_valid_utf8(o.method))
        throw UsageError("the method name is not UTF-8 text");
    // Built before a password is asked for, so a bad argument or dataset file ends the run without
    // a prompt or a connection.
    const RestRequest request = build_request(o.method, wire_args(o));
    Server server{o.host, o.port, o.tls, o.ca_file, {}};
    const std::string where = server_text(server);
    // Filled in afterwards because the password prompt names the server, and that text is made
    // from the Server itself.
    if (!o.user.empty()) server.authorization = basic_authorization(o.user, password_of(o, where));

    std::optional<SessionStore> store;
    std::string session;
    if (!o.no_session) {
        store.emplace(o.session_file.value_or(default_session_file()),
                      o.host + ":" + std::to_string(o.port));
        session = store->load();
    }

    if (o.verbose) {
        std::cerr << "> " << request.verb << " " << (o.tls ? "" : "http://") << where
                  << request.target;
        if (!o.user.empty()) std::cerr << " as " << o.user;
        if (!request.body.empty()) std::cerr << " (" << request.body.size() << " bytes)";
        // The id itself stays off the screen: it is all it takes to act in the session.
        std::cerr << (session.empty() ? ", new session\n" : ", kept session\n");
    }
    // A steady clock, so a change of the system time cannot distort the figure. The span includes
    // connecting and the TLS handshake.
    const auto started = std::chrono::steady_clock::now();
    const HttpAnswer answer = exchange(server, request, session, o.timeout);
    if (o.verbose) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
        std::cerr << "< " << answer.status << " " << answer.reason << ", " << answer.body.size()
                  << " bytes, " << ms << " ms\n";
    }

    const Outcome outcome = interpret_answer(answer);
    // Done before the result is printed, so a failure to write the output does not lose a new
    // session.
    if (store) {
        try {
            if (outcome.kind == Outcome::Kind::Expired) {
                store->clear();
            } else if (const auto id = session_from_pragma(answer.pragma); id && *id != session) {
                store->save(*id);
            }
        } catch (const std::exception& e) {
            // The call itself went through: say so, and go on.
            std::cerr << "quorvi-call: warning: the session is not kept: " << e.what() << "\n";
        }
    }

    // Raw output shows the body whatever the outcome. The switch still runs, so a failure also
    // gets its message on the error stream and its exit status.
    if (o.format == OutputFormat::Raw) std::cout << answer.body << '\n';
    switch (outcome.kind) {
        case Outcome::Kind::Success:
            if (o.format != OutputFormat::Raw) {
                print_result(outcome.result, o.format, o.separator, std::cout);
            }
            // Output is buffered, so a full disk may show only at the flush. Testing the stream
            // before it could report success for a result that was cut short.
            std::cout.flush();
            if (!std::cout) {
                std::cerr << "quorvi-call: the result could not be written\n";
                return kErrorAnswer;
            }
            return kSuccess;
        case Outcome::Kind::Error:
            std::cerr << "error: " << outcome.message << "\n";
            return kErrorAnswer;
        case Outcome::Kind::Expired:
            std::cerr << "session expired: " << outcome.message << "\n"
                      << "The kept session was cleared; the next call starts a new one.\n";
            return kErrorAnswer;
        case Outcome::Kind::Unauthorized:
            // The same 401 means two things: no credentials were sent, or those sent were not
            // accepted. Whether a user was given tells which advice fits.
            if (o.user.empty()) {
                std::cerr << "quorvi-call: " << where << " asks for a user and password ("
                          << outcome.message << "): call with --user NAME\n";
            } else {
                std::cerr << "quorvi-call: " << where << " refused user '" << o.user << "' ("
                          << outcome.message << "): unknown user or wrong password\n";
            }
            return kErrorAnswer;
        case Outcome::Kind::Forbidden:
            std::cerr << "quorvi-call: " << where << " refused this client (" << outcome.message
                      << "): it takes calls only from the networks of AllowedNetworks in its "
                         "Srv.ini\n";
            return kErrorAnswer;
        case Outcome::Kind::Unexpected:
            std::cerr << "quorvi-call: unexpected answer: " << outcome.message << "\n";
            return kErrorAnswer;
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return kErrorAnswer;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    // Checked before the options are parsed, so that the word is not taken for a method name; the
    // command gets only the arguments after it.
    if (!args.empty() && args.front() == "passwd") {
        return passwd_command(std::vector<std::string_view>(args.begin() + 1, args.end()));
    }
    try {
        const Options o = parse_command_line(args);
        // Help goes to standard output with status 0, and no other option is acted on.
        if (o.help) {
            std::cout << usage_text();
            return kSuccess;
        }
        return run(o);
    } catch (const UsageError& e) {
        std::cerr << "quorvi-call: " << e.what() << "\n"
                  << "Try 'quorvi-call --help' for more information.\n";
        return kUsage;
    } catch (const InputError& e) {
        std::cerr << "quorvi-call: " << e.what() << "\n";
        // Also catches CertificateError, which derives from ConnectionError.
        return kUsage;
    } catch (const ConnectionError& e) {
        std::cerr << "quorvi-call: " << e.what() << "\n";
        return kUsage;
    } catch (const AnswerError& e) {
        std::cerr << "quorvi-call: " << e.what() << "\n";
        return kErrorAnswer;
    } catch (const std::exception& e) {
        // Must stay last: the types above all derive from std::exception and would never reach
        // their own handlers after it.
        std::cerr << "quorvi-call: " << e.what() << "\n";
        return kUsage;
    }
}
