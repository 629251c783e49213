// The binary stream: the bytes of each value type, round trips of every type and row state
// through the writer and the reader, and the reader's leniency about order and versions.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "dataset/calendar.h"
#include "dataset/dataset_codec.h"
#include "dataset/decimal.h"
#include "dataset/stream_reader.h"
#include "dataset/stream_writer.h"
#include "dataset/text.h"
#include "dataset/zlib_codec.h"
#include "stream_builder.h"
#include "test_util.h"
#include "text/utf8.h"

namespace quorvi::dataset {
namespace {

using test::show;
using test::StreamBuilder;

// Prints bytes as upper-case pairs with a space between them, the notation of the expected values
// below. The cast to unsigned char matters: a negative char would shift to a negative index into
// the digits.
std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (!s.empty()) s.push_back(' ');
        s.push_back(digits[c >> 4]);
        s.push_back(digits[c & 15]);
    }
    return s;
}

// Makes a column that allows nulls, as the tests write null into many of them. The size stays 0
// for types that have no length.
Column col(std::string name, DataType t, int size = 0) {
    Column c;
    c.name = std::move(name);
    c.type = t;
    c.size = size;
    c.attributes.set(Attribute::AllowNull);
    return c;
}

// The callback writes the rows and must close each one it opens, because finish() inside a row is
// an error. A callback that does nothing gives a stream with columns and no rows.
std::string write_raw(const std::vector<Column>& cols,
                      const std::function<void(StreamWriter&)>& rows, WriteOptions o = {}) {
    std::string out;
    StreamWriter w(out, StreamEncoding::Raw, cols, std::move(o));
    rows(w);
    w.finish();
    return out;
}

// The bytes a one-column stream spends on one value: the difference from the same stream
// with the value null.
std::string value_bytes(const Column& c, const std::function<void(StreamWriter&)>& put) {
    const std::string with = write_raw({c}, [&](StreamWriter& w) {
        w.row();
        put(w);
        w.end_row();
    });
    const std::string without = write_raw({c}, [](StreamWriter& w) {
        w.row();
        w.null();
        w.end_row();
    });
    // The search starts after the 12-byte header, whose dictionary offset differs between the two
    // streams. The first difference is then where the column index and the value were inserted.
    std::size_t i = 12;
    while (i < without.size() && with[i] == without[i]) ++i;
    // The size difference is the two bytes of the column index plus the value: 6 for an Int32, of
    // which the last 4 are returned.
    const std::size_t n = with.size() - without.size();
    // What follows the insertion must be equal in both streams. This proves that the value is one
    // unbroken piece and changes nothing else in the body or the dictionary.
    EXPECT_EQ(with.substr(i + n), without.substr(i));
    EXPECT_EQ(hex(with.substr(i, 2)), "00 00");  // the column index
    return with.substr(i + 2, n - 2);
}

// A column type, the call that writes one value into it, and the expected bytes in the notation of
// hex().
struct EncodingCase {
    const char* what;
    DataType type;
    std::function<void(StreamWriter&)> put;
    const char* bytes;
};

TEST(StreamWriterValues, EachTypeHasTheDocumentedBytes) {
    // Numbers have the low byte first. A BCD value is the length of what follows, the digit count,
    // the decimal places with 0x80 added for a negative number, then two digits to a byte: -0.05
    // is 03, 02, 82, 05. An odd digit count is padded with a zero nibble, so 12.5 ends in 12 50.
    // Currency counts ten-thousandths: 20 becomes 200000, or 40 0D 03, and 0.00005 is half a unit
    // and rounds up to 1. Text is preceded by its length in bytes.
    const std::vector<EncodingCase> cases = {
        {"Boolean true", DataType::Boolean, [](auto& w) { w.boolean(true); }, "01 00"},
        {"Boolean false", DataType::Boolean, [](auto& w) { w.boolean(false); }, "00 00"},
        {"Boolean from BIT(1)", DataType::Boolean, [](auto& w) { w.bytes("\x01"); }, "01 00"},
        {"Boolean from TINYINT 5", DataType::Boolean, [](auto& w) { w.int32(5); }, "01 00"},
        {"SByte", DataType::SByte, [](auto& w) { w.int32(-1); }, "FF"},
        {"Byte", DataType::Byte, [](auto& w) { w.int32(200); }, "C8"},
        {"Int16", DataType::Int16, [](auto& w) { w.int32(-2); }, "FE FF"},
        {"UInt16 (YEAR)", DataType::UInt16, [](auto& w) { w.int32(2024); }, "E8 07"},
        {"Int32", DataType::Int32, [](auto& w) { w.int32(-123456); }, "C0 1D FE FF"},
        {"UInt32", DataType::UInt32, [](auto& w) { w.int64(4294967295); }, "FF FF FF FF"},
        {"Int64", DataType::Int64, [](auto& w) { w.int64((1ll << 40) + 5); },
         "05 00 00 00 00 01 00 00"},
        {"Int64 from decimal text", DataType::Int64,
         [](auto& w) { w.decimal("9223372036854775807"); }, "FF FF FF FF FF FF FF 7F"},
        {"UInt64", DataType::UInt64, [](auto& w) { w.uint64(~0ull); }, "FF FF FF FF FF FF FF FF"},
        {"Single", DataType::Single, [](auto& w) { w.float64(1.5); }, "00 00 C0 3F"},
        {"Double", DataType::Double, [](auto& w) { w.float64(9851.0); }, "00 00 00 00 80 3D C3 40"},
        {"Extended", DataType::Extended, [](auto& w) { w.float64(1.0); },
         "00 00 00 00 00 00 00 80 FF 3F"},
        {"Currency", DataType::Currency, [](auto& w) { w.decimal("20"); },
         "40 0D 03 00 00 00 00 00"},
        {"Currency rounds to 4 places", DataType::Currency, [](auto& w) { w.decimal("0.00005"); },
         "01 00 00 00 00 00 00 00"},
        {"BCD 12.5", DataType::BCD, [](auto& w) { w.decimal("12.50"); }, "04 03 01 12 50"},
        {"BCD -0.05", DataType::BCD, [](auto& w) { w.decimal("-0.05"); }, "03 02 82 05"},
        {"BCD 5000", DataType::FmtBCD, [](auto& w) { w.decimal("5000"); }, "04 04 00 50 00"},
        {"BCD zero", DataType::BCD, [](auto& w) { w.decimal("0.00"); }, "06 08 02 00 00 00 00"},
        {"BCD from scaled integer", DataType::BCD, [](auto& w) { w.scaled(-1234, 2); },
         "04 04 82 12 34"},
        {"BCD from integer", DataType::FmtBCD, [](auto& w) { w.int32(7); }, "03 01 00 70"},
        {"Date", DataType::Date,
         [](auto& w) {
             // The date is stored as its day number, 726099, which is 0x0B1453.
             w.date({1988, 12, 28});
         },
         "53 14 0B 00"},
        {"Time", DataType::Time,
         [](auto& w) {
             // The time is stored in milliseconds since midnight: ten hours are 36000000, or
             // 0x02255100.
             w.time({10, 0, 0, 0});
         },
         "00 51 25 02"},
        {"DateTime", DataType::DateTime,
         [](auto& w) {
             // The value is a double that holds milliseconds: day 726099 times 86400000 gives
             // 62734953600000.
             w.date_time({{1988, 12, 28}, {}});
         },
         "00 00 EA 4F 4F 87 CC 42"},
        {"DateTime from a date", DataType::DateTime,
         [](auto& w) {
             // A date alone is taken as midnight of that day, so the bytes equal those of the case
             // before.
             w.date({1988, 12, 28});
         },
         "00 00 EA 4F 4F 87 CC 42"},
        {"DateTimeStamp", DataType::DateTimeStamp,
         [](auto& w) {
             // Year, month, day, hour, minute and second take two bytes each and the milliseconds
             // four: E8 07 is 2024, 1D 00 is day 29 and FA 00 00 00 is 250.
             w.date_time({{2024, 2, 29}, {13, 45, 30, 250}});
         },
         "E8 07 02 00 1D 00 0D 00 2D 00 1E 00 FA 00 00 00"},
        {"AnsiString in Windows-1252", DataType::AnsiString, [](auto& w) { w.text("Ação €"); },
         "06 00 00 00 41 E7 E3 6F 20 80"},
        {"AnsiString outside Windows-1252", DataType::AnsiString, [](auto& w) { w.text("日本"); },
         "02 00 00 00 3F 3F"},
        {"empty text is not null", DataType::AnsiString, [](auto& w) { w.text(""); },
         "00 00 00 00"},
        {"WideString", DataType::WideString, [](auto& w) { w.text("Aç"); },
         "04 00 00 00 41 00 E7 00"},
        {"WideString beyond the BMP", DataType::WideString, [](auto& w) { w.text("\U0001F600"); },
         "04 00 00 00 3D D8 00 DE"},
        {"WideMemo", DataType::WideMemo, [](auto& w) { w.text("x"); }, "02 00 00 00 78 00"},
        {"Memo", DataType::Memo, [](auto& w) { w.text("é"); }, "01 00 00 00 E9"},
        {"Blob", DataType::Blob, [](auto& w) { w.bytes(std::string("\0\xFF", 2)); },
         "02 00 00 00 00 FF"},
        {"ByteString", DataType::ByteString, [](auto& w) { w.bytes("ab"); }, "02 00 00 00 61 62"},
        {"GUID", DataType::GUID, [](auto& w) { w.text("{01234567-89AB-CDEF-0123-456789ABCDEF}"); },
         "67 45 23 01 AB 89 EF CD 01 23 45 67 89 AB CD EF"},
    };
    for (const EncodingCase& c : cases) {
        // Each column gets size 10, also where the type has no length, which does not change the
        // bytes of the value.
        EXPECT_EQ(hex(value_bytes(col("c", c.type, 10), c.put)), c.bytes) << c.what;
    }
}

TEST(StreamWriterValues, ZeroDatesOfMariaDbAreNull) {
    for (DataType t : {DataType::Date, DataType::DateTime, DataType::DateTimeStamp}) {
        // The stream with a real null is the yardstick. Comparing whole streams shows that a zero
        // date leaves no trace at all, not even a column index.
        const std::string null = write_raw({col("d", t)}, [](StreamWriter& w) {
            w.row();
            w.null();
            w.end_row();
        });
        EXPECT_EQ(write_raw({col("d", t)},
                            [](StreamWriter& w) {
                                w.row();
                                w.date({0, 0, 0});
                                w.end_row();
                            }),
                  null);
        // With a zero time as well, date_time() has to give the same null in all three column
        // types.
        EXPECT_EQ(write_raw({col("d", t)},
                            [](StreamWriter& w) {
                                w.row();
                                w.date_time({{0, 0, 0}, {}});
                                w.end_row();
                            }),
                  null);
    }
}

// The columns to open the writer with, the calls that must fail at some point, and a part of the
// message expected.
struct MisuseCase {
    const char* what;
    std::vector<Column> columns;
    std::function<void(StreamWriter&)> steps;
    const char* message;
};

TEST(StreamWriterValues, ValuesAndCallsItCannotWriteAreErrors) {
    // The range is that of the column, not of the call: 40000 fits int32() but not an Int16
    // column. Decimal text may go into an integer column, yet 1.5 has a fraction and is refused.
    // The writer counts rows from zero in its messages, so the first one is "row 0", whereas the
    // reader's messages begin at row 1.
    const std::vector<MisuseCase> cases = {
        {"text into an integer column",
         {col("n", DataType::Int32)},
         [](auto& w) { w.row(), w.text("12"); },
         "column \"n\" (dtInt32) cannot take a text"},
        {"out of range",
         {col("n", DataType::Int16)},
         [](auto& w) { w.row(), w.int32(40000); },
         "value 40000 is out of range for column \"n\" (dtInt16)"},
        {"unsigned negative",
         {col("n", DataType::UInt32)},
         [](auto& w) { w.row(), w.int32(-1); },
         "out of range"},
        {"a fraction into an integer",
         {col("n", DataType::Int64)},
         [](auto& w) { w.row(), w.decimal("1.5"); },
         "out of range"},
        {"not a number",
         {col("n", DataType::BCD)},
         [](auto& w) { w.row(), w.decimal("1,5"); },
         "which is not a number"},
        {"too many BCD digits",
         {col("n", DataType::FmtBCD)},
         [](auto& w) { w.row(), w.decimal(std::string(65, '9')); },
         "out of range"},
        {"invalid date",
         {col("d", DataType::Date)},
         [](auto& w) {
             // 2023 is no leap year, so February 29 does not exist.
             w.row(), w.date({2023, 2, 29});
         },
         "cannot take the date 2023-2-29"},
        {"time with a date column",
         {col("d", DataType::Date)},
         [](auto& w) {
             w.row(), w.time({1, 0, 0, 0});
         },
         "cannot take a time"},
        {"too many cells",
         {col("a", DataType::Int32)},
         [](auto& w) { w.row(), w.int32(1), w.int32(2); },
         "more values than the 1 columns"},
        {"too few cells",
         {col("a", DataType::Int32), col("b", DataType::Int32)},
         [](auto& w) { w.row(), w.int32(1), w.end_row(); },
         "row 0 has 1 values for 2 columns"},
        {"versions out of order",
         {col("a", DataType::Int32)},
         [](auto& w) {
             // The Current version is complete here, so only the step back to Original can be what
             // fails.
             w.begin_row(RowState::Modified);
             w.begin_version(RowVersion::Current);
             w.int32(1);
             w.begin_version(RowVersion::Original);
         },
         "in the order Original, Current, Proposed"},
        {"finish inside a row",
         {col("a", DataType::Int32)},
         [](auto& w) { w.row(), w.finish(); },
         "finish() inside a row"},
        {"a cell outside a row",
         {col("a", DataType::Int32)},
         [](auto& w) { w.int32(1); },
         "outside a row version"},
    };
    for (const MisuseCase& c : cases) {
        // Each case has its own writer and output, as a failed call leaves a row half written.
        std::string out;
        StreamWriter w(out, StreamEncoding::Raw, c.columns);
        try {
            c.steps(w);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const WriteError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
    std::string out;
    // A column type that cannot be written is refused by the constructor, before any row is begun.
    EXPECT_THROW(StreamWriter(out, StreamEncoding::Raw, {col("r", DataType::RowSetRef)}),
                 WriteError);
}

// Every type the writer produces, with nulls, through zlib and Base64 and back.
TEST(StreamRoundTrip, EveryTypeWithNullsThroughThePackedForm) {
    // The values below are given by position, so a new column needs an entry in row0, a call to
    // the writer and perhaps another index in the check of the byte string.
    const std::vector<Column> cols = {
        col("b", DataType::Boolean),        col("i8", DataType::SByte),
        col("u8", DataType::Byte),          col("i16", DataType::Int16),
        col("u16", DataType::UInt16),       col("i32", DataType::Int32),
        col("u32", DataType::UInt32),       col("i64", DataType::Int64),
        col("u64", DataType::UInt64),       col("f32", DataType::Single),
        col("f64", DataType::Double),       col("cur", DataType::Currency),
        col("bcd", DataType::BCD),          col("fmt", DataType::FmtBCD),
        col("dt", DataType::DateTime),      col("t", DataType::Time),
        col("d", DataType::Date),           col("ts", DataType::DateTimeStamp),
        col("a", DataType::AnsiString, 20), col("w", DataType::WideString, 20),
        col("bs", DataType::ByteString, 4), col("blob", DataType::Blob),
        col("memo", DataType::Memo),        col("wmemo", DataType::WideMemo),
        col("ext", DataType::Extended),
    };
    // The texts are in the form in which show() prints a decoded value. Integers and dates lie at
    // the ends of their ranges, where a wrong width or sign would show. Byte values are shown by
    // length only.
    const std::vector<std::string> row0 = {"True",
                                           "-128",
                                           "255",
                                           "-32768",
                                           "65535",
                                           "-2147483648",
                                           "4294967295",
                                           "-9223372036854775808",
                                           "18446744073709551615",
                                           "0.25",
                                           "-0.001953125",
                                           "-922337203685477.5808",
                                           "-99999999999999.9999",
                                           "123456789012345678901234.5678",
                                           "9999-12-31 23:59:59.999",
                                           "23:59:59.999",
                                           "0001-01-01",
                                           "2024-02-29 13:45:30.250",
                                           "Pão de queijo ‰",
                                           "ação 日本 \U0001F600",
                                           "<4 bytes>",
                                           "<3 bytes>",
                                           "Memo \xC3\xA9",
                                           "wide memo ✓",
                                           "3.5"};
    std::string packed;
    {
        // The inner scope ends the writer's life before the packed text is decoded.
        StreamWriter w(packed, StreamEncoding::Base64, cols);
        w.row();
        w.boolean(true);
        w.int32(-128);
        w.int32(255);
        w.int32(-32768);
        w.int32(65535);
        // An Int32 column takes its value from an int64() call here: the call need not match the
        // column's width as long as the value fits.
        w.int64(INT32_MIN);
        w.uint64(4294967295u);
        w.int64(INT64_MIN);
        w.uint64(UINT64_MAX);
        w.float64(0.25);
        w.float64(-0.001953125);
        // currency_units() takes the stored integer itself, in ten-thousandths, so INT64_MIN reads
        // back as -922337203685477.5808.
        w.currency_units(INT64_MIN);
        w.decimal("-99999999999999.9999");
        w.decimal("123456789012345678901234.5678");
        w.date_time({{9999, 12, 31}, {23, 59, 59, 999}});
        w.time({23, 59, 59, 999});
        w.date({1, 1, 1});
        w.date_time({{2024, 2, 29}, {13, 45, 30, 250}});
        w.text("Pão de queijo ‰");
        w.text("ação 日本 \U0001F600");
        // The length is spelled out because the first byte is zero and would end a plain literal.
        w.bytes(std::string("\0\1\2\3", 4));
        w.bytes("xyz");
        w.text("Memo é");
        w.text("wide memo ✓");
        w.float64(3.5);
        w.end_row();
        w.row();  // all null
        // null() fills a cell like any value call, so the row needs one for each column.
        for (std::size_t i = 0; i < cols.size(); ++i) w.null();
        w.end_row();
        w.finish();
        EXPECT_EQ(w.rows_written(), 2u);
    }
    const Dataset ds = decode_dataset(packed);
    // The loop below indexes both rows by these columns, so the test must stop here if they
    // differ.
    ASSERT_EQ(ds.columns, cols);
    ASSERT_EQ(ds.row_count(), 2u);
    EXPECT_EQ(ds.versions_out_of_order, 0u);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        EXPECT_EQ(show(ds.row(0).original()[i]), row0[i]) << cols[i].name;
        EXPECT_TRUE(ds.row(1).original()[i].is_null()) << cols[i].name;
    }
    // Column 20 is the byte string. show() gave only its length, so its content is compared here.
    EXPECT_EQ(ds.row(0).original()[20].bytes(), std::string("\0\1\2\3", 4));

    // Decoding loses nothing: the decoded dataset writes the same stream again.
    std::string first, second;
    encode_dataset(ds, first, StreamEncoding::Raw);
    encode_dataset(read_stream(first), second, StreamEncoding::Raw);
    EXPECT_EQ(hex(first), hex(second));
    // The packed form is the raw stream deflated and put in Base64: undoing both gives exactly the
    // bytes that the raw encoding writes.
    EXPECT_EQ(unpack(packed, {}), first);
}

// Long bodies deflate in pieces that must join into one stream: each piece is primed with the
// bytes before it, so back references across a seam are only right if the primer is.
constexpr std::uint8_t kPackedHeader[StreamPacker::header_size] = {'A', 'D', 'B', 'S', 11, 0,
                                                                   0,   0,   1,   2,   3,  4};

// Makes text that compresses well but is not one plain repetition. The same seed gives the same
// text, and another seed shifts its numbers, so that texts can be told apart.
std::string compressible_text(std::size_t length, int seed) {
    std::string text;
    for (int i = 0; text.size() < length; ++i) {
        // The number starts again after 977 lines, so the line beginnings come back and offer
        // matches far behind as well as near ones.
        text += "linha " + std::to_string((i + seed) % 977);
        // Seven bytes, counting the two of the accented letter and the closing 0 and 1. The
        // explicit length keeps the zero byte in the text.
        text.append(" p\xC3\xA3o\0\1", 7);
        text += std::to_string(i * 7919 + seed);
    }
    // The last line is cut wherever the length falls, even inside a character; the packer sees
    // only bytes.
    text.resize(length);
    return text;
}

// Packs `body` in uneven writes, as rows arrive, and checks what inflates from it.
void expect_packs_losslessly(const std::string& body) {
    std::string out;
    {
        StreamPacker packer(out, LineBreaks::CrLf);
        // The steps are 1, 4, 13, 40 and so on, so the writes start at 0, 1, 5 and 18 and soon
        // grow large. The last one is trimmed to what is left. For an empty body there is no write
        // at all, only finish().
        for (std::size_t at = 0, step = 1; at < body.size(); at += step, step = step * 3 + 1)
            packer.body(reinterpret_cast<const std::uint8_t*>(body.data()) + at,
                        std::min(step, body.size() - at));
        // The header is handed over last but comes out first. It holds the dictionary's offset,
        // which is known only once the body has been written.
        packer.finish(kPackedHeader);
    }
    // The zlib header bytes 78 9C begin with the bits 011110 and 001001, which are e and J in
    // Base64 whatever byte comes next.
    EXPECT_EQ(out.substr(0, 2), "eJ") << "zlib header of the default level";
    const std::string inflated = unpack(out, {});
    // The lengths must agree before the contents are compared. The header alone makes 12 bytes,
    // even for an empty body.
    ASSERT_EQ(inflated.size(), sizeof kPackedHeader + body.size()) << body.size();
    EXPECT_EQ(inflated.compare(0, sizeof kPackedHeader,
                               reinterpret_cast<const char*>(kPackedHeader), sizeof kPackedHeader),
              0);
    // The comparison is reduced to true or false so that a failure does not print the whole body,
    // which may be megabytes long.
    EXPECT_TRUE(inflated.compare(sizeof kPackedHeader, std::string::npos, body) == 0)
        << body.size();
}

TEST(StreamPackerPieces, AnyBodyLengthInflatesToTheSameBytes) {
    constexpr std::size_t piece = StreamPacker::piece_size;
    constexpr std::size_t stored = StreamPacker::kStoredUpTo;
    constexpr std::size_t short_stream = StreamPacker::kShortStream;
    // The lengths lie on and beside each limit where the packer changes its way of working, plus
    // the empty body, a single byte, and one with three full pieces and a partial one.
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, stored, stored + 1, short_stream,
                               short_stream + 1, piece - 1, piece, piece + 1, 3 * piece + 12345})
        expect_packs_losslessly(compressible_text(length, 0));
}

// A short stream is cheap to write and still small: stored up to its limit, deflated past it.
TEST(StreamPackerPieces, ShortStreamsAreStoredThenDeflatedWithASmallTable) {
    // Gives the size of the zlib stream itself: the Base64 layer is taken off again, and no line
    // breaks are written. It also checks on the way that the output inflates to the full length.
    const auto packed_size = [](const std::string& body) {
        std::string out;
        StreamPacker packer(out, LineBreaks::None);
        packer.body(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
        packer.finish(kPackedHeader);
        EXPECT_EQ(unpack(out, {}).size(), sizeof kPackedHeader + body.size());
        std::string compressed;
        base64_decode(out, compressed);
        return compressed.size();
    };
    // zlib header, the header's stored block, a final stored block, the Adler-32 trailer.
    const std::string stored = compressible_text(StreamPacker::kStoredUpTo, 1);
    // A stored block costs five bytes: one for its padded block header, two for the length and two
    // for the inverted length. With 2 for the zlib header, 12 for the stream header and 4 for the
    // checksum, that makes 28 bytes more than the body.
    EXPECT_EQ(packed_size(stored), 2 + 5 + 12 + 5 + stored.size() + 4);
    // At this length the text is past the stored limit, so it must shrink to less than half.
    const std::string deflated = compressible_text(StreamPacker::kShortStream, 1);
    EXPECT_LT(packed_size(deflated), deflated.size() / 2);
}

// Bytes that barely compress make a text of several megabytes, which grows in large steps.
TEST(StreamPackerPieces, IncompressibleBodyPastSeveralMegabytesOfText) {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Exactly three pieces long, so the body ends on a seam with no partial piece after it.
    std::string body(3 * StreamPacker::piece_size, '\0');
    for (char& c : body) c = static_cast<char>(random());
    expect_packs_losslessly(body);
}

// More long streams at once than there are cores: pieces then also deflate on the writers' own
// threads, and no stream may get another's piece.
TEST(StreamPackerPieces, LongStreamsWrittenTogetherStayApart) {
    std::vector<std::thread> writers;
    for (int w = 0; w < 6; ++w) {
        // Each writer's number is the seed of its text, so the bodies differ and a piece that
        // landed in another stream would fail the comparison. The number is captured by value
        // because the loop variable changes while the threads run.
        writers.emplace_back([w] {
            // An exception that left the thread function would end the whole test program, so it
            // is turned into a failure of this test.
            try {
                expect_packs_losslessly(compressible_text(3 * StreamPacker::piece_size + 999, w));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "writer " << w << ": " << e.what();
            }
        });
    }
    // A std::thread must be joined before it is destroyed, and the failures have to be recorded
    // before the test ends.
    for (auto& t : writers) t.join();
}

TEST(StreamRoundTrip, BlobLikeValuesFollowTheOthers) {
    // Memo, Blob and ByteString count as blob-like here, AnsiString does not. The two kinds
    // alternate, so the stored order has to differ from the column order.
    const std::vector<Column> cols = {
        col("memo", DataType::Memo), col("n", DataType::Int32), col("blob", DataType::Blob),
        col("s", DataType::AnsiString, 5), col("bytes", DataType::ByteString, 3)};
    // The caller still gives the values in column order; the writer moves the blob-like ones
    // behind the others.
    const std::string raw = write_raw(cols, [](StreamWriter& w) {
        w.row();
        w.text("m");
        w.int32(7);
        w.bytes("B");
        w.text("s");
        w.bytes("c");
        w.end_row();
    });
    // After the Original marker: columns 1 and 3, then 0, 2 and 4.
    using namespace std::string_literals;
    // Each value is a two-byte column index followed by its data, and texts and bytes have a
    // four-byte length first. The literal is split before B and c because a hex escape would take
    // these letters as further digits. The s suffix keeps the zero bytes.
    const std::string values =
        "\x01\x00\x07\x00\x00\x00"
        "\x03\x00\x01\x00\x00\x00s"
        "\x00\x00\x01\x00\x00\x00m"
        "\x02\x00\x01\x00\x00\x00"
        "B"
        "\x04\x00\x01\x00\x00\x00"
        "c\xFE"s;
    // Guards the literal itself: an escape that took in a letter, or a zero byte that ended the
    // text, would change its length.
    ASSERT_EQ(values.size(), 35u);
    EXPECT_NE(raw.find(values), std::string::npos) << hex(raw);
    const Dataset ds = read_stream(raw);
    // The reader counts departures from the order the platform uses, so zero means that the
    // writer's order is the regular one.
    EXPECT_EQ(ds.versions_out_of_order, 0u);
    EXPECT_EQ(show(ds.row(0).original()[0]), "m");
    EXPECT_EQ(show(ds.row(0).original()[4]), "<1 bytes>");
}

TEST(StreamRoundTrip, ChangeSetRowStatesOriginalValuesAndJournal) {
    const std::vector<Column> cols = {col("id", DataType::Int32),
                                      col("name", DataType::WideString, 30),
                                      col("price", DataType::BCD)};
    std::string packed;
    {
        WriteOptions o;
        o.table_name = "mtProdutos";
        // The journal records the order of the changes, which rows_in_change_order() reads back
        // below.
        o.change_journal = true;
        StreamWriter w(packed, StreamEncoding::Base64, cols, o);
        // A modified row carries two full versions, Original before Current, each with a value for
        // each column. An inserted row has only Current and a deleted one only Original.
        w.begin_row(RowState::Modified, 7);
        w.begin_version(RowVersion::Original);
        w.int32(1), w.text("Café"), w.decimal("10.5");
        w.begin_version(RowVersion::Current);
        w.int32(1), w.text("Café forte"), w.decimal("12.75");
        w.end_row();
        w.begin_row(RowState::Inserted, 9);
        w.begin_version(RowVersion::Current);
        w.int32(2), w.null(), w.decimal("3");
        w.end_row();
        w.begin_row(RowState::Deleted, 3);
        w.begin_version(RowVersion::Original);
        w.int32(3), w.text("Chá"), w.null();
        w.end_row();
        w.finish();
    }
    const Dataset ds = decode_dataset(packed);
    EXPECT_EQ(ds.table.name, "mtProdutos");
    ASSERT_EQ(ds.row_count(), 3u);

    const Row modified = ds.row(0);
    EXPECT_EQ(modified.state(), RowState::Modified);
    EXPECT_EQ(modified.id(), 7u);
    EXPECT_EQ(show(modified.original()[1]), "Café");
    EXPECT_EQ(show(modified.original()[2]), "10.5");
    EXPECT_EQ(show(modified.current()[1]), "Café forte");
    // values() gives the current version of a modified row. For the deleted row below, which has
    // none, it gives the original.
    EXPECT_EQ(show(modified.values()[2]), "12.75");

    const Row inserted = ds.row(1);
    EXPECT_EQ(inserted.state(), RowState::Inserted);
    // A version that was not written is absent, which is something other than a version whose
    // cells are null.
    EXPECT_FALSE(inserted.original().present());
    EXPECT_TRUE(inserted.current()[1].is_null());

    const Row deleted = ds.row(2);
    EXPECT_EQ(deleted.state(), RowState::Deleted);
    EXPECT_FALSE(deleted.current().present());
    EXPECT_EQ(show(deleted.values()[1]), "Chá");

    ASSERT_EQ(ds.changes.size(), 3u);
    // The second row written has id 9 and change number 2, since changes are numbered from one.
    EXPECT_EQ(ds.changes[1].row_id, 9u);
    EXPECT_EQ(ds.changes[1].change_number, 2u);
    // The result holds positions in the dataset, not row ids. The ids 7, 9 and 3 are not
    // ascending, so sorting by id would give another order.
    EXPECT_EQ(ds.rows_in_change_order(), (std::vector<std::size_t>{0, 1, 2}));

    std::string raw, again;
    encode_dataset(ds, raw, StreamEncoding::Raw);
    // Writing, reading and writing again must give equal bytes, so ids, states, both versions and
    // the journal all have to survive.
    encode_dataset(read_stream(raw), again, StreamEncoding::Raw);
    EXPECT_EQ(hex(raw), hex(again));
}

TEST(StreamRoundTrip, WideStringColumnsBeyondTheInlineSizeStayInline) {
    const std::vector<Column> cols = {col("s", DataType::WideString, 600)};
    const Dataset ds = read_stream(write_raw(cols, [](StreamWriter& w) {
        w.row();
        w.text(std::string(600, 'x'));
        w.end_row();
    }));
    // The inline size is counted in bytes, and 600 wide characters need two each.
    EXPECT_EQ(ds.table.inline_data_size, 1200);
    EXPECT_EQ(ds.row(0).original()[0].text().size(), 600u);
    // The narrow text of 1000 takes one byte a character and needs no inline size of its own, so
    // the property is left out of the stream. No rows are needed to see this.
    const Dataset narrow =
        read_stream(write_raw({col("s", DataType::AnsiString, 1000)}, [](StreamWriter&) {}));
    EXPECT_FALSE(narrow.table.inline_data_size.has_value());
    // A size read from a client's stream may be absurd; the inline size stays in range.
    const Dataset absurd =
        read_stream(write_raw({col("s", DataType::WideString, 0x40000008)}, [](StreamWriter&) {}));
    EXPECT_EQ(absurd.table.inline_data_size, INT32_MAX);
}

TEST(StreamReaderLeniency, PropertiesInAnyOrderAndAbsentRowState) {
    StreamBuilder b(15);
    b.obj("Manager").b("CheckReadOnly", false).b("UpdatesRegistry", true).obj("TableList");
    b.obj("Table").i("MinimumCapacity", 50).s("Name", "Q").i("TabID", 0);
    b.obj("ColumnList");
    b.obj("Column")
        .b("AllowNull", true)
        .e("DataType", "dtInt32")
        .s("Name", "ID")
        .i("SourceID", 1)
        .end();
    // This column leaves out AllowNull, and the check below shows that it then counts as not
    // allowing nulls. Its size comes before its type, so the reader cannot rely on knowing the
    // type first.
    b.obj("Column").i("Size", 10).s("Name", "NOME").e("DataType", "dtAnsiString").end();
    b.end();
    b.obj("ViewList").end().obj("ConstraintList").end();  // lists in another order
    // The row has no RowState and must be read as Unchanged.
    b.obj("RowList")
        .obj("Row")
        .i("RowID", 0)
        .obj("Original")
        .int32(0, 5)
        .ansi(1, "abc")
        .end()
        .end();
    // The first three calls close RowList, Table and TableList, so the journal lands in the
    // Manager, beside the list of tables.
    b.end().end().end().obj("UpdatesJournal").obj("Changes").end().end().end();
    const Dataset ds = read_stream(b.bytes());
    ASSERT_EQ(ds.columns.size(), 2u);
    EXPECT_EQ(ds.columns[0].name, "ID");
    EXPECT_EQ(ds.columns[1].size, 10);
    EXPECT_FALSE(ds.columns[1].allows_null());
    EXPECT_EQ(ds.table.name, "Q");
    EXPECT_FALSE(ds.manager.check_read_only);
    EXPECT_EQ(ds.row(0).state(), RowState::Unchanged);
    EXPECT_EQ(show(ds.row(0).original()[1]), "abc");
}

TEST(StreamReaderLeniency, RowValuesOutOfOrderAreFoundByIndex) {
    StreamBuilder b;
    b.table_start({{"A", "dtInt32"}, {"M", "dtMemo"}, {"B", "dtAnsiString", 5}});
    // Platform order would be A, B, then M; here: M, B, A.
    b.obj("Row").i("RowID", 0).e("RowState", "rsInserted").obj("Current");
    b.ansi(1, "memo").ansi(2, "bb").int32(0, 42).end().end();
    // Order as the platform writes it, in the same stream.
    b.obj("Row").i("RowID", 1).e("RowState", "rsUnchanged").obj("Original");
    b.int32(0, 1).ansi(2, "x").ansi(1, "y").end().end();
    b.table_end();
    const Dataset ds = read_stream(b.bytes());
    // Only the first row departs from the order. The second has the memo after the other two, as
    // the platform writes it, and is not counted.
    EXPECT_EQ(ds.versions_out_of_order, 1u);
    // Access is by column number whatever the stored order was: column 0 was written last here and
    // still gives 42.
    EXPECT_EQ(show(ds.row(0).current()[0]), "42");
    EXPECT_EQ(show(ds.row(0).current()[1]), "memo");
    EXPECT_EQ(show(ds.row(0).current()[2]), "bb");
    EXPECT_EQ(show(ds.row(1).original()[1]), "y");
}

TEST(StreamReaderLeniency, OlderAndNewerVersionGates) {
    // Version 9: TableRowList, ColumnList.InlineDataSize, journal items without Changes.
    StreamBuilder v9(9);
    v9.obj("Manager").b("UpdatesRegistry", true).obj("TableList").obj("Table").s("Name", "T");
    // In this version the inline size stands on the column list. It is read into the same field of
    // the table as the later form.
    v9.obj("ColumnList").i("InlineDataSize", 2000);
    v9.obj("Column").s("Name", "A").e("DataType", "dtInt32").end().end();
    v9.obj("ConstraintList").b("Enforce", false).end().obj("ViewList").end();
    v9.obj("TableRowList");
    v9.obj("Row").i("RowID", 4).e("RowState", "rsInserted").obj("Current").int32(0, 1).end().end();
    v9.obj("Row").i("RowID", 5).e("RowState", "rsInserted").obj("Current").int32(0, 2).end().end();
    v9.end().end().end().obj("RelationList").end();
    v9.obj("UpdatesJournal").i("SavePoint", 3);
    // The journal names row 5 first and row 4 second, against their order in the table. This is
    // why the expected positions are 1, then 0.
    v9.obj("Change").i("TabID", 0).i("RowID", 5).i("ChangeNumber", 1).end();
    v9.obj("Change").i("TabID", 0).i("RowID", 4).i("ChangeNumber", 2).end();
    v9.obj("Change").i("RowID", 77).end();  // names no row: ignored
    v9.end().end();
    const Dataset a = read_stream(v9.bytes());
    EXPECT_EQ(a.storage_version, 9);
    EXPECT_EQ(a.table.inline_data_size, 2000);
    EXPECT_EQ(a.save_point, 3u);
    EXPECT_EQ(a.rows_in_change_order(), (std::vector<std::size_t>{1, 0}));

    // Versions 14 to 16: CheckPrecision, Table.InlineDataSize.
    for (const std::uint16_t v : {std::uint16_t{14}, std::uint16_t{16}}) {
        StreamBuilder b(v);
        b.obj("Manager").b("CheckPrecision", true).obj("TableList").obj("Table");
        b.b("CheckPrecision", true).i("InlineDataSize", 4000);
        b.obj("ColumnList")
            .obj("Column")
            .s("Name", "A")
            .e("DataType", "dtWideString")
            .i("Size", 1500)
            .end()
            .end();
        b.obj("ConstraintList").end().obj("ViewList").end().obj("RowList").end().end().end().end();
        const Dataset ds = read_stream(b.bytes());
        EXPECT_EQ(ds.storage_version, v);
        EXPECT_TRUE(ds.table.check_precision);
        // The column alone would give 3000 bytes, 1500 characters of two bytes. A result of 4000
        // therefore proves that the stored property was read and not worked out anew.
        EXPECT_EQ(ds.table.inline_data_size, 4000);
    }
}

TEST(StreamReaderLeniency, ConstraintsViewsAndRelationsAreReadAndSetAside) {
    StreamBuilder b;
    // The lists are filled, not empty, so the reader has to go through their objects and
    // properties to the matching end. If it lost its place there, the row list and the relations
    // that follow would not read.
    b.obj("Manager").obj("TableList").obj("Table").obj("ColumnList");
    b.obj("Column").s("Name", "A").e("DataType", "dtInt32").end().end();
    b.obj("ConstraintList").b("Enforce", true);
    b.obj("UniqueConstraint")
        .s("Name", "pk")
        .e("CheckTime", "ctAtEditEnd")
        .s("ColumnNames", "A")
        .b("Primary", true)
        .end();
    b.obj("CheckConstraint").s("Name", "ck").s("Expression", "A > 0").end().end();
    b.obj("ViewList").obj("View").s("Name", "v").b("Active", true).obj("ViewMechList");
    b.obj("MechSort").b("Active", true).s("Columns", "A").b("Descending", true).end();
    b.obj("MechFilter").s("Expression", "A=1").end().end();
    b.obj("AggregateList").obj("Aggregate").s("Name", "s").i("GroupingLevel", 0).end().end();
    b.end().end();
    b.obj("RowList").end().end().end();
    b.obj("RelationList").obj("Relation").s("Name", "r").b("Nested", false).end().end().end();
    const Dataset ds = read_stream(b.bytes());
    // One column remains: the names given in constraints, sorting and filters do not add to the
    // columns.
    EXPECT_EQ(ds.columns.size(), 1u);
    EXPECT_EQ(ds.row_count(), 0u);
}

TEST(TextConversions, WindowsCodePageAndUtf16) {
    // All 256 byte values are tried, so a wrong entry in either table shows up unless both
    // directions share it.
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    std::string utf8, back;
    text::cp1252_to_utf8(all, utf8);
    text::utf8_to_cp1252(utf8, back);
    EXPECT_EQ(back, all);  // the code page survives a trip through UTF-8, undefined bytes too

    std::string lone;  // an unpaired surrogate, then 'A'
    // The bytes 00 D8 are the unit 0xD800, the first half of a pair. It becomes U+FFFD, and the A
    // after it must not be swallowed as the second half. The literal is split so that the A is not
    // read as part of the hex escape.
    text::utf16le_to_utf8(std::string("\x00\xD8"
                                      "A\x00",
                                      4),
                          lone);
    EXPECT_EQ(lone,
              "\xEF\xBF\xBD"
              "A");
    std::string invalid;  // invalid UTF-8 becomes '?' in the code page
    // C3 announces a second byte, but the bracket is none. C3 alone becomes a question mark and
    // the bracket is kept; FF can never occur in UTF-8 and becomes another.
    text::utf8_to_cp1252("a\xC3(\xFF", invalid);
    EXPECT_EQ(invalid, "a?(?");
    // The letter a and the accented one take one unit each and the emoji a surrogate pair, which
    // makes four.
    EXPECT_EQ(quorvi::text::utf16_length("a\xC3\xA7\xF0\x9F\x98\x80"), 4u);
}

TEST(Calendar, DayNumbersOfTheStream) {
    EXPECT_EQ(day_number({1, 1, 1}), 1);
    // Delphi counts its dates from 1899-12-30, so this constant links its day numbers with those
    // of the stream.
    EXPECT_EQ(day_number({1899, 12, 30}), delphi_epoch_day);
    EXPECT_EQ(day_number({1988, 12, 28}), 726099);
    EXPECT_EQ(day_number({9999, 12, 31}), max_day_number);
    // Steps of 997 days cover the whole range with a few thousand samples that fall on changing
    // days and months.
    for (std::int32_t n = 1; n <= max_day_number; n += 997) {
        EXPECT_EQ(day_number(date_from_day_number(n)), n);
    }
    // A year that ends a century is a leap year only if 400 divides it: 1900 is not, 2000 is.
    EXPECT_FALSE(is_valid(Date{1900, 2, 29}));
    EXPECT_TRUE(is_valid(Date{2000, 2, 29}));
    EXPECT_EQ(date_time_ms({{1988, 12, 28}, {}}), 62734953600000);
}

TEST(Decimal, ParsingAndBcd) {
    struct Case {
        const char* text;
        const char* canonical;  // nullptr: rejected
    };
    // The canonical text has no plus sign, no spare zeros and no negative zero, and it has a digit
    // before the point. Blanks around a number are accepted; exponents, a decimal comma and a sign
    // without digits are not.
    for (const Case& c : std::vector<Case>{{"12.50", "12.5"},
                                           {"-0.050", "-0.05"},
                                           {"+7", "7"},
                                           {".5", "0.5"},
                                           {"-0", "0"},
                                           {"000", "0"},
                                           {" 3 ", "3"},
                                           {"1e5", nullptr},
                                           {"", nullptr},
                                           {"-", nullptr},
                                           {"1.2.3", nullptr},
                                           {"1,5", nullptr}}) {
        const auto d = decimal::parse(c.text);
        if (c.canonical == nullptr) {
            EXPECT_FALSE(d) << c.text;
        } else {
            // The test has to stop here on a failed parse, because the next line dereferences the
            // result.
            ASSERT_TRUE(d) << c.text;
            EXPECT_EQ(decimal::to_text(*d), c.canonical);
        }
    }
    // Places beyond the stored digits are leading fraction zeros.
    EXPECT_EQ(decimal::to_text(*decimal::read_bcd(std::string("\x01\x03\x50", 3))), "0.005");
    EXPECT_FALSE(decimal::read_bcd(std::string("\x02\x00\x1A", 3)));  // a nibble above 9
    // In ten-thousandths this is -12345.5, and a half is rounded away from zero.
    EXPECT_EQ(decimal::to_currency(*decimal::parse("-1.23455")), -12346);
    // Times 10000 this is 9223372036854780000, just above the largest 64-bit integer, so there is
    // no result.
    EXPECT_FALSE(decimal::to_currency(*decimal::parse("922337203685478")));
}

}  // namespace
}  // namespace quorvi::dataset
