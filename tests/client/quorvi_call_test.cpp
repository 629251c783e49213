// quorvi-call as an operator runs it: the built executable against a real server on
// loopback, with methods of the test's own that answer dataset lists and read them back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/ip/tcp.hpp>
#include <fstream>

#include <nlohmann/json.hpp>

#include "call_support.h"
#include "dataset/dataset_list.h"
#include "host/controller.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dataset::Column;
using dataset::DataType;
using test::CallRun;
using transport::ParamType;
using transport::ResultType;

// Runs a Controller inside the test process and calls it with the built client as a child process.
// make_registry supplies the methods: Produtos answers two fixed datasets, and Resumo reads a
// received list and answers a JSON summary, so the tests see what arrived rather than what the
// client meant to send. Calls made through the fixture share one session file, and so one server
// session unless a test opts out. Exit status 0 means an answer, 1 an error answered by the
// server, and 2 bad usage or no answer.
Column column(std::string name, DataType type, std::int32_t size = 0) {
    Column c;
    c.name = std::move(name);
    c.type = type;
    c.size = size;
    // Every column takes nulls, because Produtos writes them in its date, boolean and double
    // columns.
    c.attributes.set(dataset::Attribute::AllowNull);
    return c;
}

// DatasetLayout is an alias of JsonLayout, so Modern and Plain map to themselves. Any other value
// becomes Berlin, which is also the default of EncodeContext.
dataset::JsonLayout layout_of(transport::DatasetLayout l) {
    switch (l) {
        case transport::DatasetLayout::Modern:
            return dataset::JsonLayout::Modern;
        case transport::DatasetLayout::Plain:
            return dataset::JsonLayout::Plain;
        default:
            return dataset::JsonLayout::Berlin;
    }
}

// Two datasets, the second without rows; texts that CSV must quote and a table must align.
class Produtos : public transport::DatasetListResult {
  public:
    // Runs after the handler has returned. The writer follows a strict nesting: begin_dataset,
    // then row and end_row around each row's cells, then end_dataset, and finish once at the end.
    void append_json(std::string& out, const transport::EncodeContext& ctx) override {
        dataset::DatasetListWriter list(out, dataset::ListKind::DataSets, layout_of(ctx.layout));
        auto& w = list.begin_dataset(
            "qryProdutos", {column("ID", DataType::Int32), column("NOME", DataType::WideString, 40),
                            column("PRECO", DataType::Currency), column("CADASTRO", DataType::Date),
                            column("ATIVO", DataType::Boolean), column("PESO", DataType::Double)});
        w.row();
        // Cells carry no names; they fill the columns in the order declared above, six to a row.
        // The comma operator runs the calls from left to right, so the order on the line is the
        // order written.
        w.int32(1), w.text("Caneta azul"), w.decimal("2.5"), w.date({2024, 1, 31});
        w.boolean(true), w.float64(0.25);
        w.end_row();
        w.row();
        // This text holds quotes, a comma and a letter of two bytes, which tries CSV quoting and
        // table alignment together. The date is a null.
        w.int32(20), w.text("Lápis \"HB\", preto"), w.decimal("10"), w.null();
        w.boolean(false), w.float64(1.5);
        w.end_row();
        w.row();
        // An empty text next to nulls in one row shows whether an output format keeps them apart.
        // The price uses all four decimals that Currency holds, being -12345678 ten-thousandths.
        w.int32(-300), w.text(""), w.decimal("-1234.5678"), w.date({2023, 12, 1});
        w.null(), w.null();
        w.end_row();
        list.end_dataset();
        // With no rows to infer from, the column name and type can come only from the declaration.
        list.begin_dataset("Vazio", {column("CODIGO", DataType::Int64)});
        list.end_dataset();
        list.finish();
    }
};

// A received cell as "Kind:value", so a test can tell a null from an empty text and an
// integer from a number.
std::string show(const dataset::Value& v) {
    using dataset::CellKind;
    switch (v.kind()) {
        case CellKind::Null:
            return "Null";
        case CellKind::Bool:
            return std::string("Bool:") + (v.as_bool() ? "true" : "false");
        case CellKind::Int:
            return "Int:" + std::to_string(v.as_int64());
        case CellKind::Double:
            // The JSON writer gives the short form and keeps a decimal point, so 1.5 prints as 1.5
            // and 2 as 2.0, never like an Int.
            return "Double:" + nlohmann::json(v.as_double()).dump();
        case CellKind::Currency:
            return "Currency:" + v.decimal_text();
        case CellKind::Decimal:
            return "Decimal:" + v.decimal_text();
        case CellKind::Date: {
            const auto d = v.date();
            // A date with a four-digit year takes 10 characters and the closing zero, which fits
            // in 16.
            char b[16];
            std::snprintf(b, sizeof b, "%04d-%02u-%02u", d.year, d.month, d.day);
            return std::string("Date:") + b;
        }
        case CellKind::DateTime: {
            const auto d = v.date_time();
            char b[32];
            // Date and time together take 19 characters and the closing zero.
            std::snprintf(b, sizeof b, "%04d-%02u-%02u %02u:%02u:%02u", d.date.year, d.date.month,
                          d.date.day, d.time.hour, d.time.minute, d.time.second);
            return std::string("DateTime:") + b;
        }
        case CellKind::Text:
            return "Text:" + std::string(v.text());
        default:
            return std::string(dataset::cell_kind_name(v.kind()));
    }
}

// What the server made of a received dataset list, as JSON text.
std::string summary(const transport::Arguments& args) {
    nlohmann::ordered_json s;
    s["tipo"] = args.text("Tipo");
    // A null stays a JSON null, so a test can tell an argument that was left out from an empty
    // text.
    if (args.is_null("Extra")) {
        s["extra"] = nullptr;
    } else {
        s["extra"] = args.text("Extra");
    }
    const transport::DatasetListArg* arg = args.datasets("Lista");
    // The exception reaches the client as an error answer, so a missing list fails the calling
    // test through its exit status.
    if (arg == nullptr) throw std::runtime_error("no dataset list");
    const dataset::DatasetList list = dataset::read_dataset_list(*arg->json);
    // The layout is optional in the parsed list; an empty text stands for none recognised.
    s["layout"] = list.layout ? std::string(dataset::layout_name(*list.layout)) : "";
    s["kind"] = list.kind == dataset::ListKind::Deltas ? "deltas" : "datasets";
    // Decoding gives one dataset per item in the same order; the loop relies on that when it takes
    // the name from list.items[k] and the rows from sets[k].
    const std::vector<dataset::Dataset> sets = dataset::decode_datasets(list);
    s["datasets"] = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const dataset::Dataset& ds = sets[k];
        nlohmann::ordered_json d;
        d["name"] = list.items[k].name;
        d["columns"] = nlohmann::ordered_json::array();
        for (const Column& c : ds.columns) {
            std::string t = c.name + ":" + std::string(dataset::data_type_identifier(c.type));
            // Sizes and precisions appear only when set: a text column reads
            // NOME:dtWideString(40), a decimal one VALOR:dtFmtBCD(10,2) and an integer just
            // ID:dtInt32.
            if (c.size > 0) t += "(" + std::to_string(c.size) + ")";
            if (c.precision > 0)
                t += "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
            d["columns"].push_back(t);
        }
        d["rows"] = nlohmann::ordered_json::array();
        d["states"] = nlohmann::ordered_json::array();
        // rows and states grow together, so the state at index r belongs to the row at index r.
        for (std::size_t r = 0; r < ds.row_count(); ++r) {
            nlohmann::ordered_json row = nlohmann::ordered_json::array();
            const auto values = ds.row(r).values();
            for (std::size_t c = 0; c < ds.columns.size(); ++c) {
                row.push_back(show(values[c]));
            }
            d["rows"].push_back(row);
            d["states"].push_back(std::string(dataset::row_state_identifier(ds.row(r).state())));
        }
        s["datasets"].push_back(d);
    }
    return s.dump();
}

// Each entry declares its parameters and result type, and its handler returns the matching
// alternative of transport::Result. Handlers look arguments up by the declared names, so a name
// changed in one place must change in the other.
transport::Registry make_registry() {
    transport::Registry r;
    r.add({.name = "Eco",
           .params = {{"Value", ParamType::String}},
           .result = ResultType::String,
           .handler = [](transport::Invocation& c) -> transport::Result {
               // A null is answered as the text "(null)", which makes it visible in the client's
               // plain output.
               return c.args.is_null("Value") ? "(null)" : c.args.text("Value");
           }});
    r.add({.name = "Soma",
           .params = {{"A", ParamType::Integer}, {"B", ParamType::Integer}},
           .result = ResultType::Integer,
           .handler = [](transport::Invocation& c) -> transport::Result {
               return c.args.integer("A") + c.args.integer("B");
           }});
    // Answering the session id lets a test see whether two calls ran in the same session.
    r.add(
        {.name = "Sessao",
         .params = {},
         .result = ResultType::String,
         .handler = [](transport::Invocation& c) -> transport::Result { return c.session.id(); }});
    r.add({.name = "Produtos",
           .params = {},
           .result = ResultType::DataSets,
           .handler = [](transport::Invocation&) -> transport::Result {
               // Only the object is handed over here; its append_json produces the text later.
               return std::make_unique<Produtos>();
           }});
    r.add(
        {.name = "Resumo",
         .params = {{"Tipo", ParamType::String},
                    {"Lista", ParamType::DataSets},
                    {"Extra", ParamType::String}},
         .result = ResultType::String,
         .handler = [](transport::Invocation& c) -> transport::Result { return summary(c.args); }});
    r.add({.name = "Falha",
           .params = {},
           .result = ResultType::String,
           .handler = [](transport::Invocation&) -> transport::Result {
               // The text holds non-ASCII letters, so the test of error answers also checks that
               // they arrive intact.
               throw std::runtime_error("estoque insuficiente: ação negada");
           }});
    return r;
}

class QuorviCall : public ::testing::Test {
  protected:
    void SetUp() override {
        host::ServerSettings s;
        s.stop_grace = 5s;
        controller_ = std::make_unique<host::Controller>(registry_, s);
        // Port "0" lets the system pick a free port, so the real number can be read only after
        // start.
        controller_->start("0");
        port_ = std::to_string(controller_->port());
        session_file_ = dir_.path() / "session";
    }

    // quorvi-call against the test's server, keeping its session in the test's folder.
    CallRun call(std::vector<std::string> args, test::Environment env = {}) {
        // The fixture's options come first. An option the test repeats comes later and wins, which
        // is how one test below sends its call to another port.
        std::vector<std::string> all{"--port", port_, "--session-file", session_file_.string()};
        all.insert(all.end(), args.begin(), args.end());
        return test::run_quorvi_call(all, dir_.path(), env);
    }

    // The server's summary of the dataset list a call sent.
    nlohmann::json summary_of(const std::vector<std::string>& args) {
        const CallRun r = call(args);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
        // failed call the parse below throws on the empty output, which fails the test as well.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return nlohmann::json::parse(r.out);
    }

    // Declared before the controller built from it, so the controller is destroyed first.
    transport::Registry registry_ = make_registry();
    std::unique_ptr<host::Controller> controller_;
    std::string port_;
    test::ScratchDir dir_;
    fs::path session_file_;
};

TEST_F(QuorviCall, ScalarResultsArePrintedAsTheyAre) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The word null as a plain argument arrives as a null, while an empty argument stays an empty
    // text and prints a bare line break. json and csv quote the value by their own rules, so a
    // comma forces quotes in csv; raw prints the answer's body as it came.
    const Case cases[] = {
        {{"Soma", "2", "40"}, "42\n"},
        {{"Soma", "-5", "3"}, "-2\n"},
        // Text that a URL must escape arrives whole: blanks, "+", "/", "%", non-ASCII.
        {{"Eco", "a b+c/d%20é?#"}, "a b+c/d%20é?#\n"},
        {{"Eco", "--text", "@home"}, "@home\n"},
        {{"Eco", ""}, "\n"},
        {{"Eco", "null"}, "(null)\n"},
        {{"--format", "json", "Eco", "ação \"x\""}, "\"ação \\\"x\\\"\"\n"},
        {{"--format", "csv", "Eco", "a,b"}, "\"a,b\"\n"},
        {{"--format", "raw", "Soma", "1", "1"}, "{\"result\":[2]}\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args.back());
        const CallRun r = call(k.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, k.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(QuorviCall, TheSessionIsKeptAcrossInvocations) {
    const CallRun first = call({"Sessao"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The output is the id and a line break; the last character is cut off. The status check above
    // keeps an empty output from reaching this line.
    const std::string id = first.out.substr(0, first.out.size() - 1);
    ASSERT_FALSE(id.empty());
    const CallRun second = call({"Sessao"});
    EXPECT_EQ(second.out, first.out);
    // One session after two calls shows that the second call presented the id instead of opening a
    // session of its own.
    EXPECT_EQ(controller_->sessions().size(), 1u);

    EXPECT_EQ(test::read_file(session_file_), "127.0.0.1:" + port_ + " " + id + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(session_file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The verbose trace names the request and the status, never the id.
    const CallRun traced = call({"-v", "Sessao"});
    EXPECT_EQ(traced.out, first.out);
    // Only the start is compared, because the rest of the status line is not fixed.
    EXPECT_TRUE(traced.err.starts_with("> GET http://127.0.0.1:" + port_ +
                                       "/datasnap/rest/TSM/Sessao/, kept session\n< 200 OK, "))
        << traced.err;
    EXPECT_EQ(traced.err.find(id), std::string::npos);

    // A one-off call neither uses nor touches the kept session.
    const CallRun lone = call({"--no-session", "Sessao"});
    EXPECT_EQ(lone.status, 0);
    EXPECT_NE(lone.out, first.out);
    // The first id comes back, so the lone call did not overwrite the file.
    EXPECT_EQ(call({"Sessao"}).out, first.out);
}

TEST_F(QuorviCall, TheDefaultSessionFileIsPrivateInTheHomeFolder) {
    const fs::path home = dir_.path() / "home";
    fs::create_directories(home);
    // Called without the fixture's helper, which would name a session file; HOME points into the
    // scratch folder so that the real home folder stays untouched.
    const CallRun r =
        test::run_quorvi_call({"--port", port_, "Sessao"}, dir_.path(), {{"HOME", home.string()}});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path file = home / ".quorvi-call-session";
    // The printed id already ends in a line break, which is also the end of the file's line.
    EXPECT_EQ(test::read_file(file), "127.0.0.1:" + port_ + " " + r.out);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(QuorviCall, AnExpiredSessionIsClearedAndSaid) {
    // Sessions of other servers in the same file stay as they are.
    std::ofstream(session_file_) << "10.0.0.9:8080 5.6.7\n127.0.0.1:" << port_ << " 1.2.3\n";
    // The id 1.2.3 was never issued by this server, so the server treats it as expired. The call
    // fails instead of being repeated in a new session.
    const CallRun r = call({"Soma", "1", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("session expired: The specified session has expired"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("cleared"), std::string::npos) << r.err;
    // Only the line of this server is gone.
    EXPECT_EQ(test::read_file(session_file_), "10.0.0.9:8080 5.6.7\n");

    // With no id left in the file, this call opens a new session, and its line goes after the
    // other server's.
    const CallRun again = call({"Sessao"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(test::read_file(session_file_),
              "10.0.0.9:8080 5.6.7\n127.0.0.1:" + port_ + " " + again.out);
}

TEST_F(QuorviCall, ErrorAnswersExitWithOne) {
    const CallRun r = call({"Falha"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The exception's text follows "error: " unchanged.
    EXPECT_EQ(r.err, "error: estoque insuficiente: ação negada\n");

    const CallRun unknown = call({"NaoExiste", "1"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "error: Method TSM.NaoExiste not found\n");

    // The client sends "x" as it stands and the server converts it to the declared type. The
    // failure is therefore an error answer with status 1, not a usage error with status 2.
    const CallRun bad_arg = call({"Soma", "x", "1"});
    EXPECT_EQ(bad_arg.status, 1);
    EXPECT_EQ(bad_arg.err, "error: 'x' is not a valid Integer value\n");

    // The session survives an error answer.
    EXPECT_EQ(controller_->sessions().size(), 1u);
}

TEST_F(QuorviCall, BadUsageExitsWithTwo) {
    const fs::path ragged = dir_.write("ragged.csv", "A,B\n1,2\n3\n");
    const fs::path badtype = dir_.write("badtype.csv", "A:Integr\n1\n");
    const fs::path notnum = dir_.write("notnum.csv", "A:Int32,B\n1,x\n1.5,y\n");
    const fs::path latin1 = dir_.write("latin1.csv", "A\nA\xE7\xE3o\n");
    const fs::path open_quote = dir_.write("open.csv", "A\n\"abc\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{}, "no method named"},
        {{"--frobnicate", "Soma"}, "unknown option --frobnicate"},
        {{"--format", "xml", "Soma"}, "--format takes table, csv, json or raw"},
        {{"--port"}, "--port needs a value"},
        {{"--layout", "compact", "Soma"}, "--layout takes berlin, modern or plain"},
        {{"Resumo", "I", "--json", "{nope"}, "is not JSON"},
        {{"Resumo", "I", "@" + (dir_.path() / "missing.csv").string()}, "cannot read"},
        {{"Resumo", "I", "@" + ragged.string()},
         "ragged.csv line 3 has 1 fields where the header has 2"},
        {{"Resumo", "I", "@" + badtype.string()}, "unknown column type 'Integr'"},
        {{"Resumo", "I", "@" + notnum.string()}, "notnum.csv line 3, column A:"},
        {{"Resumo", "I", "@" + latin1.string()}, "latin1.csv line 2 is not UTF-8 text"},
        {{"Resumo", "I", "@" + open_quote.string()},
         "open.csv line 2: a quoted field is never closed"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.err);
        const CallRun r = call(k.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(k.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Nothing reached the server.
    EXPECT_EQ(controller_->sessions().size(), 0u);

    // No server on the port: a connection error, also 2.
    std::string closed_port;
    {
        boost::asio::io_context ioc;
        // Binding to port 0 finds a free port; the acceptor closes at the end of the block, so
        // nothing listens there when the client tries it.
        boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::tcp::v4(), 0});
        closed_port = std::to_string(a.local_endpoint().port());
    }
    const CallRun r = call({"--port", closed_port, "Soma", "1", "2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot connect to 127.0.0.1:" + closed_port), std::string::npos) << r.err;

    // A server that takes the connection and never answers: the wait ends, also with 2.
    boost::asio::io_context ioc;
    // The system completes connections to a listening socket even though accept is never called,
    // so the client connects and then waits. The acceptor has to stay in scope until the call has
    // ended.
    boost::asio::ip::tcp::acceptor mute(ioc, {boost::asio::ip::tcp::v4(), 0});
    const std::string mute_port = std::to_string(mute.local_endpoint().port());
    const CallRun silent = call({"--port", mute_port, "--timeout", "1", "Soma", "1", "2"});
    EXPECT_EQ(silent.status, 2);
    EXPECT_NE(silent.err.find("no answer from 127.0.0.1:" + mute_port + " within 1 s"),
              std::string::npos)
        << silent.err;
}

TEST_F(QuorviCall, ACsvFileTravelsAsADatasetListAndTheServerReadsIt) {
    // Inferred and declared types, nulls and empty texts, quoting, codes with leading zeros.
    const fs::path csv =
        dir_.write("itens.csv",
                   "ID,CODIGO,PRECO:Currency,DATA,NOME,QTD,ATIVO,ALTERADO,OBS:AnsiString(30)\r\n"
                   "1,007,2.5,2024-01-31,\"Caneta, azul\",1.5,true,2024-01-31 10:11:12,\r\n"
                   "2,12,10,,\"Lápis \"\"HB\"\"\nduas linhas\",2,FALSE,2024-02-01,\"\"\r\n"
                   "3000000000,,-0.0001,2023-12-01,,-3,,,x\r\n");
    // The list is the second of three parameters and the third is not given, so Extra must arrive
    // as a null.
    const auto s = summary_of({"Resumo", "I", "@" + csv.string()});
    EXPECT_EQ(s["tipo"], "I");
    EXPECT_EQ(s["extra"], nullptr);
    EXPECT_EQ(s["layout"], "berlin");
    EXPECT_EQ(s["kind"], "datasets");
    ASSERT_EQ(s["datasets"].size(), 1u);
    const auto& d = s["datasets"][0];
    // The file has no comment line with a name, so the dataset is called after the file without
    // its extension.
    EXPECT_EQ(d["name"], "itens");
    // 3000000000 does not fit 32 bits, which makes the whole ID column Int64, and the leading
    // zeros of 007 keep CODIGO a text. NOME gets 22 from its longest value: 10 characters for
    // Lápis "HB", one for the line break and 11 for duas linhas. A date among date-times makes
    // ALTERADO a DateTime.
    EXPECT_EQ(d["columns"], nlohmann::json::parse(R"J([
        "ID:dtInt64", "CODIGO:dtWideString(3)", "PRECO:dtCurrency", "DATA:dtDate",
        "NOME:dtWideString(22)", "QTD:dtDouble", "ATIVO:dtBoolean", "ALTERADO:dtDateTime",
        "OBS:dtAnsiString(30)"])J"));
    // The plain date in ALTERADO becomes midnight. In OBS the bare empty field of the first row is
    // a null, and the quoted one of the second is an empty text.
    EXPECT_EQ(d["rows"], nlohmann::json::parse(R"J([
        ["Int:1", "Text:007", "Currency:2.5", "Date:2024-01-31", "Text:Caneta, azul",
         "Double:1.5", "Bool:true", "DateTime:2024-01-31 10:11:12", "Null"],
        ["Int:2", "Text:12", "Currency:10", "Null", "Text:Lápis \"HB\"\nduas linhas",
         "Double:2.0", "Bool:false", "DateTime:2024-02-01 00:00:00", "Text:"],
        ["Int:3000000000", "Null", "Currency:-0.0001", "Date:2023-12-01", "Null",
         "Double:-3.0", "Null", "Null", "Text:x"]])J"));
    EXPECT_EQ(d["states"][0], "rsUnchanged");
}

TEST_F(QuorviCall, BodyArgumentsFollowTheClientRules) {
    const fs::path csv = dir_.write("a.csv", "X\n1\n");
    // A plain argument after the list goes in the body with it.
    auto s = summary_of({"Resumo", "I", "@" + csv.string(), "depois"});
    // The text before the list travels in the path and the one after it in the body, yet both must
    // reach the parameters they were meant for.
    EXPECT_EQ(s["tipo"], "I");
    EXPECT_EQ(s["extra"], "depois");
    // Everything in the body, the text given as a JSON value.
    s = summary_of({"--layout", "plain", "Resumo", "--json", "\"A\"", "@" + csv.string()});
    // As a JSON value the first argument already needs the body, so the path carries no argument
    // at all.
    EXPECT_EQ(s["tipo"], "A");
    EXPECT_EQ(s["layout"], "plain");
    // The other layout, and change sets of inserted rows.
    s = summary_of({"--layout", "modern", "--deltas", "Resumo", "D", "@" + csv.string()});
    EXPECT_EQ(s["layout"], "modern");
    EXPECT_EQ(s["kind"], "deltas");
    // Rows from a file have no earlier state, so --deltas marks them as inserted; without it they
    // arrive as rsUnchanged.
    EXPECT_EQ(s["datasets"][0]["states"][0], "rsInserted");
    EXPECT_EQ(s["datasets"][0]["rows"][0][0], "Int:1");
}

TEST_F(QuorviCall, JsonFilesTravelAsDatasetLists) {
    const fs::path objects = dir_.write(
        "obj.json",
        R"J([{"ID":1,"NOME":"a","VALOR:FmtBCD(10,2)":"1.25"},{"ID":2,"DATA":"2024-03-04"}])J");
    auto s = summary_of({"Resumo", "I", "@" + objects.string()});
    // The columns are the members of all objects in order of first appearance, so DATA, found only
    // in the second object, comes last. A member name may carry a type, as a CSV header does.
    EXPECT_EQ(s["datasets"][0]["columns"], nlohmann::json::parse(R"J(
        ["ID:dtInt32", "NOME:dtWideString(1)", "VALOR:dtFmtBCD(10,2)", "DATA:dtDate"])J"));
    // A member that an object lacks is a null in its row. The declared type turns the text "1.25"
    // into a decimal.
    EXPECT_EQ(s["datasets"][0]["rows"], nlohmann::json::parse(R"J([
        ["Int:1", "Text:a", "Decimal:1.25", "Null"],
        ["Int:2", "Null", "Null", "Date:2024-03-04"]])J"));

    // JSON strings stay texts even when they look like numbers.
    const fs::path rows =
        dir_.write("rows.json", R"J([["COD","N:Int16"],["0123",7],["45",null]])J");
    s = summary_of({"Resumo", "I", "@" + rows.string()});
    // The first array is the header. COD has size 4 from "0123", and "45" stays a text beside it.
    EXPECT_EQ(s["datasets"][0]["columns"],
              nlohmann::json::parse(R"J(["COD:dtWideString(4)", "N:dtInt16"])J"));
    EXPECT_EQ(s["datasets"][0]["rows"],
              nlohmann::json::parse(R"J([["Text:0123", "Int:7"], ["Text:45", "Null"]])J"));
}

TEST_F(QuorviCall, ADatasetResultPrintsAsATable) {
    const CallRun r = call({"Produtos"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each column is as wide as its longest entry among name, type and cells, counted in
    // characters: NOME has 17 from Lápis "HB", preto, although á takes two bytes. Numbers align
    // right and the rest left. A null prints as (null) and an empty text as blanks.
    EXPECT_EQ(r.out,
              "qryProdutos (3 rows)\n"
              "   ID  NOME                    PRECO  CADASTRO    ATIVO      PESO\n"
              "Int32  WideString(40)       Currency  Date        Boolean  Double\n"
              "-----  -----------------  ----------  ----------  -------  ------\n"
              "    1  Caneta azul               2.5  2024-01-31  true       0.25\n"
              "   20  Lápis \"HB\", preto          10  (null)      false       1.5\n"
              " -300                     -1234.5678  2023-12-01  (null)   (null)\n"
              "\n"
              "Vazio (0 rows)\n"
              "CODIGO\n"
              " Int64\n"
              "------\n");
}

TEST_F(QuorviCall, ADatasetResultPrintsAsCsv) {
    const CallRun r = call({"--format", "csv", "Produtos"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The header carries the types, so reading the file back needs no inference. Nulls are bare
    // and the empty text is "", and a blank line separates the two datasets.
    EXPECT_EQ(
        r.out,
        "# qryProdutos\n"
        "ID:Int32,NOME:WideString(40),PRECO:Currency,CADASTRO:Date,ATIVO:Boolean,PESO:Double\n"
        "1,Caneta azul,2.5,2024-01-31,true,0.25\n"
        "20,\"Lápis \"\"HB\"\", preto\",10,,false,1.5\n"
        "-300,\"\",-1234.5678,2023-12-01,,\n"
        "\n"
        "# Vazio\n"
        "CODIGO:Int64\n");

    // The output reads back as a dataset file with the same columns and values.
    const fs::path back = dir_.write("back.csv", r.out.substr(0, r.out.find("\n\n") + 1));
    // The file holds the first dataset only: the output is cut at the blank line, with one line
    // break kept to end the last row.
    const auto s = summary_of({"Resumo", "I", "@" + back.string()});
    // The name comes from the comment line, not from the file name back.csv.
    EXPECT_EQ(s["datasets"][0]["name"], "qryProdutos");
    EXPECT_EQ(s["datasets"][0]["columns"], nlohmann::json::parse(R"J([
        "ID:dtInt32", "NOME:dtWideString(40)", "PRECO:dtCurrency", "CADASTRO:dtDate",
        "ATIVO:dtBoolean", "PESO:dtDouble"])J"));
    EXPECT_EQ(s["datasets"][0]["rows"][1], nlohmann::json::parse(R"J(
        ["Int:20", "Text:Lápis \"HB\", preto", "Currency:10", "Null", "Bool:false", "Double:1.5"])J"));
    // This cell would be a null if the output had left the empty text unquoted.
    EXPECT_EQ(s["datasets"][0]["rows"][2][1], "Text:");
}

TEST_F(QuorviCall, ADatasetResultPrintsAsJson) {
    const CallRun r = call({"--format", "json", "Produtos"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    // Both sides are compared as parsed JSON, so spacing and the order of members do not matter.
    EXPECT_EQ(j, nlohmann::json::parse(R"J([
        {"name":"qryProdutos",
         "columns":[{"name":"ID","type":"Int32"},{"name":"NOME","type":"WideString(40)"},
                    {"name":"PRECO","type":"Currency"},{"name":"CADASTRO","type":"Date"},
                    {"name":"ATIVO","type":"Boolean"},{"name":"PESO","type":"Double"}],
         "rows":[[1,"Caneta azul",2.5,"2024-01-31",true,0.25],
                 [20,"Lápis \"HB\", preto",10,null,false,1.5],
                 [-300,"",-1234.5678,"2023-12-01",null,null]]},
        {"name":"Vazio","columns":[{"name":"CODIGO","type":"Int64"}],"rows":[]}])J"));

    // Both datasets go back to the server as they came.
    const fs::path back = dir_.write("back.json", r.out);
    const auto s = summary_of({"Resumo", "I", "@" + back.string()});
    ASSERT_EQ(s["datasets"].size(), 2u);
    // The price passes through a JSON number and still arrives as exactly -1234.5678, and the
    // empty text stays apart from the nulls.
    EXPECT_EQ(s["datasets"][0]["rows"][2], nlohmann::json::parse(R"J(
        ["Int:-300", "Text:", "Currency:-1234.5678", "Date:2023-12-01", "Null", "Null"])J"));
    EXPECT_EQ(s["datasets"][1]["name"], "Vazio");
    // The column of the dataset without rows keeps its type, because the JSON output states it and
    // the client reads it back.
    EXPECT_EQ(s["datasets"][1]["columns"], nlohmann::json::parse(R"J(["CODIGO:dtInt64"])J"));
}

}  // namespace
}  // namespace quorvi
