/*
 * Turns the command line into one Options value and holds the usage text. parse_options walks the
 * words once from left to right, and an option with a value also takes the word after it; numbers
 * go through a range check and the list of methods is cut at its commas. An option that is not
 * given leaves its field as the settings structs start it. Wrong input ends in
 * std::invalid_argument with a message for the user, and the required options are checked after
 * the walk, so their order is free.
 */
#include "compare/options.h"

#include <charconv>
#include <stdexcept>

namespace quorvi::compare {

// The defaults in brackets are text alone and nothing here applies them. Whoever changes a default
// in the settings structs has to change it here too.
const char* const kUsage =
    "usage: quorvi-compare --primary http://HOST:PORT --candidate http://HOST:PORT --port N\n"
    "                      [options]\n"
    "Clients connect to --port; every request goes to the primary and the client gets its\n"
    "answer. Reads also go to the candidate, and the two answers are compared.\n"
    "  --listen-address A         where clients connect (0.0.0.0)\n"
    "  --admin-port N             the report's listener: /, /report.json, /report.html,\n"
    "                             /metrics, POST /report writes the two files (none)\n"
    "  --admin-address A          its address (127.0.0.1)\n"
    "  --report-dir DIR           where the report files go (the working folder)\n"
    "  --mirror-writes            send writes to the candidate too and compare their answers\n"
    "                             (only for two databases loaded from the same dump)\n"
    "  --candidate-writable       the candidate's database takes writes: compare the reads\n"
    "                             that go through work tables too\n"
    "  --unordered M1,M2          methods whose rows come in no order\n"
    "  --noise-first N            the first N calls of each read asked of the primary twice (3)\n"
    "  --noise-every N            then one call in N (20; 0: no more)\n"
    "  --noise-delay-ms N         how long after the first answer the second is asked (1100)\n"
    "  --queue-limit N            comparisons waiting at most; more are dropped (1000)\n"
    "  --queue-mb N               their requests and answers together, in MiB (64)\n"
    "  --workers N                calls to the candidate at once (8)\n"
    "  --threads N                network threads for the clients (one per usable core)\n"
    "  --max-connections N        client connections at once (5000)\n"
    "  --candidate-timeout-ms N   the candidate's time to answer (10000)\n"
    "  --primary-timeout-ms N     the primary's time to answer (600000)\n"
    "  --log-calls                a log line per compared call: method and outcome, no content\n"
    "  --log-level L              error, warning, notice, info, debug (notice)\n";

namespace {

template <class T>
T number(const std::string& option, const std::string& text, T lowest, T highest) {
    T v{};
    // from_chars skips no spaces and takes no plus sign, and it reports where it stopped, so the
    // whole text must be the number: "8x" stops at the x and is refused, as is an empty text. A
    // value too large for T, such as 70000 for an unsigned short, comes back as an error and does
    // not wrap round.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lowest || v > highest)
        throw std::invalid_argument(option + " takes a number from " + std::to_string(lowest) +
                                    " to " + std::to_string(highest) + ", not \"" + text + "\"");
    return v;
}

std::vector<std::string> split_list(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The comparison lets start equal the size, which happens after a trailing comma: substr then
    // gives an empty item, which is dropped. So "A,,B," yields A and B, and an empty text yields
    // no items. Spaces are kept as part of a name.
    while (start <= s.size()) {
        const auto comma = s.find(',', start);
        std::string item =
            s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) out.push_back(std::move(item));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
    Options o;
    bool primary = false, candidate = false, port = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on, so the loop does not see the value as an option. The next word is taken
        // whatever it looks like: in "--port --help" the port's value is "--help", which number()
        // then refuses.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--primary") {
            // The proxy relays to this address, and the shadow needs it as well to ask the primary
            // a second time.
            o.shadow.primary = o.proxy.primary = parse_http_url(value());
            primary = true;
        } else if (a == "--candidate") {
            o.shadow.candidate = parse_http_url(value());
            candidate = true;
        } else if (a == "--port") {
            // Zero is a valid port here and means one the system picks, so whether the option was
            // given is kept in a flag of its own.
            o.port = number<unsigned short>(a, value(), 0, 65535);
            port = true;
        } else if (a == "--listen-address") {
            o.proxy.listen_address = value();
        } else if (a == "--admin-port") {
            o.admin_port = number<unsigned short>(a, value(), 0, 65535);
            o.admin = true;
        } else if (a == "--admin-address") {
            o.proxy.admin_address = value();
        } else if (a == "--report-dir") {
            o.proxy.report_dir = value();
        } else if (a == "--mirror-writes") {
            o.shadow.mirror_writes = true;
        } else if (a == "--candidate-writable") {
            o.shadow.candidate_writable = true;
        } else if (a == "--unordered") {
            // Given more than once, this option adds to the list, whereas a repeated option with a
            // single value keeps the last one.
            for (auto& m : split_list(value())) o.unordered.push_back(std::move(m));
        } else if (a == "--noise-first") {
            o.shadow.noise_first = number<unsigned>(a, value(), 0, 1000000);
        } else if (a == "--noise-every") {
            o.shadow.noise_every = number<unsigned>(a, value(), 0, 1000000);
        } else if (a == "--noise-delay-ms") {
            o.shadow.noise_delay =
                std::chrono::milliseconds(number<unsigned>(a, value(), 0, 600000));
        } else if (a == "--queue-limit") {
            o.shadow.queue_limit = number<std::size_t>(a, value(), 1, 10000000);
        } else if (a == "--queue-mb") {
            // The shift turns MiB into bytes: 64 becomes 67108864.
            o.shadow.queue_bytes = number<std::size_t>(a, value(), 1, 65536) << 20;
        } else if (a == "--workers") {
            o.shadow.workers = number<unsigned>(a, value(), 1, 256);
        } else if (a == "--threads") {
            o.proxy.threads = number<unsigned>(a, value(), 1, 256);
        } else if (a == "--max-connections") {
            o.proxy.max_connections = number<std::size_t>(a, value(), 1, 1000000);
        } else if (a == "--candidate-timeout-ms") {
            o.shadow.candidate_timeout =
                std::chrono::milliseconds(number<unsigned>(a, value(), 1, 3600000));
        } else if (a == "--primary-timeout-ms") {
            o.proxy.primary_timeout = o.shadow.primary_timeout =
                std::chrono::milliseconds(number<unsigned>(a, value(), 1, 3600000));
        } else if (a == "--log-calls") {
            o.shadow.log_calls = true;
        } else if (a == "--log-level") {
            o.log_level = value();
        } else {
            throw std::invalid_argument("unknown option " + a);
        }
    }
    // Help does not need the required options, but the words after it were still parsed, so an
    // unknown option beside it throws.
    if (o.help) return o;
    if (!primary) throw std::invalid_argument("--primary is missing");
    if (!candidate) throw std::invalid_argument("--candidate is missing");
    if (!port) throw std::invalid_argument("--port is missing");
    return o;
}

}  // namespace quorvi::compare
