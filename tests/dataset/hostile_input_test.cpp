// Hostile and broken input: every case ends in the decoder's error with a message that says
// what was wrong, never a crash, a hang or an unbounded allocation.

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "dataset/base64.h"
#include "dataset/dataset_list.h"
#include "dataset/stream_reader.h"
#include "dataset/stream_writer.h"
#include "dataset/zlib_codec.h"
#include "stream_builder.h"

namespace quorvi::dataset {
namespace {

using test::StreamBuilder;

// The sign and size of window_bits choose the wrapper: 15 gives a zlib stream, -15 raw deflate
// without header or checksum, 31 (15 + 16) gzip. One deflate call with Z_FINISH is enough because
// the output is sized from deflateBound beforehand.
std::string deflate_with(std::string_view raw, int window_bits) {
    // The zeroed structure leaves the allocator pointers null, which tells zlib to use its own.
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, raw.size()) + 32, '\0');
    // The cast only satisfies zlib's non-const pointer type; deflate reads the input and does not
    // write to it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A small stream with several types and two rows, as our writer makes it.
std::string sample_stream() {
    // Five columns and two rows make ten cells, and the longest text is the four bytes of "memo".
    // The limit tests below set their limits just under these figures, so a change here must be
    // carried over to them.
    std::vector<Column> cols(5);
    const DataType types[] = {DataType::Int32, DataType::AnsiString, DataType::BCD, DataType::Date,
                              DataType::Memo};
    for (std::size_t i = 0; i < cols.size(); ++i) {
        cols[i].name = "c" + std::to_string(i);
        cols[i].type = types[i];
        cols[i].size = types[i] == DataType::AnsiString ? 10 : 0;
        cols[i].attributes.set(Attribute::AllowNull);
    }
    std::string out;
    StreamWriter w(out, StreamEncoding::Raw, cols);
    for (int r = 0; r < 2; ++r) {
        w.row();
        // Each call fills the next column, so the calls must follow the order of the types above.
        w.int32(r), w.text("abc"), w.decimal("1.25"), w.date({2020, 1, 2}), w.text("memo");
        w.end_row();
    }
    w.finish();
    return out;
}

// The message is sought as a substring, so an empty one accepts any FormatError. An exception of
// another type is not caught here and fails the test, which is how a wrong kind of error shows up.
void expect_format_error(const std::function<void()>& f, std::string_view message,
                         const char* what) {
    try {
        f();
        ADD_FAILURE() << what << ": no error";
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos)
            << what << ": " << e.what();
    }
}

// One row of a table of cases: a label for the failure output, the input, and a part of the
// message expected. The input is a std::string because streams hold zero bytes.
struct TextCase {
    const char* what;
    std::string text;
    const char* message;
};

TEST(HostileInput, Base64AndZlibLayers) {
    const std::string raw = sample_stream();
    const std::string zlib = deflate_with(raw, 15);
    std::string bad_check = zlib;
    // The last four bytes of a zlib stream are its Adler-32 checksum. Flipping one bit there
    // leaves the compressed data intact, so only the final check can object.
    bad_check.back() ^= 1;
    // Each case gets past the layers before the one it tests. The truncated one loses nine bytes,
    // the four of the checksum and five of the deflate data; "hello" inflates properly but gives 5
    // bytes, too few for a 12-byte header.
    const std::vector<TextCase> cases = {
        {"empty", "", "the dataset string is empty"},
        {"nothing of the alphabet", "!!!! \r\n", "the dataset string is empty"},
        {"raw deflate without zlib header", base64_encode(deflate_with(raw, -15)),
         "invalid zlib data"},
        {"gzip", base64_encode(deflate_with(raw, 31)), "invalid zlib data"},
        {"truncated", base64_encode(zlib.substr(0, zlib.size() - 9)), "ends early"},
        {"wrong checksum", base64_encode(bad_check), "invalid zlib data"},
        {"trailing bytes", base64_encode(zlib + "xyz"), "bytes follow the end"},
        {"not a stream", base64_encode(deflate_with("hello", 15)), "shorter than its 12-byte"},
    };
    for (const TextCase& c : cases) {
        expect_format_error([&] { decode_dataset(c.text); }, c.message, c.what);
    }
    // Base64 on its own (inside a dataset string, zlib may object first).
    const std::vector<TextCase> base64_cases = {
        {"dangling character", "QUJD\r\nR", "ends in the middle of a byte"},
        {"padding too early", "Q===", "padding '=' at position 1"},
        {"data after padding", "QUI=\r\nQUJD", "data after the padding at position 6"},
    };
    // Positions count from zero and include skipped characters. In "QUI=\r\nQUJD" the padding is
    // at 3 and the line break at 4 and 5, so the data resumes at 6. In "QUJD\r\nR" the lone R
    // carries six bits, less than a byte.
    for (const TextCase& c : base64_cases) {
        std::string out;
        expect_format_error([&] { base64_decode(c.text, out); }, c.message, c.what);
    }
    // Skipped characters and another compression level are fine.
    std::string spaced = base64_encode(deflate_with(raw, 15), LineBreaks::None);
    // Position 10 lies inside a group of four characters (8 to 11), so the decoder has to carry a
    // partial group across the blanks.
    spaced.insert(10, " \t\n");
    EXPECT_EQ(unpack(spaced, {}), raw);
}

TEST(HostileInput, InflationIsCapped) {
    // 8 MiB of zeros deflate to a few kilobytes, since a run of one byte compresses about a
    // thousandfold. A small text can thus ask for a large buffer.
    const std::string zeros(8 << 20, '\0');
    const std::string bomb = base64_encode(deflate_with(zeros, 15));
    EXPECT_LT(bomb.size(), 20'000u);
    Limits limits;
    // 1 << 20 is the 1048576 of the expected message, an eighth of what the text inflates to.
    limits.max_inflated_bytes = 1 << 20;
    expect_format_error([&] { unpack(bomb, limits); }, "inflates to more than 1048576 bytes",
                        "bomb");
    limits.max_inflated_bytes = zeros.size();  // exactly at the limit is allowed
    EXPECT_EQ(unpack(bomb, limits).size(), zeros.size());
}

// Streams that are broken at the level of the storage format.
TEST(HostileInput, StreamCases) {
    const std::string good = sample_stream();
    // Makes a copy of the good stream with a new magic in bytes 0 to 3, version in 4 and 5 and
    // dictionary offset in 8 to 11, both numbers with the low byte first. Bytes 6 and 7 and the
    // body stay as they were, so only the field under test is wrong.
    auto with_header = [&](std::string_view magic, std::uint16_t version, std::uint32_t offset) {
        std::string s = good;
        s.replace(0, 4, magic);
        s[4] = static_cast<char>(version & 0xFF);
        s[5] = static_cast<char>(version >> 8);
        for (std::size_t k = 0; k < 4; ++k)
            s[8 + k] = static_cast<char>((offset >> (8 * k)) & 0xFF);
        return s;
    };
    // Reads the dictionary offset back so that cases can keep it or shift it. Going through
    // uint8_t stops a byte above 0x7F from being sign-extended. Three bytes are plenty for this
    // small stream.
    const std::uint32_t offset = std::uint32_t{static_cast<std::uint8_t>(good[8])} |
                                 std::uint32_t{static_cast<std::uint8_t>(good[9])} << 8 |
                                 std::uint32_t{static_cast<std::uint8_t>(good[10])} << 16;

    // Opens a table with the single column A; the caller adds its rows and closes it with
    // table_end().
    auto table = [](StreamBuilder& b, std::string_view type = "dtInt32") {
        b.table_start({{"A", type}});
    };
    // The stream simply stops with objects still open. The property has to be refused when it is
    // met, before the missing ends matter.
    StreamBuilder unknown_prop;
    unknown_prop.obj("Manager").obj("TableList").obj("Table").obj("ColumnList");
    unknown_prop.obj("Column").s("Name", "A").i("Frobnicate", 1).end().end();
    StreamBuilder unknown_class;
    unknown_class.obj("Manager").obj("Gadget").end().end();
    // The RowID is 0 but the message says row 1, because the reader's messages count rows from
    // one.
    StreamBuilder exception_row;
    table(exception_row);
    exception_row.obj("Row").i("RowID", 0).obj("Exception").end().end();
    exception_row.table_end();
    // dtRowSetRef is a known type that cannot be read here, while dtFancy below is no type at all;
    // the two get different messages.
    StreamBuilder nested;
    table(nested, "dtRowSetRef");
    nested.table_end();
    StreamBuilder unknown_type;
    table(unknown_type, "dtFancy");
    unknown_type.table_end();
    StreamBuilder no_type;
    no_type.obj("Manager").obj("TableList").obj("Table").obj("ColumnList");
    no_type.obj("Column").s("Name", "A").end().end().obj("RowList").end().end().end().end();
    StreamBuilder two_tables;
    two_tables.obj("Manager").obj("TableList").obj("Table").end().obj("Table").end().end().end();
    StreamBuilder no_table;
    no_table.obj("Manager").obj("TableList").end().end();
    // The table has one column, so index 9 points past it: "column 9 of 1".
    StreamBuilder stray_column;
    table(stray_column);
    stray_column.obj("Row").obj("Original").int32(9, 1).end().end().table_end();
    StreamBuilder repeated;
    table(repeated);
    repeated.obj("Row").obj("Original").int32(0, 1).int32(0, 2).end().end().table_end();
    StreamBuilder after_manager;
    table(after_manager);
    after_manager.table_end().raw("\x01");
    // A dtDate value is a day number in which 1 stands for 0001-01-01, so 0 is the first value
    // below the range.
    StreamBuilder bad_date;
    table(bad_date, "dtDate");
    bad_date.obj("Row").obj("Original").int32(0, 0).end().end().table_end();
    StreamBuilder bad_bcd;
    table(bad_bcd, "dtBCD");
    bad_bcd.obj("Row").obj("Original").u16(0).raw("\x03\x02\x00\xAB").end().end().table_end();
    StreamBuilder odd_wide;
    // The length before a wide text counts bytes, two for each UTF-16 unit, so 3 cannot be right
    // even though three bytes follow.
    table(odd_wide, "dtWideString");
    odd_wide.obj("Row").obj("Original").u16(0).u32(3).raw("abc").end().end().table_end();
    StreamBuilder huge_length;
    // The length claims 4294967295 bytes where two follow. It has to be refused as a number,
    // before memory is set aside for it.
    table(huge_length, "dtAnsiString");
    huge_length.obj("Row").obj("Original").u16(0).u32(0xFFFFFFFF).raw("ab").end().end().table_end();
    StreamBuilder bad_name_index;
    bad_name_index.obj("Manager").u16(500).raw("\x01").end();
    StreamBuilder rows_first;
    rows_first.obj("Manager").obj("TableList").obj("Table").obj("RowList").end().end().end().end();
    // The row gives column 1 before column 0. Smaller tables accept such an order, but with 300
    // columns, past the 254 named in the message, it is an error.
    StreamBuilder wide_table;
    wide_table.obj("Manager").obj("TableList").obj("Table").obj("ColumnList");
    for (int c = 0; c < 300; ++c) {
        wide_table.obj("Column").s("Name", "C" + std::to_string(c)).e("DataType", "dtInt32").end();
    }
    wide_table.end().obj("RowList").obj("Row").obj("Original").int32(1, 1).int32(0, 0).end().end();
    wide_table.end().end().end().end();

    // The case with an empty message accepts any FormatError: with the offset moved back seven
    // bytes, the end of the body is taken for dictionary entries, and what fails first is left
    // open. The odd dictionary entry is appended at the end because the dictionary comes last, and
    // its length of 5 is given so that the zero byte is not taken for the end of the literal.
    const std::vector<TextCase> cases = {
        {"shorter than a header", "ADB", "shorter than its 12-byte header"},
        {"bad magic", with_header("XDBS", 11, offset), "does not start with ADBS"},
        {"version 8", with_header("ADBS", 8, offset), "storage version 8 is not supported"},
        {"version 17", with_header("ADBS", 17, offset), "storage version 17 is not supported"},
        {"offset past the end", with_header("ADBS", 11, 0xFFFFFFF0), "outside the stream"},
        {"offset inside the header", with_header("ADBS", 11, 4), "outside the stream"},
        {"offset inside the body", with_header("ADBS", 11, offset - 7), ""},
        {"odd dictionary entry", good + std::string("\x03\x00xyz", 5), "odd byte length"},
        {"unknown property", unknown_prop.bytes(),
         "unknown property \"Frobnicate\" in Column (its value cannot be skipped"},
        {"unknown object", unknown_class.bytes(), "unexpected object \"Gadget\" in Manager"},
        {"saved apply error", exception_row.bytes(),
         "row 1 carries a saved apply error (Exception object)"},
        {"nested dataset column", nested.bytes(), "is of type dtRowSetRef"},
        {"unknown data type", unknown_type.bytes(), "has the unknown type dtFancy"},
        {"column without type", no_type.bytes(), "column \"A\" has no data type"},
        {"two tables", two_tables.bytes(), "more than one table"},
        {"no table", no_table.bytes(), "holds no table"},
        {"value for a missing column", stray_column.bytes(), "a row value for column 9 of 1"},
        {"two values for a column", repeated.bytes(), "two values for column \"A\""},
        {"bytes after the Manager", after_manager.bytes(),
         "1 byte(s) between the Manager object and the dictionary"},
        {"day zero", bad_date.bytes(), "an invalid date in column \"A\""},
        {"BCD nibble above 9", bad_bcd.bytes(), "invalid BCD value"},
        {"odd wide text", odd_wide.bytes(), "odd byte length"},
        {"absurd text length", huge_length.bytes(), "exceeds the limit"},
        {"name index beyond the dictionary", bad_name_index.bytes(), "name index 500 beyond"},
        {"rows before columns", rows_first.bytes(), "rows come before the column list"},
        {"out of order in a wide table", wide_table.bytes(), "more than 254 columns"},
    };
    for (const TextCase& c : cases) {
        expect_format_error([&] { read_stream(c.text); }, c.message, c.what);
    }
}

TEST(HostileInput, LimitsOnRowsColumnsCellsAndValues) {
    const std::string good = sample_stream();
    // Carries a whole Limits object, in which one field is lowered and the others keep their
    // defaults.
    struct LimitCase {
        const char* what;
        Limits limits;
        const char* message;
    };
    auto with = [](auto set) {
        Limits l;
        set(l);
        return l;
    };
    // The sample has 2 rows, 5 columns and 10 cells, so each count limit is one too small. With 3
    // bytes to a value, "abc" still passes and the 4 bytes of "memo" do not.
    const std::vector<LimitCase> cases = {
        {"rows", with([](Limits& l) { l.max_rows = 1; }), "more than 1 rows"},
        {"columns", with([](Limits& l) { l.max_columns = 4; }), "more than 4 columns"},
        {"cells", with([](Limits& l) { l.max_cells = 9; }), "more than 9 cells"},
        {"value size", with([](Limits& l) { l.max_value_bytes = 3; }), "exceeds the limit"},
    };
    for (const LimitCase& c : cases) {
        expect_format_error([&] { read_stream(good, c.limits); }, c.message, c.what);
    }
    // The dictionary can name at most 65536 entries.
    std::string many = good;
    // Two zero bytes are an entry of length zero, an empty name. The stream already has its own
    // names, so 65536 more go over the maximum.
    for (int k = 0; k < 65536; ++k) many.append("\x00\x00", 2);
    expect_format_error([&] { read_stream(many); }, "more than 65536 names", "dictionary");
}

// Every truncation and every single-byte change of a valid stream ends in a FormatError or
// a dataset, nothing else.
TEST(HostileInput, TruncationsAndByteChangesOfAValidStream) {
    const std::string good = sample_stream();
    // Two bytes are enough for the offset of this short stream, and the loop below likewise
    // rewrites only those two.
    const std::uint32_t offset = std::uint32_t{static_cast<std::uint8_t>(good[8])} |
                                 std::uint32_t{static_cast<std::uint8_t>(good[9])} << 8;
    const std::string dictionary = good.substr(offset);
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        EXPECT_THROW(read_stream(good.substr(0, cut)), FormatError) << cut;
        // A cut inside the header or the dictionary leaves no shortened body to test.
        if (cut < 12 || cut >= offset) continue;
        // The body cut short, with the dictionary still behind it.
        std::string s = good.substr(0, cut) + dictionary;
        // The offset has to move to the cut, where the dictionary now starts. The header and names
        // are then in order, and the reader must notice that the body itself ends too soon.
        s[8] = static_cast<char>(cut & 0xFF);
        s[9] = static_cast<char>(cut >> 8);
        EXPECT_THROW(read_stream(s), FormatError) << cut;
    }
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < good.size(); ++i) {
        for (const int v : {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF}) {
            std::string s = good;
            // A byte that already has this value would give the unchanged stream, which is
            // accepted and would make the count below meaningless.
            if (static_cast<unsigned char>(s[i]) == v) continue;
            s[i] = static_cast<char>(v);
            // Only FormatError is caught, so an exception of another type ends the test as a
            // failure.
            try {
                read_stream(s);
                ++accepted;
            } catch (const FormatError&) {
            }
        }
    }
    EXPECT_GT(accepted, 0u);  // changed values still read; the rest were refused cleanly
}

TEST(HostileInput, DatasetListJson) {
    // Members are counted from one in the messages. The cases without a "type" reach the later
    // checks, so a missing type is accepted while one that is no text, or names another class, is
    // refused.
    const std::vector<TextCase> cases = {
        {"not an object", "[1,2]", "a JSON object was expected"},
        {"another class", R"({"type":"System.JSON.TJSONObject","id":1,"fields":{}})",
         "an object of class \"System.JSON.TJSONObject\" is not a dataset list"},
        {"type not a text", R"({"type":5,"fields":{"FDataSets":{}}})", "is not a text"},
        {"no FDataSets", R"({"type":"Data.FireDACJSONReflect.TFDJSONDataSets","fields":{}})",
         "no \"FDataSets\" object"},
        {"FDataSets an array", R"({"fields":{"FDataSets":[]}})", "no \"FDataSets\" object"},
        {"member not a pair", R"({"fields":{"FDataSets":{"fields":{"FMembers":[1]}}}})",
         "member 1 is not a name/value pair"},
        {"name not a string",
         R"({"fields":{"FDataSets":{"fields":{"FMembers":[{"fields":{"FJsonString":3,"FJsonValue":{}}}]}}}})",
         "the name of member 1 is not a text"},
    };
    for (const TextCase& c : cases) {
        // Parsed outside the check: the JSON is well formed in each case and only its shape is
        // wrong.
        const auto json = nlohmann::json::parse(c.text);
        expect_format_error([&] { read_dataset_list(json); }, c.message, c.what);
    }
    Limits one;
    one.max_datasets = 1;
    // Here the datasets stand directly as names and strings, the short form beside the FMembers
    // pairs used above.
    const auto two = nlohmann::json::parse(R"({"fields":{"FDataSets":{"a":"","b":""}}})");
    expect_format_error([&] { read_dataset_list(two, one); }, "more than 1 datasets", "count");
    const auto broken = nlohmann::json::parse(R"({"fields":{"FDataSets":{"Q":"eJwrSS0u"}}})");
    // The error of the inner layer comes out with the position and name of the dataset in front,
    // so a list of several shows which one is broken.
    expect_format_error([&] { decode_datasets(read_dataset_list(broken)); },
                        "dataset 1 (\"Q\"): invalid zlib data", "context");
}

}  // namespace
}  // namespace quorvi::dataset
