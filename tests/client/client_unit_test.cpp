// The client's pieces that decide what goes on the wire: CSV reading, column types, where
// each argument goes, the command line, and the kept session.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "call_support.h"
#include "client/column_inference.h"
#include "client/csv.h"
#include "client/errors.h"
#include "client/input_table.h"
#include "client/options.h"
#include "client/request.h"
#include "client/session_store.h"

namespace quorvi::client {
namespace {

// Feeds short literal inputs straight to the client's parsing and formatting functions and
// compares the outcome with text written in the case. Several tests walk a table of cases in one
// loop, with SCOPED_TRACE naming the case at fault, and then a list of malformed inputs checked by
// exception type: InputError for data, UsageError for the command line. fields_of flattens parsed
// CSV records into one string, so line numbers, quoting and text are compared together. One
// session test works on disk, in a scratch folder, and its saves and loads build on each other in
// order.
std::string fields_of(const std::vector<CsvRecord>& recs) {
    std::string s;
    for (const auto& r : recs) {
        s += std::to_string(r.line) + ":";
        // A quoted field opens with a quote mark after the bracket and has none at its end, so a
        // quoted empty field shows as ["] and a bare empty one as [].
        for (const auto& f : r.fields) s += (f.quoted ? "[\"" : "[") + f.text + "]";
        s += "\n";
    }
    return s;
}

TEST(Csv, RecordsFieldsAndQuoting) {
    struct Case {
        std::string text;
        std::string records;
    };
    const Case cases[] = {
        {"a,b\n1,2\n", "1:[a][b]\n2:[1][2]\n"},
        {"a,b\r\n1,2", "1:[a][b]\n2:[1][2]\n"},
        {"a,,\n", "1:[a][][]\n"},
        {"\"x,y\",\"say \"\"hi\"\"\"\n", "1:[\"x,y][\"say \"hi\"]\n"},
        // A quoted line break is part of the field; the next record starts on line 3.
        {"\"one\ntwo\",z\nnext\n", "1:[\"one\ntwo][z]\n3:[next]\n"},
        {"\"\",\n", "1:[\"][]\n"},
        {"\n\na\n", "1:[]\n2:[]\n3:[a]\n"},
        {"a\rb,c\n", "1:[a\rb][c]\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(fields_of(parse_csv(k.text, ',')), k.records);
    }
    // With ';' as the separator, the quoted "b;c" must stay one field.
    EXPECT_EQ(fields_of(parse_csv("a;\"b;c\"\n", ';')), "1:[a][\"b;c]\n");

    // In order: a quote that is never closed, text after a closing quote, and a quote inside an
    // unquoted field.
    for (const char* bad : {"a\n\"open\n", "\"x\"y,z\n", "a\"b\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_csv(bad, ','), InputError);
    }
}

// The last two cases differ only in the force flag: an empty text becomes "" with it and nothing
// without it. In a dataset file a bare empty field is read as null and a quoted one as an empty
// text, so the flag keeps the two apart.
TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe) {
    struct Case {
        std::string text;
        bool force;
        std::string out;
    };
    const Case cases[] = {
        {"plain", false, "plain"},
        {"a,b", false, "\"a,b\""},
        {"a\"b", false, "\"a\"\"b\""},
        {"two\nlines", false, "\"two\nlines\""},
        {"", true, "\"\""},
        {"", false, ""},
    };
    for (const auto& k : cases) {
        std::string out;
        append_csv_field(out, k.text, ',', k.force);
        EXPECT_EQ(out, k.out);
    }
}

TEST(Csv, CommentLinesNameTheDatasetAndLinesCountFromTheFileStart) {
    const InputTable t =
        read_csv_table("# qryItens\n# more words\nA,B:Int16\n1,2\n\n3,4\n", ',', "file", "f.csv");
    // The first comment line replaces the name "file" passed in; the second one does not change
    // it.
    EXPECT_EQ(t.name, "qryItens");
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.row_numbers, (std::vector<std::size_t>{4, 6}));
    EXPECT_EQ(t.columns[1].declared->type, dataset::DataType::Int16);
    // EXPECT_THROW checks only the type, so the message is caught and compared here; FAIL covers
    // the case where nothing is thrown.
    try {
        read_csv_table("# x\nA\n\"unclosed\n", ',', "file", "f.csv");
        FAIL();
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(), "f.csv line 3: a quoted field is never closed");
    }
    // A header must exist, and its names must be neither repeated nor empty.
    EXPECT_THROW(read_csv_table("A,A\n1,2\n", ',', "n", "f.csv"), InputError);
    EXPECT_THROW(read_csv_table("A,\n1,2\n", ',', "n", "f.csv"), InputError);
    EXPECT_THROW(read_csv_table("", ',', "n", "f.csv"), InputError);
}

// The type a column gets from its CSV values alone.
TEST(ColumnInference, TypesFromCsvValues) {
    struct Case {
        std::vector<std::string> values;  // "" is a null
        std::string type;
    };
    // One value can widen the whole column: 2147483648 is one past the 32-bit maximum, so "1"
    // becomes Int64 with it. Nulls have no say, and a column of nulls alone is text of size 1. The
    // number after the colon is the size, counted in characters: "ação" gives 4 although it takes
    // 6 bytes in UTF-8.
    const Case cases[] = {
        {{"1", "-2", ""}, "dtInt32:0"},
        {{"1", "2147483648"}, "dtInt64:0"},
        {{"007", "8"}, "dtWideString:3"},              // codes keep their zeros
        {{"1234567890123456789"}, "dtWideString:19"},  // too long for a number
        {{"1.5", "2"}, "dtDouble:0"},
        {{"1,5"}, "dtWideString:3"},
        {{"true", "False"}, "dtBoolean:0"},
        {{"1", "true"}, "dtWideString:4"},
        {{"2024-02-29", ""}, "dtDate:0"},
        {{"2024-02-30"}, "dtWideString:10"},
        {{"2024-02-29", "2024-03-01 08:00:00"}, "dtDateTime:0"},
        {{"10:11:12"}, "dtWideString:8"},  // times of day travel as text in this system
        {{"ação"}, "dtWideString:4"},
        {{""}, "dtWideString:1"},
        {{std::string(40000, 'x')}, "dtWideMemo:0"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.type);
        InputTable t;
        t.columns.push_back({"C", std::nullopt});
        for (const auto& v : k.values) {
            // A default InputCell is the null; Raw marks CSV text whose type is still to be found.
            t.rows.push_back({v.empty() ? InputCell{} : InputCell{InputCell::Kind::Raw, v}});
        }
        const auto cols = column_definitions(t);
        EXPECT_EQ(std::string(dataset::data_type_identifier(cols[0].type)) + ":" +
                      std::to_string(cols[0].size),
                  k.type);
    }
}

// Type names match in any case, with or without the dt prefix, and Integer is another name for
// Int32.
TEST(ColumnType, NamesSizesAndRefusals) {
    EXPECT_EQ(parse_column_type("int32").type, dataset::DataType::Int32);
    EXPECT_EQ(parse_column_type("dtCurrency").type, dataset::DataType::Currency);
    EXPECT_EQ(parse_column_type("Integer").type, dataset::DataType::Int32);
    EXPECT_EQ(*parse_column_type("WideString(60)").size, 60);
    const auto bcd = parse_column_type("FmtBCD(18,4)");
    EXPECT_EQ(*bcd.precision, 18);
    EXPECT_EQ(*bcd.scale, 4);
    // Refused here are a size on a type that takes none, a size that is not a number, a scale
    // above its precision (5 over 4), a precision of 70, types that a column cannot have, an
    // unknown name and a missing parenthesis.
    for (const char* bad : {"Int32(4)", "WideString(x)", "FmtBCD(4,5)", "FmtBCD(70,2)", "RowSetRef",
                            "Object", "Nope", "WideString(5"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_column_type(bad), InputError);
    }
    const auto [name, declared] = parse_column_header("PRECO:Currency");
    EXPECT_EQ(name, "PRECO");
    EXPECT_EQ(declared->type, dataset::DataType::Currency);
    // A header without a colon declares no type, which leaves the column to inference.
    EXPECT_FALSE(parse_column_header("NOME").second);
}

// Once one argument needs the body, the ones after it go there too, even plain texts. A single
// body value is sent bare; several are wrapped in a "_parameters" array in their order.
TEST(Request, ArgumentsGoToThePathUntilTheFirstBodyValue) {
    using K = WireArg::Kind;
    struct Case {
        std::vector<WireArg> args;
        std::string verb, target, body;
    };
    // In the path a blank becomes "+", so a real plus must be %2B, and an empty text still takes
    // its place as "//". With a body the verb is POST and the method name stands between encoded
    // quotes. In the array a plain x"y becomes a JSON string, while null and 7 stay JSON values.
    const Case cases[] = {
        {{}, "GET", "/datasnap/rest/TSM/M/", ""},
        {{{K::Text, "a b+c"}, {K::Text, ""}, {K::Text, "x/y%"}},
         "GET",
         "/datasnap/rest/TSM/M/a+b%2Bc//x%2Fy%25/",
         ""},
        {{{K::Text, "2024-01-02 10:11:12"}, {K::Text, "ção"}},
         "GET",
         "/datasnap/rest/TSM/M/2024-01-02+10:11:12/%C3%A7%C3%A3o/",
         ""},
        {{{K::Text, "I"}, {K::Json, "{\"L\":1}"}},
         "POST",
         "/datasnap/rest/TSM/%22M%22/I/",
         "{\"L\":1}"},
        {{{K::Json, "{}"}, {K::Text, "x\"y"}, {K::Text, "null"}, {K::Json, "7"}},
         "POST",
         "/datasnap/rest/TSM/%22M%22/",
         R"({"_parameters":[{},"x\"y",null,7]})"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.target);
        const RestRequest r = build_request("M", k.args);
        EXPECT_EQ(r.verb, k.verb);
        EXPECT_EQ(r.target, k.target);
        EXPECT_EQ(r.body, k.body);
    }
}

TEST(CommandLine, OptionsComeBeforeTheMethodAndArgumentsStandAsWritten) {
    // Everything after GetX is an argument, so the second "--port" is plain text and the port
    // stays 9000. There "@" names a dataset file, and --json and --text take the next word, which
    // is how "@lit" stays a text.
    const std::vector<std::string_view> args = {
        "--host=srv", "--port", "9000",   "--format", "csv", "--separator", ";",   "GetX",
        "-1",         "--port", "@f.csv", "--json",   "[1]", "--text",      "@lit"};
    const Options o = parse_command_line(args);
    EXPECT_EQ(o.host, "srv");
    EXPECT_EQ(o.port, 9000);
    EXPECT_EQ(o.format, OutputFormat::Csv);
    EXPECT_EQ(o.separator, ';');
    EXPECT_EQ(o.method, "GetX");
    using K = CallArg::Kind;
    const std::vector<std::pair<K, std::string>> expected = {{K::Text, "-1"},
                                                             {K::Text, "--port"},
                                                             {K::DatasetFile, "f.csv"},
                                                             {K::Json, "[1]"},
                                                             {K::Text, "@lit"}};
    // A shorter list must stop the test here, because the loop below indexes o.args by the
    // expected count.
    ASSERT_EQ(o.args.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(o.args[i].kind, expected[i].first);
        EXPECT_EQ(o.args[i].value, expected[i].second);
    }
    for (const std::vector<std::string_view>& bad :
         {std::vector<std::string_view>{"--port", "0", "M"},
          {"--port", "70000", "M"},
          {"--timeout", "-1", "M"},
          {"--separator", "ab", "M"},
          {"--deltas=1", "M"},
          {"M", "--json"},
          {"M", "@"},
          {"--verbose"}}) {
        EXPECT_THROW(parse_command_line(bad), UsageError);
    }
}

TEST(CommandLine, TheServerMayBeAUrlAndTheCredentialsGoWithIt) {
    struct Case {
        std::vector<std::string_view> args;
        std::string host;
        std::uint16_t port;
        bool tls;
    };
    // Without --port the scheme decides: 443 for https, 80 for http and 8080 for a bare host. A
    // port given both ways is accepted when the two agree, in either order of options. An IPv6
    // address in a URL needs brackets, which are not part of the stored host.
    const Case cases[] = {
        {{"--host", "https://loja"}, "loja", 443, true},
        {{"--host", "https://loja:8443/"}, "loja", 8443, true},
        {{"--port", "9443", "--host", "https://loja"}, "loja", 9443, true},
        {{"--host", "https://loja:9443", "--port", "9443"}, "loja", 9443, true},
        {{"--host", "http://10.0.0.5"}, "10.0.0.5", 80, false},
        {{"--host", "https://[::1]:8080"}, "::1", 8080, true},
        {{"--host", "::1"}, "::1", 8080, false},  // a plain host, as before
    };
    for (const Case& c : cases) {
        // The case is const, and the method has to come after the options, so it is appended to a
        // copy.
        std::vector<std::string_view> args = c.args;
        args.push_back("M");
        const Options o = parse_command_line(args);
        SCOPED_TRACE(std::string(c.args[1]));
        EXPECT_EQ(o.host, c.host);
        EXPECT_EQ(o.port, c.port);
        EXPECT_EQ(o.tls, c.tls);
    }
    const std::vector<std::string_view> full = {"--host",          "https://loja", "--ca-file",
                                                "ca.pem",          "--user",       "caixa1",
                                                "--password-file", "senha.txt",    "M"};
    const Options o = parse_command_line(full);
    EXPECT_EQ(o.ca_file, std::filesystem::path("ca.pem"));
    EXPECT_EQ(o.user, "caixa1");
    EXPECT_EQ(o.password_file, std::filesystem::path("senha.txt"));

    // A URL may hold only scheme, host and port. A second, different port is refused rather than
    // one of the two winning. A password file needs a user, and a user name cannot hold a colon
    // because Basic credentials use the first colon to end the name.
    for (const std::vector<std::string_view>& bad :
         {std::vector<std::string_view>{"--host", "https://loja/datasnap", "M"},
          {"--host", "https://user@loja", "M"},
          {"--host", "https://::1", "M"},
          {"--host", "https://[::1", "M"},
          {"--host", "https://", "M"},
          {"--host", "ftp://loja", "M"},
          {"--host", "https://loja:0", "M"},
          {"--host", "https://loja:9443", "--port", "8443", "M"},
          {"--ca-file", "ca.pem", "M"},  // plain HTTP verifies nothing
          {"--password-file", "senha.txt", "M"},
          {"--user", "caixa:1", "M"},
          {"--user", "", "M"}}) {
        EXPECT_THROW(parse_command_line(bad), UsageError) << bad[1];
    }
}

TEST(SessionFile, OneLinePerServerAlwaysPrivate) {
    test::ScratchDir dir;
    const auto file = dir.path() / "s";
    // The file starts with another server's line and is then opened to other users, so the checks
    // below show that saving keeps the line and narrows the mode.
    std::ofstream(file) << "other:1 9.9.9\n";
    ::chmod(file.c_str(), 0644);
    const SessionStore a(file, "h:80"), b(file, "h:81");
    EXPECT_EQ(a.load(), "");
    a.save("1.2.3");
    b.save("4.5.6");
    a.save("7.8.9");
    // The second save for h:80 replaced its line in place.
    EXPECT_EQ(test::read_file(file), "other:1 9.9.9\nh:80 7.8.9\nh:81 4.5.6\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(a.load(), "7.8.9");
    // clear reports whether there was an id to remove, so the second call returns false; the id of
    // h:81 stays.
    EXPECT_TRUE(a.clear());
    EXPECT_FALSE(a.clear());
    EXPECT_EQ(a.load(), "");
    EXPECT_EQ(b.load(), "4.5.6");
    // Ids that could break the header or the file are never kept.
    EXPECT_THROW(a.save("1.2\r\nX: y"), std::runtime_error);
    // A file that does not exist reads as no session, not as an error.
    EXPECT_EQ(SessionStore(dir.path() / "none", "h:80").load(), "");
}

// The id ends at the comma, and the item may follow others. An empty id or one with a blank counts
// as none.
TEST(SessionFile, TheIdComesFromThePragmaItem) {
    EXPECT_EQ(session_from_pragma("dssession=1.2.3,dssessionexpires=1200000"), "1.2.3");
    EXPECT_EQ(session_from_pragma("no-cache, dssession=abc"), "abc");
    EXPECT_EQ(session_from_pragma("no-cache"), std::nullopt);
    EXPECT_EQ(session_from_pragma("dssession="), std::nullopt);
    EXPECT_EQ(session_from_pragma("dssession=a b"), std::nullopt);
}

}  // namespace
}  // namespace quorvi::client
