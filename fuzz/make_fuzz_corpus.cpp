// Writes the seed corpora of the dataset fuzz targets: small streams made by our writer
// (every value type, nulls, change sets with a journal, other storage versions) in the three
// forms the stream reader target takes, and dataset lists in each layout.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "dataset/dataset_list.h"
#include "dataset/stream_writer.h"
#include "dataset/zlib_codec.h"

using namespace quorvi::dataset;
namespace fs = std::filesystem;

namespace {

// Builds a column with the attributes and update options that all seed columns share. AllowNull is
// among them because both seed streams write nulls.
Column col(const char* name, DataType t, int size = 0) {
    Column c;
    c.name = name;
    c.type = t;
    c.size = size;
    c.attributes.set(Attribute::AllowNull).set(Attribute::Searchable).set(Attribute::Base);
    c.options.set(UpdateOption::InUpdate).set(UpdateOption::InWhere);
    return c;
}

// Two rows over 26 columns: one with a value in each column, one all null. The writer calls carry
// no column name, so they must follow the order of cols one for one; a column added to the list
// needs its value added at the same place.
std::string every_type(StreamEncoding enc) {
    const std::vector<Column> cols = {
        col("b", DataType::Boolean),        col("i8", DataType::SByte),
        col("u8", DataType::Byte),          col("i16", DataType::Int16),
        col("u16", DataType::UInt16),       col("i32", DataType::Int32),
        col("u32", DataType::UInt32),       col("i64", DataType::Int64),
        col("u64", DataType::UInt64),       col("f32", DataType::Single),
        col("f64", DataType::Double),       col("f80", DataType::Extended),
        col("cur", DataType::Currency),     col("bcd", DataType::BCD),
        col("fmt", DataType::FmtBCD),       col("dt", DataType::DateTime),
        col("t", DataType::Time),           col("d", DataType::Date),
        col("ts", DataType::DateTimeStamp), col("a", DataType::AnsiString, 8),
        col("w", DataType::WideString, 8),  col("bs", DataType::ByteString, 2),
        col("m", DataType::Memo),           col("wm", DataType::WideMemo),
        col("bl", DataType::Blob),          col("g", DataType::GUID),
    };
    std::string out;
    StreamWriter w(out, enc, cols, {"T", 1, false});
    w.row();
    // The values sit where signed and unsigned widths differ: 200 fits Byte but not SByte, 60000
    // fits UInt16 but not Int16. 4000000000 is beyond the Int32 maximum of 2147483647, so the
    // UInt32 column is written through int64.
    w.boolean(true), w.int32(-1), w.int32(200), w.int32(-300), w.int32(60000), w.int32(-70000),
        w.int64(4000000000), w.int64(-5000000000), w.uint64(~0ull);
    w.float64(1.5), w.float64(-2.25), w.float64(1e300), w.decimal("12.3456"), w.decimal("-0.05"),
        w.decimal("123456789012345678901.5");
    w.date_time({{2024, 2, 29}, {13, 45, 30, 250}}), w.time({10, 0, 0, 0}), w.date({1988, 12, 28}),
        w.date_time({{1999, 12, 31}, {23, 59, 59, 0}});
    // The texts hold characters outside ASCII, so their length in characters and in UTF-8 bytes
    // differs: "Ação" is 4 characters in 6 bytes. The two bytes for "bs" fill its declared size of
    // 2 exactly.
    w.text("Ação"), w.text("日本"), w.bytes("\x01\x02"), w.text("memo é"), w.text("wide ✓"),
        w.bytes("blob"), w.text("{01234567-89AB-CDEF-0123-456789ABCDEF}");
    w.end_row();
    w.row();
    // One null per column, counted from cols, so this row follows the list when it changes.
    for (std::size_t i = 0; i < cols.size(); ++i) w.null();
    w.end_row();
    w.finish();
    return out;
}

// One row for each kind of change. The modified row carries its original version and then its
// current one, the inserted row only a current version, and the deleted row only an original. Each
// version writes all three columns in order, with null where there is no value.
std::string change_set(StreamEncoding enc) {
    const std::vector<Column> cols = {col("ID", DataType::Int32),
                                      col("NOME", DataType::AnsiString, 10),
                                      col("OBS", DataType::Memo)};
    std::string out;
    StreamWriter w(out, enc, cols, {"mt", {}, true});
    w.begin_row(RowState::Modified, 4);
    w.begin_version(RowVersion::Original);
    w.int32(1), w.text("a"), w.null();
    w.begin_version(RowVersion::Current);
    w.int32(1), w.text("b"), w.text("x");
    w.end_row();
    w.begin_row(RowState::Inserted, 5);
    w.begin_version(RowVersion::Current);
    w.int32(2), w.null(), w.null();
    w.end_row();
    w.begin_row(RowState::Deleted, 2);
    w.begin_version(RowVersion::Original);
    w.int32(3), w.text("c"), w.text("y");
    w.end_row();
    w.finish();
    return out;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends. Binary
// mode keeps newline bytes in the streams from being translated on platforms that do so.
void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace

// Needs exactly one argument, the corpus root, and returns 2 without writing anything otherwise.
// Seeds go into one folder per fuzz target, named after it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_corpus <fuzz/corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path streams = root / "fuzz_stream_reader";
    const fs::path lists = root / "fuzz_dataset_list_json";
    // The folders must exist before the first write, since opening an ofstream does not create
    // directories. Folders already there are left as they are.
    fs::create_directories(streams);
    fs::create_directories(lists);

    // The order counts: the version loop below takes the change set as raws[1].
    std::vector<std::pair<std::string, std::string>> raws = {
        {"every_type", every_type(StreamEncoding::Raw)},
        {"change_set", change_set(StreamEncoding::Raw)},
    };
    // The same streams under the other storage versions the reader takes.
    for (const char* v : {"\x09", "\x0F", "\x10"}) {
        // A full copy is patched, so the original seed stays as written and the later growth of
        // raws cannot disturb it. The byte at offset 4 holds the storage version; "\x0F" gives the
        // seed change_set_v15.
        std::string s = raws[1].second;
        s[4] = v[0];
        raws.emplace_back("change_set_v" + std::to_string(static_cast<int>(v[0])), s);
    }
    for (const auto& [name, raw] : raws) {
        // The stream reader target takes its first byte modulo 3 to pick a path, so 0, 1 and 2 in
        // front select raw, zlib and Base64. The count constructor is needed for the zero byte,
        // because a literal "\0" converts to an empty string.
        write(streams / (name + ".raw"), std::string(1, '\0') + raw);
        // pack gives Base64 text, and decoding that text yields the zlib form, so both seeds carry
        // the same compressed bytes.
        const std::string b64 = pack(raw);
        std::string zlib;
        base64_decode(b64, zlib);
        write(streams / (name + ".zlib"), std::string(1, '\1') + zlib);
        write(streams / (name + ".b64"), std::string(1, '\2') + b64);
    }

    // List entries hold the dataset as Base64 text inside the JSON, so the writer is asked for
    // that encoding directly, without pack.
    for (JsonLayout layout : {JsonLayout::Berlin, JsonLayout::Modern, JsonLayout::Plain}) {
        std::string out;
        append_dataset_list(out, ListKind::DataSets, layout,
                            {{"Q", every_type(StreamEncoding::Base64)}, {"vazio", ""}});
        write(lists / (std::string(layout_name(layout)) + ".json"), out);
    }
    std::string deltas;
    append_dataset_list(deltas, ListKind::Deltas, JsonLayout::Berlin,
                        {{"mtClientes", change_set(StreamEncoding::Base64)}});
    write(lists / "deltas.json", deltas);
    std::string empty;
    append_dataset_list(empty, ListKind::DataSets, JsonLayout::Berlin, {});
    write(lists / "empty.json", empty);
    return 0;
}
