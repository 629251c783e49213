// Result columns of a real MariaDB typed as the platform's driver typed them, in the three
// text modes, and values of those columns as the server writes them, read back.

#include <gtest/gtest.h>

#include "dataset/stream_reader.h"
#include "dataset/stream_writer.h"
#include "db_test_support.h"
#include "module/mysql_columns.h"
#include "module/wire_values.h"
#include "test_util.h"

namespace quorvi::dataset {
namespace {

using module::map_mysql_columns;
using module::mysql_field;
using module::MysqlField;
using module::TextMode;
using test::show;

// Column order matters here: the tests run SELECT * and pair each result column with expectations
// by position, so a column added or moved must be changed in both places. The table is TEMPORARY,
// so it belongs to the connection that creates it, and each test can create it under the same name
// on its own connection.
constexpr const char* table_ddl = R"(CREATE TEMPORARY TABLE codec_types (
    id INT AUTO_INCREMENT PRIMARY KEY, flag TINYINT(1) NOT NULL DEFAULT 0, tiny TINYINT,
    utiny TINYINT UNSIGNED, small SMALLINT, usmall SMALLINT UNSIGNED, med MEDIUMINT,
    uint INT UNSIGNED, big BIGINT NOT NULL, ubig BIGINT UNSIGNED, fp FLOAT(7,2), f FLOAT,
    d DOUBLE, money DECIMAL(15,2), rate DECIMAL(15,6), wide DECIMAL(20,2), p22 DECIMAL(2,2),
    whole DECIMAL(10,0), small_whole DECIMAL(4,0), udec DECIMAL(5,0) UNSIGNED,
    huge DECIMAL(30,0), dt DATE, tm TIME, dtm DATETIME, ts TIMESTAMP NULL,
    ts2 TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, yr YEAR, b1 BIT(1), b9 BIT(9),
    ch CHAR(3), vc VARCHAR(50) NOT NULL DEFAULT '', en ENUM('a','bb'), st SET('x','yy'),
    bin BINARY(4), vbin VARBINARY(10), tt TINYTEXT, txt TEXT, tb TINYBLOB, bl BLOB,
    bigvc VARCHAR(12000), l1 VARCHAR(10) CHARACTER SET latin1))";

// One column's expected mapping. Type and size are given once per text mode, because both can
// change with the character set, while precision, scale and flags are expected to be the same in
// all three.
struct Expect {
    const char* column;
    DataType ansi;
    int ansi_size;
    DataType utf8;
    int utf8_size;
    DataType utf8mb4;
    int utf8mb4_size;
    // Both are zero except for columns that stay decimal. DECIMAL(15,2) expects 15 and 2, but
    // DECIMAL(10,0) becomes Int64 and expects 0 and 0.
    int precision;
    int scale;
    // N allow null, F fixed length, A auto-inc, D default, V row version; K in key.
    // (Blob data and searchable follow from the type.)
    const char* flags;
};

using DT = DataType;

// Rows follow the order of table_ddl. In the utf8mb4 column, the sizes of declared text are
// characters times 4 divided by 3, rounded down: VARCHAR(50) gives 200 / 3 = 66 and CHAR(3) gives
// 12 / 3 = 4. TINYTEXT grows instead from its 255 bytes to 765 and 1020. BIT(9) needs 2 bytes.
// VARCHAR(12000) is sized text in the first mode but a memo without size in the two Unicode modes.
// DECIMAL with a scale is BCD or FmtBCD depending on its digits: (15,2) is BCD, while (15,6) and
// (20,2) are FmtBCD.
const std::vector<Expect> expectations = {
    {"id", DT::Int32, 0, DT::Int32, 0, DT::Int32, 0, 0, 0, "NAK"},
    {"flag", DT::Boolean, 0, DT::Boolean, 0, DT::Boolean, 0, 0, 0, "D"},
    {"tiny", DT::SByte, 0, DT::SByte, 0, DT::SByte, 0, 0, 0, "N"},
    {"utiny", DT::Byte, 0, DT::Byte, 0, DT::Byte, 0, 0, 0, "N"},
    {"small", DT::Int16, 0, DT::Int16, 0, DT::Int16, 0, 0, 0, "N"},
    {"usmall", DT::UInt16, 0, DT::UInt16, 0, DT::UInt16, 0, 0, 0, "N"},
    {"med", DT::Int32, 0, DT::Int32, 0, DT::Int32, 0, 0, 0, "N"},
    {"uint", DT::UInt32, 0, DT::UInt32, 0, DT::UInt32, 0, 0, 0, "N"},
    {"big", DT::Int64, 0, DT::Int64, 0, DT::Int64, 0, 0, 0, ""},
    {"ubig", DT::UInt64, 0, DT::UInt64, 0, DT::UInt64, 0, 0, 0, "N"},
    {"fp", DT::Double, 0, DT::Double, 0, DT::Double, 0, 0, 0, "N"},
    {"f", DT::Single, 0, DT::Single, 0, DT::Single, 0, 0, 0, "N"},
    {"d", DT::Double, 0, DT::Double, 0, DT::Double, 0, 0, 0, "N"},
    {"money", DT::BCD, 0, DT::BCD, 0, DT::BCD, 0, 15, 2, "N"},
    {"rate", DT::FmtBCD, 0, DT::FmtBCD, 0, DT::FmtBCD, 0, 15, 6, "N"},
    {"wide", DT::FmtBCD, 0, DT::FmtBCD, 0, DT::FmtBCD, 0, 20, 2, "N"},
    {"p22", DT::BCD, 0, DT::BCD, 0, DT::BCD, 0, 2, 2, "N"},
    {"whole", DT::Int64, 0, DT::Int64, 0, DT::Int64, 0, 0, 0, "N"},
    {"small_whole", DT::Int32, 0, DT::Int32, 0, DT::Int32, 0, 0, 0, "N"},
    {"udec", DT::UInt16, 0, DT::UInt16, 0, DT::UInt16, 0, 0, 0, "N"},
    {"huge", DT::FmtBCD, 0, DT::FmtBCD, 0, DT::FmtBCD, 0, 30, 0, "N"},
    {"dt", DT::Date, 0, DT::Date, 0, DT::Date, 0, 0, 0, "N"},
    {"tm", DT::Time, 0, DT::Time, 0, DT::Time, 0, 0, 0, "N"},
    {"dtm", DT::DateTime, 0, DT::DateTime, 0, DT::DateTime, 0, 0, 0, "N"},
    {"ts", DT::DateTimeStamp, 0, DT::DateTimeStamp, 0, DT::DateTimeStamp, 0, 0, 0, "NV"},
    {"ts2", DT::DateTimeStamp, 0, DT::DateTimeStamp, 0, DT::DateTimeStamp, 0, 0, 0, "NDV"},
    {"yr", DT::UInt16, 0, DT::UInt16, 0, DT::UInt16, 0, 0, 0, "N"},
    {"b1", DT::Boolean, 0, DT::Boolean, 0, DT::Boolean, 0, 0, 0, "N"},
    {"b9", DT::ByteString, 2, DT::ByteString, 2, DT::ByteString, 2, 0, 0, "NF"},
    {"ch", DT::AnsiString, 3, DT::WideString, 3, DT::WideString, 4, 0, 0, "NF"},
    {"vc", DT::AnsiString, 50, DT::WideString, 50, DT::WideString, 66, 0, 0, "D"},
    {"en", DT::AnsiString, 2, DT::WideString, 2, DT::WideString, 2, 0, 0, "N"},
    {"st", DT::AnsiString, 4, DT::WideString, 4, DT::WideString, 5, 0, 0, "N"},
    {"bin", DT::ByteString, 4, DT::ByteString, 4, DT::ByteString, 4, 0, 0, "NF"},
    {"vbin", DT::ByteString, 10, DT::ByteString, 10, DT::ByteString, 10, 0, 0, "N"},
    {"tt", DT::AnsiString, 255, DT::WideString, 765, DT::WideString, 1020, 0, 0, "N"},
    {"txt", DT::Memo, 0, DT::WideMemo, 0, DT::WideMemo, 0, 0, 0, "N"},
    {"tb", DT::ByteString, 255, DT::ByteString, 255, DT::ByteString, 255, 0, 0, "N"},
    {"bl", DT::Blob, 0, DT::Blob, 0, DT::Blob, 0, 0, 0, "N"},
    {"bigvc", DT::AnsiString, 12000, DT::WideMemo, 0, DT::WideMemo, 0, 0, 0, "N"},
    {"l1", DT::AnsiString, 10, DT::WideString, 10, DT::WideString, 13, 0, 0, "N"},
};

// Reads column metadata only and fetches no row, so it works on an empty result and can be called
// before the cursor's first next().
std::vector<MysqlField> fields_of(const db::Cursor& cursor) {
    std::vector<MysqlField> out;
    for (const db::Column& c : cursor.columns()) out.push_back(mysql_field(c));
    return out;
}

// The table stays empty, since the mapping depends on metadata alone. The fields are read once and
// mapped three times, so differences between the modes come from the mapping and not from the
// server.
TEST(MysqlColumns, EveryColumnTypeInEachTextMode) {
    db::Connection c(db::test::settings());
    c.execute(table_ddl);
    // The cursor is a temporary that is destroyed at the end of this statement, while the fields
    // are used until the end of the test, so a MysqlField must not refer back to its cursor.
    const std::vector<MysqlField> fields = fields_of(c.query("SELECT * FROM codec_types"));
    // Has to stop the test rather than just record a failure, because the loop below uses the
    // field's position as an index into expectations.
    ASSERT_EQ(fields.size(), expectations.size());

    // The order is that of the ansi, utf8 and utf8mb4 members of Expect, since m indexes this
    // array as well as type and size below. An empty name selects the ANSI mode, and "UTF8" in
    // capitals checks that case is accepted.
    const TextMode modes[] = {TextMode::from_character_set(""),
                              TextMode::from_character_set("UTF8"),
                              TextMode::from_character_set("utf8mb4")};
    for (int m = 0; m < 3; ++m) {
        const std::vector<Column> cols = map_mysql_columns(fields, modes[m]);
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const Expect& e = expectations[i];
            const Column& col = cols[i];
            SCOPED_TRACE(std::string(e.column) + " in mode " + std::to_string(m));
            const DT type[] = {e.ansi, e.utf8, e.utf8mb4};
            const int size[] = {e.ansi_size, e.utf8_size, e.utf8mb4_size};
            EXPECT_EQ(col.name, e.column);
            EXPECT_EQ(col.type, type[m]) << data_type_identifier(col.type);
            EXPECT_EQ(col.size, size[m]);
            EXPECT_EQ(col.source_size, col.size);
            EXPECT_EQ(col.precision, e.precision);
            EXPECT_EQ(col.scale, e.scale);
            EXPECT_EQ(col.source_precision, col.precision);
            EXPECT_EQ(col.source_scale, col.scale);
            // Source ids count from 1, so the first column, id, has 1 and not 0.
            EXPECT_EQ(col.source_id, static_cast<int>(i + 1));
            EXPECT_EQ(col.origin_table, "codec_types");
            EXPECT_EQ(col.origin_column, e.column);

            const std::string flags = e.flags;
            auto has = [&](char f) { return flags.find(f) != std::string::npos; };
            // Worked out from the mapped type and not from the flags, because it can differ
            // between modes: bigvc is searchable as AnsiString in mode 0, but in modes 1 and 2 it
            // is a WideMemo, which carries BlobData and is not searchable.
            const bool blob =
                col.type == DT::Memo || col.type == DT::WideMemo || col.type == DT::Blob;
            EXPECT_EQ(col.attributes.has(Attribute::Searchable), !blob);
            // N is not simply the absence of NOT NULL in the table: id is the primary key and ts2
            // is declared NOT NULL, yet both are expected to allow null.
            EXPECT_EQ(col.attributes.has(Attribute::AllowNull), has('N'));
            EXPECT_EQ(col.attributes.has(Attribute::FixedLen), has('F'));
            EXPECT_EQ(col.attributes.has(Attribute::BlobData), blob);
            EXPECT_EQ(col.attributes.has(Attribute::AutoInc), has('A'));
            EXPECT_EQ(col.attributes.has(Attribute::Default), has('D'));
            EXPECT_EQ(col.attributes.has(Attribute::RowVersion), has('V'));
            EXPECT_TRUE(col.attributes.has(Attribute::Base));
            EXPECT_FALSE(col.attributes.has(Attribute::ReadOnly));
            // Seed and step are both -1 for the auto-increment column and must be unset, not zero,
            // for the others.
            EXPECT_EQ(col.auto_increment_seed, has('A') ? std::optional<int>(-1) : std::nullopt);
            EXPECT_EQ(col.auto_increment_step, has('A') ? std::optional<int>(-1) : std::nullopt);
            // The update options repeat part of what the attributes say, so the same letters are
            // checked again: a column with N needs AllowNull in both sets.
            EXPECT_EQ(col.options.has(UpdateOption::AllowNull), has('N'));
            EXPECT_TRUE(col.options.has(UpdateOption::InUpdate));
            EXPECT_TRUE(col.options.has(UpdateOption::InWhere));
            EXPECT_EQ(col.options.has(UpdateOption::InKey), has('K'));
            // The value of an auto-increment column is known only after the insert, so it is the
            // one marked as changed by it.
            EXPECT_EQ(col.options.has(UpdateOption::AfterInsChanged), has('A'));
        }
    }
}

// Covers result columns that are not plain table columns: labels that collide, aliases, and
// expressions with no table behind them.
TEST(MysqlColumns, ExpressionsAliasesAndRepeatedLabels) {
    db::Connection c(db::test::settings());
    c.execute(table_ddl);
    const std::vector<Column> cols = map_mysql_columns(
        fields_of(
            c.query("SELECT vc, vc, vc AS VC_1, 1+1 AS expr, NULL AS nothing FROM codec_types")),
        TextMode::from_character_set("latin1"));
    ASSERT_EQ(cols.size(), 5u);
    EXPECT_EQ(cols[0].name, "vc");
    // The second vc takes the suffix _1. The third column's own alias VC_1 then collides with that
    // generated name and gets a further suffix, giving VC_1_1, so generated names must be compared
    // too.
    EXPECT_EQ(cols[1].name, "vc_1");
    EXPECT_EQ(cols[2].name, "VC_1_1");  // names compare without regard to case
    // Renaming affects only the label; the origin still names the real table column.
    EXPECT_EQ(cols[2].origin_column, "vc");
    EXPECT_EQ(cols[3].type, DataType::Int32);
    EXPECT_TRUE(cols[3].origin_table.empty());
    EXPECT_FALSE(cols[3].allows_null());
    // A bare NULL has no type of its own, and is expected as one-character text.
    EXPECT_EQ(cols[4].type, DataType::AnsiString);
    EXPECT_EQ(cols[4].size, 1);
}

// Carries one row along the whole path: server text, write_cell, the packed stream, and
// decode_dataset back to values.
TEST(MysqlColumns, ValuesOfARealRowThroughTheWriter) {
    db::Connection c(db::test::settings());
    c.execute(table_ddl);
    // Several values sit at or past a limit: ubig is the largest 64-bit unsigned number, udec the
    // largest UInt16, and whole does not fit in 32 bits. The raw string leaves the backslash in
    // 'a\0b' for the server to interpret, so a real zero byte is stored. Columns left out, such as
    // small, stay NULL.
    c.execute(R"(INSERT INTO codec_types (flag, tiny, utiny, big, ubig, f, d, money, rate, wide,
        whole, udec, huge, dt, tm, dtm, ts, yr, b1, b9, ch, vc, en, st, bin, tt, txt, bl, l1)
        VALUES (1, -5, 250, -9000000000, 18446744073709551615, 1.5, 0.1, 1234.50, -0.000001,
        123456789012345678.99, 9999999999, 65535, 123456789012345678901234567890,
        '2024-02-29', '23:59:58', '1999-12-31 23:59:59', '2001-02-03 04:05:06', 2024, b'1',
        b'100000001', 'ab', 'Ação €', 'bb', 'x,yy', 'a\0b', 'tiny', 'texto longo ✓', 'blob',
        'Olá'))");
    // The same stored row is read under both character sets, with a fresh query and a fresh stream
    // each time.
    for (const char* cs : {"win1252", "utf8mb4"}) {
        SCOPED_TRACE(cs);
        db::Cursor result = c.query("SELECT * FROM codec_types");
        const std::vector<MysqlField> fields = fields_of(result);
        ASSERT_TRUE(result.next());
        const std::vector<Column> cols =
            map_mysql_columns(fields, TextMode::from_character_set(cs));
        std::string packed;
        StreamWriter w(packed, StreamEncoding::Base64, cols, {"Q", {}, false});
        // Cells go in column order between row() and end_row(), and finish() must come before
        // packed is decoded.
        w.row();
        for (std::size_t i = 0; i < cols.size(); ++i)
            module::write_cell(w, cols[i], result.row(), i);
        w.end_row();
        w.finish();

        const Dataset ds = decode_dataset(packed);
        EXPECT_EQ(ds.columns, cols);
        const Values v = ds.row(0).original();
        // The column index is dereferenced unchecked, so the name must be one of the table's
        // columns.
        auto at = [&](const char* name) { return show(v[*ds.column_index(name)]); };
        EXPECT_EQ(at("id"), "1");
        EXPECT_EQ(at("flag"), "True");
        EXPECT_EQ(at("tiny"), "-5");
        EXPECT_EQ(at("utiny"), "250");
        EXPECT_EQ(at("big"), "-9000000000");
        EXPECT_EQ(at("ubig"), "18446744073709551615");
        EXPECT_EQ(at("f"), "1.5");
        // Shown with 17 significant digits, enough to identify a double exactly, so 0.1 appears
        // with its rounding error.
        EXPECT_EQ(at("d"), "0.10000000000000001");
        // The stored 1234.50 loses its trailing zero when shown; the decimal value is the same.
        EXPECT_EQ(at("money"), "1234.5");
        EXPECT_EQ(at("rate"), "-0.000001");
        EXPECT_EQ(at("wide"), "123456789012345678.99");
        EXPECT_EQ(at("whole"), "9999999999");
        EXPECT_EQ(at("udec"), "65535");
        EXPECT_EQ(at("huge"), "123456789012345678901234567890");
        EXPECT_EQ(at("dt"), "2024-02-29");
        EXPECT_EQ(at("tm"), "23:59:58.000");
        EXPECT_EQ(at("dtm"), "1999-12-31 23:59:59.000");
        EXPECT_EQ(at("ts"), "2001-02-03 04:05:06.000");
        EXPECT_EQ(at("yr"), "2024");
        EXPECT_EQ(at("b1"), "True");
        // b'100000001' is 257, or 1 * 256 + 1, so each of the two bytes is 1.
        EXPECT_EQ(v[*ds.column_index("b9")].bytes(), std::string("\x01\x01", 2));
        EXPECT_EQ(at("ch"), "ab");
        EXPECT_EQ(at("vc"), "Ação €");
        EXPECT_EQ(at("st"), "x,yy");
        // BINARY(4) pads the three stored bytes with a zero. The explicit length is needed because
        // a plain C string would end at the first zero byte.
        EXPECT_EQ(v[*ds.column_index("bin")].bytes(), std::string("a\0b\0", 4));
        EXPECT_EQ(at("tt"), "tiny");
        // Windows-1252 has no check mark, so it is replaced by a question mark; the euro sign in
        // vc does exist there and survives both modes.
        EXPECT_EQ(at("txt"), std::string(cs) == "utf8mb4" ? "texto longo ✓" : "texto longo ?");
        EXPECT_EQ(at("bl"), "<4 bytes>");
        EXPECT_EQ(at("l1"), "Olá");
        EXPECT_EQ(at("small"), "NULL");
    }
}

}  // namespace
}  // namespace quorvi::dataset
