/*
 * Turns the words of the command line into an Options value, or throws UsageError when one does
 * not fit. parse_command_line goes over the words once with a single index: options first, then
 * the method name, then the call's arguments. parse_number and parse_format turn single values
 * into typed ones. apply_url runs between the options and the method name, because host, port and
 * TLS can be settled only when both --host and --port have been seen.
 */
#include "client/options.h"

#include <charconv>
#include <optional>

#include "client/errors.h"

namespace quorvi::client {
namespace {

// from_chars skips no blanks and takes no leading "+", and for an unsigned Int no "-" either, so "
// 80", "+80" and a port of "-1" are refused. 70000 does not fit std::uint16_t: that sets ec
// instead of wrapping round. The test on p refuses "80x", and both bounds are themselves allowed.
template <class Int>
Int parse_number(std::string_view option, std::string_view text, Int lo, Int hi) {
    Int v{};
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc{} || p != end || v < lo || v > hi) {
        throw UsageError(std::string(option) + " takes a number from " + std::to_string(lo) +
                         " to " + std::to_string(hi) + ", not '" + std::string(text) + "'");
    }
    return v;
}

OutputFormat parse_format(std::string_view text) {
    if (text == "table") return OutputFormat::Table;
    if (text == "csv") return OutputFormat::Csv;
    if (text == "json") return OutputFormat::Json;
    if (text == "raw") return OutputFormat::Raw;
    throw UsageError("--format takes table, csv, json or raw, not '" + std::string(text) + "'");
}

// --host as a URL: "http://" or "https://", the host (an IPv6 address in brackets), an optional
// port and nothing after but a "/". Without a port the scheme's own applies, unless --port
// gave one.
void apply_url(Options& o, std::optional<std::uint16_t> port_option) {
    const bool https = o.host.starts_with("https://");
    if (!https && !o.host.starts_with("http://")) {
        if (o.host.find("://") != std::string::npos) {
            throw UsageError("--host takes http:// or https://, not '" + o.host + "'");
        }
        // A bare name or address stays as it is, with tls false and o.port holding --port or the
        // default.
        return;
    }
    // A copy, because rest, host and port are views into this text and port is still read after
    // o.host has been overwritten.
    const std::string url = o.host;
    std::string_view rest = std::string_view(url).substr(https ? 8 : 7);
    if (rest.ends_with("/")) rest.remove_suffix(1);
    const auto bad = [&](const std::string& why) {
        return UsageError("--host " + url + ": " + why);
    };
    if (rest.find_first_of("/?#@") != std::string_view::npos) {
        throw bad("a server is named by its host and port alone");
    }
    std::string_view host = rest, port;
    if (rest.starts_with("[")) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) throw bad("no ']' after the IPv6 address");
        // For "[::1]:8080" close is 4: host becomes "::1", after is ":8080" and port is "8080".
        // The brackets do not reach o.host.
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty() && !after.starts_with(":")) throw bad("':' or nothing after ']'");
        if (!after.empty()) port = after.substr(1);
    } else if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
        // Without brackets it is open where the address ends and the port begins, as in
        // "::1:8080".
        if (rest.find(':', colon + 1) != std::string_view::npos) {
            throw bad("an IPv6 address goes in brackets, as in https://[::1]:8080");
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty()) throw bad("no host");
    o.host = std::string(host);
    o.tls = https;
    if (port.empty()) {
        o.port = port_option.value_or(https ? 443 : 80);
        return;
    }
    o.port = parse_number<std::uint16_t>("the port of --host", port, 1, 65535);
    if (port_option && *port_option != o.port) {
        throw bad("its port differs from --port " + std::to_string(*port_option));
    }
}

}  // namespace

Options parse_command_line(std::span<const std::string_view> args) {
    Options o;
    std::size_t i = 0;
    // "--name VALUE" or "--name=VALUE".
    std::string_view name, inline_value;
    bool has_inline = false;
    // Set only by --port, so that apply_url can tell a given 8080 from the default 8080 in o.port.
    std::optional<std::uint16_t> port_option;
    // Gives the value of the option in name and, unless it was written with "=", moves i on to it,
    // so a branch may call this only once. The next word is taken whatever it looks like: "--user
    // --verbose" names a user "--verbose".
    auto value = [&]() -> std::string_view {
        if (has_inline) return inline_value;
        if (i + 1 >= args.size()) throw UsageError(std::string(name) + " needs a value");
        return args[++i];
    };
    for (; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // The first word that is not an option ends the loop with i still on it, as the method
        // name. A lone "-" counts as such a word.
        if (!a.starts_with("-") || a == "-") break;
        name = a;
        // Cleared for each word, or the value of an earlier "--name=VALUE" would be handed to this
        // option.
        has_inline = false;
        // Only the first "=" splits: "--ca-file=a=b.pem" gives "a=b.pem". Short options are not
        // split, so "-v=1" stays whole and is unknown.
        if (const auto eq = a.find('='); a.starts_with("--") && eq != std::string_view::npos) {
            name = a.substr(0, eq);
            inline_value = a.substr(eq + 1);
            has_inline = true;
        }
        if (name == "--host") {
            o.host = value();
            if (o.host.empty()) throw UsageError("--host needs a host name or address");
        } else if (name == "--port") {
            o.port = parse_number<std::uint16_t>(name, value(), 1, 65535);
            port_option = o.port;
        } else if (name == "--ca-file") {
            const std::string_view v = value();
            if (v.empty()) throw UsageError("--ca-file needs a file name");
            o.ca_file = std::filesystem::path(v);
        } else if (name == "--user") {
            o.user = value();
            if (o.user.empty()) throw UsageError("--user needs a user name");
            // Basic authentication joins name and password with a colon.
            if (o.user.find(':') != std::string::npos) {
                throw UsageError("--user: a user name cannot hold ':'");
            }
        } else if (name == "--password-file") {
            const std::string_view v = value();
            if (v.empty()) throw UsageError("--password-file needs a file name");
            o.password_file = std::filesystem::path(v);
        } else if (name == "--session-file") {
            const std::string_view v = value();
            if (v.empty()) throw UsageError("--session-file needs a file name");
            o.session_file = std::filesystem::path(v);
        } else if (name == "--no-session") {
            o.no_session = true;
        } else if (name == "--format") {
            o.format = parse_format(value());
        } else if (name == "--layout") {
            const std::string_view v = value();
            const auto l = dataset::layout_from_name(v);
            if (!l) {
                throw UsageError("--layout takes berlin, modern or plain, not '" + std::string(v) +
                                 "'");
            }
            o.layout = *l;
        } else if (name == "--deltas") {
            o.deltas = true;
        } else if (name == "--separator") {
            const std::string_view v = value();
            // The size is in bytes, so a tab written as "\t" and a non-ASCII character in UTF-8
            // are refused. A quote or a line end would clash with CSV's own quoting and row ends.
            if (v.size() != 1 || v[0] == '"' || v[0] == '\r' || v[0] == '\n') {
                throw UsageError("--separator takes one character other than a quote");
            }
            o.separator = v[0];
        } else if (name == "--timeout") {
            o.timeout = std::chrono::seconds(parse_number<int>(name, value(), 1, 86400));
        } else if (name == "--verbose" || name == "-v") {
            o.verbose = true;
        } else if (name == "--help" || name == "-h") {
            o.help = true;
            // Help needs no method name and skips the checks after the loop; options before it
            // have already been checked.
            return o;
        } else if (name == "--") {
            // The break skips the loop's own ++i, so "--" is passed here. The next word is the
            // method even if it starts with "-".
            ++i;
            break;
        } else {
            throw UsageError("unknown option " + std::string(name));
        }
        // These flags do not call value(), so without this test an inline value would be dropped
        // in silence. -v is not listed because only "--" names are split.
        if (has_inline && (name == "--no-session" || name == "--deltas" || name == "--verbose")) {
            throw UsageError(std::string(name) + " takes no value");
        }
    }
    // After the loop, so that the order of --host and --port does not matter, and before the
    // --ca-file check, which reads the tls set here.
    apply_url(o, port_option);
    if (o.ca_file && !o.tls) throw UsageError("--ca-file is for a server named https://...");
    if (o.password_file && o.user.empty()) throw UsageError("--password-file needs --user");
    if (i >= args.size()) throw UsageError("no method named");
    o.method = args[i++];
    if (o.method.empty()) throw UsageError("the method name is empty");

    // After the method only these markers are options: anything else, "-1" included, is an
    // argument as it stands.
    for (; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // Moves i on, so the word taken is not read again as a marker: "--text @x" sends the text
        // "@x".
        auto next = [&]() -> std::string_view {
            if (i + 1 >= args.size()) throw UsageError(std::string(a) + " needs a value");
            return args[++i];
        };
        if (a == "--json") {
            o.args.push_back({CallArg::Kind::Json, std::string(next())});
        } else if (a == "--text") {
            o.args.push_back({CallArg::Kind::Text, std::string(next())});
        } else if (a.starts_with("@")) {
            if (a.size() == 1) throw UsageError("'@' needs a file name after it");
            o.args.push_back({CallArg::Kind::DatasetFile, std::string(a.substr(1))});
        } else {
            o.args.push_back({CallArg::Kind::Text, std::string(a)});
        }
    }
    return o;
}

// The defaults named here are written a second time as initial values in Options, so change both.
// The raw string ends at the first ")" directly followed by a quote, so the text may not hold that
// pair.
std::string_view usage_text() {
    return R"(usage: quorvi-call [OPTIONS] METHOD [ARG ...]

Calls METHOD of a running server and prints its result.

Arguments:
  TEXT              a plain argument, sent in the URL ("null" is a null argument)
  @FILE.csv         a dataset list of one dataset read from a CSV file
  @FILE.json        a dataset list read from a JSON file
  --json VALUE      a JSON value sent as it stands in the request body
  --text VALUE      a plain argument that would otherwise read as one of the above
Plain arguments before the first dataset list or JSON value go in the URL; that one and
every later argument go in the request body, and the call is a POST.

Options (before METHOD):
  --host H          server host (default 127.0.0.1), or its URL: http://H[:P] or
                    https://H[:P] (TLS; without a port 443, or --port)
  --port P          server port (default 8080)
  --ca-file F       with https://: the authority (PEM) that signed the server's
                    certificate; default the system's store
  --user NAME       Basic authentication as NAME; the password comes from
                    --password-file, else QUORVI_CALL_PASSWORD, else the terminal
                    (or the first line of standard input)
  --password-file F the password is the first line of F
  --session-file F  where the session is kept between calls (default ~/.quorvi-call-session)
  --no-session      neither send nor keep a session
  --format F        table, csv, json, or raw (the answer as received); default table
  --layout L        dataset list layout sent: berlin (default), modern or plain
  --deltas          send dataset files as change sets of inserted rows (TFDJSONDeltas)
  --separator C     CSV field separator, for files read and output printed (default ,)
  --timeout S       seconds to wait for the answer (default 300)
  -v, --verbose     show the request and the answer's status on stderr
  -h, --help        this text

Dataset files:
  CSV: a header row of column names, then one row per record. A name may declare its
  type, as in PRECO:Currency, NOME:WideString(60) or VALOR:FmtBCD(18,4); otherwise the
  type is inferred from the values (Int32, Int64, Double, Boolean, Date, DateTime, or
  WideString). An empty unquoted field is null; "" is an empty text. Lines starting
  with # before the header are skipped; "# NAME" names the dataset (default: the file
  name without extension).
  JSON: an array whose first element is the header row and whose others are rows; an
  array of objects, one per row; or what --format json prints: datasets with "name",
  "columns" and "rows".

Users of Basic authentication (UsersFile in Srv.ini):
  quorvi-call passwd FILE USER   adds USER to FILE or changes the user's password

Exit status: 0 success, 1 the server answered with an error (401 and 403 included), 2 bad
usage, an unreadable file, a certificate that does not verify, or no answer from the server.
)";
}

}  // namespace quorvi::client
