// The real and synthetic samples of ../shared/formats/samples, read at test time: each
// decodes to what the samples' README records, and each real binary file re-encodes byte
// for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "dataset/dataset_codec.h"
#include "dataset/dataset_list.h"
#include "dataset/decimal.h"
#include "dataset/stream_reader.h"
#include "dataset/zlib_codec.h"
#include "shared_dir.h"
#include "stream_builder.h"
#include "test_env.h"
#include "test_util.h"

namespace quorvi::dataset {
namespace {

using test::read_file;
using test::show;

// The samples' folder, or the test skips (fails under CI).
#define SAMPLES_DIR(dir) QUORVI_SHARED_DIR(dir, "formats/samples", "QUORVI_SAMPLES_DIR")

// Expected shape of one column. The size is always compared, so leaving it out is itself a check:
// {"NewCust", DT::Double} requires the decoded column to have size 0.
struct ColumnExpect {
    const char* name;
    DataType type;
    int size = 0;
};

// What one real file must decode to. The columns and the first row may stop short of the file's
// full column list, since the test compares only as many as are given, starting from column 0;
// orders.FDS lists 5 of its 21.
struct FileExpect {
    const char* file;
    // Compared before decoding, so a truncated or altered sample shows up as a size mismatch
    // rather than as a decoding failure.
    std::size_t bytes;
    std::size_t rows;
    // In stream order, because entry i is compared with decoded column i. Leaving one out in the
    // middle would shift all those after it.
    std::vector<ColumnExpect> columns;
    // Each text is what show() returns for the value: "NULL" for a null cell, "<27286 bytes>" for
    // a blob, "1988-12-28 00:00:00.000" for a date and time.
    std::vector<const char*> first_row;  // "*" is not checked
};

using DT = DataType;

// The table is a function-local static, built on the first call and alive until the program ends,
// so the returned reference stays valid. Each file has at least one row, which lets the test read
// row 0 once the row count has matched.
const std::vector<FileExpect>& expectations() {
    static const std::vector<FileExpect> e = {
        {"nextcust.FDS", 908, 1, {{"NewCust", DT::Double}}, {"9851"}},
        {"industry.FDS",
         1482,
         7,
         {{"IND_CODE", DT::Int16},
          {"IND_NAME", DT::AnsiString, 5},
          {"LONG_NAME", DT::AnsiString, 20}},
         {"3579", "SoftW", "Computer Software"}},
        {"country.FDS",
         2749,
         18,
         {{"Name", DT::AnsiString, 24},
          {"Capital", DT::AnsiString, 24},
          {"Continent", DT::AnsiString, 24},
          {"Area", DT::Double},
          {"Population", DT::Double}},
         {"Argentina", "Buenos Aires", "South America", "2777815", "32300003"}},
        {"employee.FDS",
         4500,
         42,
         {{"EmpNo", DT::Int32},
          {"LastName", DT::AnsiString, 20},
          {"FirstName", DT::AnsiString, 15},
          {"PhoneExt", DT::AnsiString, 4},
          {"HireDate", DT::DateTime},
          {"Salary", DT::Double}},
         {"2", "Nelson", "Roberto", "250", "1988-12-28 00:00:00.000", "40000"}},
        {"holdings.FDS",
         3455,
         36,
         {{"ACCT_NBR", DT::Double},
          {"SYMBOL", DT::AnsiString, 7},
          {"SHARES", DT::Double},
          {"PUR_PRICE", DT::Double},
          {"PUR_DATE", DT::Date}},
         {"2094056", "VG", "10000", "11", "1987-09-13"}},
        {"reservat.FDS",
         11680,
         100,
         {{"ResNo", DT::Int32},
          {"EventNo", DT::Int32},
          {"CustNo", DT::Int32},
          {"NumTickets", DT::Int32},
          {"Amt_Paid", DT::Currency},
          {"Pay_Method", DT::AnsiString, 10},
          {"Card_No", DT::AnsiString, 20},
          {"Card_Exp", DT::Date},
          {"Pay_Notes", DT::Memo},
          {"Purge_Date", DT::Date},
          {"Paid", DT::Boolean}},
         {"9", "2", "14", "4", "20", "VISA", "770557078235538241", "1996-11-30", "NULL",
          "1996-06-30", "True"}},
        {"vendors.FDS",
         5260,
         23,
         {{"VendorNo", DT::Double},
          {"VendorName", DT::AnsiString, 30},
          {"Address1", DT::AnsiString, 30},
          {"Address2", DT::AnsiString, 30},
          {"City", DT::AnsiString, 20},
          {"State", DT::AnsiString, 20},
          {"Zip", DT::AnsiString, 10},
          {"Country", DT::AnsiString, 15},
          {"Phone", DT::AnsiString, 15},
          {"FAX", DT::AnsiString, 15},
          {"Preferred", DT::Boolean}},
         {"2014", "Cacor Corporation", "161 Southfield Rd", "NULL", "Southfield", "OH", "60093",
          "U.S.A.", "708-555-9555", "708-555-7547", "True"}},
        {"customer.FDS",
         12218,
         55,
         {{"CustNo", DT::Double},
          {"Company", DT::AnsiString, 30},
          {"Addr1", DT::AnsiString, 30},
          {"Addr2", DT::AnsiString, 30},
          {"City", DT::AnsiString, 15},
          {"State", DT::AnsiString, 20},
          {"Zip", DT::AnsiString, 10},
          {"Country", DT::AnsiString, 20},
          {"Phone", DT::AnsiString, 15},
          {"FAX", DT::AnsiString, 15},
          {"TaxRate", DT::Double},
          {"Contact", DT::AnsiString, 20},
          {"LastInvoiceDate", DT::DateTime}},
         {"1221", "Kauai Dive Shoppe", "*", "*", "*", "*", "*", "*", "*", "*", "8.5",
          "Erica Norman", "1995-02-02 01:05:03.000"}},
        {"orders.FDS",
         30404,
         205,
         {{"OrderNo", DT::Double},
          {"CustNo", DT::Double},
          {"SaleDate", DT::DateTime},
          {"ShipDate", DT::DateTime},
          {"EmpNo", DT::Int32}},
         {"1003", "1351", "1988-04-12 00:00:00.000", "1988-05-03 12:00:00.000", "114"}},
        {"events.FDS",
         622271,
         23,
         {{"EventNo", DT::Int32},
          {"VenueNo", DT::Int32},
          {"Event_Name", DT::AnsiString, 30},
          {"Event_Date", DT::Date},
          {"Event_Time", DT::Time},
          {"Event_Description", DT::Memo},
          {"Ticket_price", DT::Currency},
          {"Event_Photo", DT::Blob}},
         {"1", "5", "Men's Track and Field", "1996-06-15", "10:00:00.000", "*", "5",
          "<27286 bytes>"}},
    };
    return e;
}

// What every one of the real files shares (samples README §1).
void expect_common_structure(const Dataset& ds, const std::string& file) {
    // Adds the file name to each failure reported from this function, since the same checks run
    // for every entry of the table.
    SCOPED_TRACE(file);
    EXPECT_EQ(ds.storage_version, 11);
    EXPECT_TRUE(ds.manager.updates_registry);
    EXPECT_EQ(ds.table.name, "FDMemTable1");
    EXPECT_EQ(ds.table.tab_id, 0);
    EXPECT_FALSE(ds.table.enforce_constraints);
    EXPECT_EQ(ds.table.minimum_capacity, 50);
    EXPECT_FALSE(ds.table.check_not_null);
    EXPECT_FALSE(ds.table.check_read_only);
    EXPECT_TRUE(ds.table.source_name.empty());
    EXPECT_FALSE(ds.table.inline_data_size.has_value());
    EXPECT_TRUE(ds.save_point.has_value());
    // Agrees with the row loop below: with each row Unchanged there is nothing for the change list
    // to hold.
    EXPECT_TRUE(ds.changes.empty());
    // Read under the platform's order-driven rules, every version.
    EXPECT_EQ(ds.versions_out_of_order, 0u);
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        const Row row = ds.row(r);
        // Row ids count from 0 in stored order, so id and index coincide in these files. A failed
        // ASSERT returns from this function only, skipping the column checks; the calling test
        // carries on.
        ASSERT_EQ(row.id(), r);
        ASSERT_EQ(row.state(), RowState::Unchanged);
        // An unchanged row carries its values once, as the original version, and has no current
        // one. That is why the tests in this file read cells through original().
        ASSERT_TRUE(row.original().present());
        ASSERT_FALSE(row.current().present());
    }
    for (std::size_t i = 0; i < ds.columns.size(); ++i) {
        const Column& c = ds.columns[i];
        SCOPED_TRACE(c.name);
        const bool blob = c.type == DataType::Memo || c.type == DataType::Blob;
        // Source ids are one-based while the column index is zero-based: the first column has
        // source id 1.
        EXPECT_EQ(c.source_id, static_cast<int>(i + 1));
        // Searchable and BlobData exclude each other here: memo and blob columns have only
        // BlobData, the other types only Searchable.
        EXPECT_EQ(c.attributes.has(Attribute::Searchable), !blob);
        EXPECT_EQ(c.attributes.has(Attribute::BlobData), blob);
        EXPECT_TRUE(c.attributes.has(Attribute::Base));
        // Nullability is stored twice, as an attribute and as an update option, and the two must
        // agree.
        EXPECT_EQ(c.options.has(UpdateOption::AllowNull), c.attributes.has(Attribute::AllowNull));
        EXPECT_TRUE(c.options.has(UpdateOption::InUpdate));
        EXPECT_TRUE(c.options.has(UpdateOption::InWhere));
        EXPECT_EQ(c.origin_column, c.name);
        EXPECT_TRUE(c.origin_table.empty());
        // In these files an identity column is recognised by its ReadOnly attribute, because
        // AutoInc is not set even there. Such a column has seed and step -1; for the others both
        // must be absent, which is different from being 0. ResNo in reservat.FDS is one example.
        const bool identity = c.attributes.has(Attribute::ReadOnly);
        EXPECT_EQ(c.auto_increment_seed, identity ? std::optional<int>(-1) : std::nullopt);
        EXPECT_EQ(c.auto_increment_step, identity ? std::optional<int>(-1) : std::nullopt);
        EXPECT_FALSE(c.attributes.has(Attribute::AutoInc));
        if (c.type == DataType::Currency) {
            EXPECT_EQ(c.precision, 19);
            EXPECT_EQ(c.scale, 4);
            EXPECT_EQ(c.source_precision, 19);
            EXPECT_EQ(c.source_scale, 4);
        }
        // Holds for columns without a length too: a Double has size 0, so its source size must
        // also be 0.
        EXPECT_EQ(c.source_size, c.size);
    }
}

// Goes from the cheap checks to the strict one: file length, decoded structure, first row, then
// encoding the decoded data set again. The last step covers what the table leaves out, such as
// later rows and unlisted columns. A failed ASSERT in the loop body ends the test, so the
// remaining files are not tried.
TEST(RealSamples, EveryBinaryFileDecodesToItsRecordedStructureAndReencodesByteForByte) {
    SAMPLES_DIR(dir);
    for (const FileExpect& fe : expectations()) {
        SCOPED_TRACE(fe.file);
        const std::filesystem::path path = dir / "real-fds" / fe.file;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        const std::string raw = read_file(path.string());
        ASSERT_EQ(raw.size(), fe.bytes);

        const Dataset ds = read_stream(raw);
        expect_common_structure(ds, fe.file);
        ASSERT_EQ(ds.row_count(), fe.rows);
        // Must be fatal: the loop below indexes ds.columns by the length of the expected list.
        ASSERT_GE(ds.columns.size(), fe.columns.size());
        for (std::size_t i = 0; i < fe.columns.size(); ++i) {
            EXPECT_EQ(ds.columns[i].name, fe.columns[i].name);
            EXPECT_EQ(ds.columns[i].type, fe.columns[i].type) << fe.columns[i].name;
            EXPECT_EQ(ds.columns[i].size, fe.columns[i].size) << fe.columns[i].name;
        }
        const Values first = ds.row(0).original();
        for (std::size_t i = 0; i < fe.first_row.size(); ++i) {
            // Wrapped in a string_view to compare characters; comparing the two const char*
            // directly would compare addresses.
            if (std::string_view(fe.first_row[i]) == "*") continue;
            EXPECT_EQ(show(first[i]), fe.first_row[i]) << ds.columns[i].name;
        }

        std::string again;
        encode_dataset(ds, again, StreamEncoding::Raw);
        // Compared inside EXPECT_TRUE instead of with EXPECT_EQ, so that a failure prints this
        // message and not two binary streams of up to 622271 bytes.
        EXPECT_TRUE(again == raw) << "re-encoded stream differs from the real file";

        // The packed form carries the same bytes through zlib and Base64.
        std::string packed;
        encode_dataset(ds, packed, StreamEncoding::Base64);
        // Only the unpacked bytes are compared here. The exact packed text is checked by the
        // Berlin sample test below.
        EXPECT_TRUE(unpack(packed, {}) == raw);
    }
}

// Covers facts that the expectations table has no place for: nullability per column, columns
// beyond the listed ones, and values in rows after the first.
TEST(RealSamples, RecordedDetailsOfIndividualFiles) {
    SAMPLES_DIR(dir);
    const Dataset orders = read_stream(read_file((dir / "real-fds/orders.FDS").string()));
    ASSERT_EQ(orders.columns.size(), 21u);
    for (const Column& c : orders.columns) {
        // Of the 21 columns only these two refuse null; the check works in both directions, so a
        // column wrongly marked as required fails as well.
        const bool required = c.name == "CustNo" || c.name == "EmpNo";
        EXPECT_EQ(c.allows_null(), !required) << c.name;
    }
    const Values o = orders.row(0).original();
    // Looked up by name because these columns lie beyond the five listed in the table. The result
    // of column_index is dereferenced directly, so the name has to exist in the file.
    EXPECT_EQ(show(o[*orders.column_index("ItemsTotal")]), "1250");
    EXPECT_EQ(show(o[*orders.column_index("TaxRate")]), "4.5");
    EXPECT_EQ(show(o[*orders.column_index("Freight")]), "0");

    // Pay_Notes is NULL in every row; ResNo is the identity column.
    const Dataset reservat = read_stream(read_file((dir / "real-fds/reservat.FDS").string()));
    const std::size_t notes = *reservat.column_index("Pay_Notes");
    for (std::size_t r = 0; r < reservat.row_count(); ++r) {
        EXPECT_TRUE(reservat.row(r).original()[notes].is_null());
    }
    EXPECT_TRUE(reservat.columns[0].attributes.has(Attribute::ReadOnly));
    // The ReadOnly attribute and the ReadOnly update option are separate flags: the identity
    // column has the first without the second. Deriving one from the other while decoding would
    // fail here.
    EXPECT_FALSE(reservat.columns[0].options.has(UpdateOption::ReadOnly));

    const Dataset events = read_stream(read_file((dir / "real-fds/events.FDS").string()));
    EXPECT_TRUE(events.columns[0].attributes.has(Attribute::ReadOnly));
    const Values e = events.row(0).original();
    // Index 5 is Event_Description, which the expectations table leaves unchecked with "*".
    EXPECT_FALSE(e[5].text().empty());  // the memo, stored after the normal values
}

// The real version-15 JSON storage sample (FireDAC's sfJSON form) carries the property set
// of the newer storage version. Built into a binary version-15 stream with the same objects,
// properties and values (the sfJSON rules of dataset-binary.md §13 reversed), it must read
// back as the samples' README records it.
std::string v15_binary_from_json_storage(const nlohmann::ordered_json& fdbs) {
    // The version comes from the JSON itself, so the stream announces the same storage version as
    // the sample. A missing key makes at() throw, which fails the test.
    test::StreamBuilder b(static_cast<std::uint16_t>(fdbs.at("Version").get<int>()));
    // Filled while Column objects are visited and read when row values are written, so the columns
    // must come before the rows in the JSON. The position in this list is the column number
    // written with each cell.
    std::vector<std::pair<std::string, std::string>> columns;  // name, type

    // The JSON stores enumeration values without their prefix, so "Int32" under DataType becomes
    // "dtInt32" and "Unchanged" under RowState would become "rsUnchanged". An empty result means
    // that the key holds an ordinary string.
    auto prefix_enum = [](const std::string& key, const std::string& v) -> std::string {
        if (key == "DataType" || key == "SourceDataType") return "dt" + v;
        if (key == "RowState" || key == "RowPriorState") return "rs" + v;
        return "";
    };
    // Writes one object and everything nested in it. It is a std::function because the lambda
    // calls itself by name, which a lambda held in an auto variable cannot do. The captures are
    // references to locals, so it is usable only within this function.
    std::function<void(const std::string&, const nlohmann::ordered_json&)> object =
        [&](const std::string& cls, const nlohmann::ordered_json& o) {
            b.obj(cls);
            // First pass: scalar properties only, in JSON order. Nested objects wait for the
            // second pass, so an object's own properties precede its children even where the JSON
            // mixes them.
            for (const auto& [key, v] : o.items()) {
                // The class entry names the object and is not a property of it; for array items it
                // has already been used as the object's name.
                if (key == "class") continue;
                if (v.is_boolean()) b.b(key, v.get<bool>());
                // Integers only. A fractional number or a null matches none of these branches and
                // is left out of the stream.
                if (v.is_number_integer()) b.i(key, v.get<int>());
                if (v.is_string()) {
                    const std::string e = prefix_enum(key, v.get<std::string>());
                    e.empty() ? b.s(key, v.get<std::string>()) : b.e(key, e);
                }
            }
            // Noted before the children are visited. The type is kept in its JSON form, without
            // the prefix, which is the form the cell branches below compare with.
            if (cls == "Column") {
                columns.emplace_back(o.at("Name").get<std::string>(),
                                     o.at("DataType").get<std::string>());
            }
            for (const auto& [key, v] : o.items()) {
                if (v.is_array()) {
                    // An array turns into an object named after its key, wrapping one object per
                    // item. Items without a class are written as "Row".
                    b.obj(key);
                    for (const auto& item : v)
                        object(item.value("class", std::string("Row")), item);
                    b.end();
                } else if (v.is_object() && key == "Original") {
                    b.obj(key);
                    // Row values are keyed by name in the JSON but by column number in the stream.
                    // Walking the column list gives that number and writes the cells in column
                    // order, whatever order the JSON has them in.
                    for (std::size_t c = 0; c < columns.size(); ++c) {
                        // A cell missing from the JSON is not written at all, and no placeholder
                        // takes its place.
                        if (!v.contains(columns[c].first)) continue;
                        const auto& cell = v.at(columns[c].first);
                        const auto col = static_cast<std::uint16_t>(c);
                        if (columns[c].second == "Int32") {
                            b.int32(col, cell.get<int>());
                        } else if (columns[c].second == "AnsiString") {
                            b.ansi(col, cell.get<std::string>());
                        } else if (columns[c].second == "FmtBCD") {
                            std::string bcd;
                            // dump() gives the JSON number as text, which is parsed as a decimal
                            // and appended in BCD form: the cell 5000 goes through "5000". The
                            // parse result is dereferenced, so the cell has to be a plain number;
                            // a JSON string would arrive with its quotes.
                            decimal::append_bcd(*decimal::parse(cell.dump()), bcd);
                            b.u16(col).raw(bcd);
                        } else {
                            // Records a failure without stopping, and the cell is left out. A
                            // sample with another column type needs its own branch here.
                            ADD_FAILURE() << "type " << columns[c].second << " not expected";
                        }
                    }
                    b.end();
                } else if (v.is_object()) {
                    // A single nested object is named by its key, unlike array items, which are
                    // named by their class.
                    object(key, v);
                }
            }
            // Closes the object opened at the top of this lambda; each obj() needs its own end(),
            // or the nesting of the stream breaks.
            b.end();
        };
    object("Manager", fdbs.at("Manager"));
    return b.bytes();
}

TEST(RealSamples, Version15PropertySetOfTheJsonStorageSample) {
    SAMPLES_DIR(dir);
    // ordered_json keeps the members in document order. The default json type sorts its keys,
    // which would change the order of the properties and could put rows ahead of the columns they
    // depend on.
    const auto json = nlohmann::ordered_json::parse(
        read_file((dir / "real-json-storage-v15-QueryTanqueCons.json").string()));
    const Dataset ds = read_stream(v15_binary_from_json_storage(json.at("FDBS")));

    EXPECT_EQ(ds.storage_version, 15);
    EXPECT_EQ(ds.table.name, "QueryTanqueCons");
    EXPECT_EQ(ds.table.source_name, "tb_tanque");
    EXPECT_EQ(ds.table.source_id, 1);
    EXPECT_EQ(ds.table.tab_id, 0);
    EXPECT_FALSE(ds.table.enforce_constraints);
    EXPECT_EQ(ds.table.minimum_capacity, 50);
    EXPECT_TRUE(ds.table.check_not_null);  // absent: its default
    EXPECT_TRUE(ds.table.check_read_only);
    // Unlike the version-11 files, which all have a save point.
    EXPECT_FALSE(ds.save_point.has_value());

    ASSERT_EQ(ds.columns.size(), 5u);
    for (const Column& c : ds.columns) {
        EXPECT_EQ(c.source_name, c.name);
        EXPECT_EQ(c.source_generator, "G_ID_TANQUE");
        EXPECT_FALSE(c.origin_table.empty());
    }
    const Column& id = ds.columns[0];
    EXPECT_EQ(id.type, DataType::Int32);
    // Compares the whole set, so an unexpected extra flag fails just as a missing one does. Here
    // the identity column does have AutoInc, in contrast to the version-11 files.
    EXPECT_EQ(id.attributes, (Attributes{Attribute::Searchable, Attribute::AllowNull,
                                         Attribute::AutoInc, Attribute::Base}));
    EXPECT_EQ(id.auto_increment_seed, -1);
    EXPECT_EQ(id.auto_increment_step, -1);
    EXPECT_EQ(id.options,
              (UpdateOptions{UpdateOption::AllowNull, UpdateOption::InUpdate, UpdateOption::InWhere,
                             UpdateOption::InKey, UpdateOption::AfterInsChanged}));
    // The two required columns. Their option sets are compared in full, which also shows that
    // AllowNull is missing from the options and not only from the attributes.
    for (std::size_t k : {1u, 3u}) {
        EXPECT_FALSE(ds.columns[k].allows_null()) << ds.columns[k].name;
        EXPECT_EQ(ds.columns[k].options,
                  (UpdateOptions{UpdateOption::InUpdate, UpdateOption::InWhere}));
    }
    EXPECT_EQ(ds.columns[2].type, DataType::FmtBCD);
    EXPECT_EQ(ds.columns[2].precision, 18);
    EXPECT_EQ(ds.columns[2].scale, 2);
    EXPECT_EQ(ds.columns[2].source_precision, 18);
    EXPECT_EQ(ds.columns[2].source_scale, 2);
    const Column& prod = ds.columns[4];
    EXPECT_EQ(prod.type, DataType::AnsiString);
    EXPECT_EQ(prod.size, 50);
    // This column originates in a table other than the source table tb_tanque. In keeping with
    // that, it lacks the Base attribute and the InUpdate and InWhere options, and is ReadOnly.
    EXPECT_EQ(prod.origin_table, "TB_PRODUTO");
    EXPECT_EQ(prod.origin_column, "DESCRICAO");
    EXPECT_EQ(prod.attributes,
              (Attributes{Attribute::Searchable, Attribute::AllowNull, Attribute::Default}));
    EXPECT_EQ(prod.options,
              (UpdateOptions{UpdateOption::AllowNull, UpdateOption::ReadOnly,
                             UpdateOption::AfterInsChanged, UpdateOption::AfterUpdChanged}));

    ASSERT_EQ(ds.row_count(), 1u);
    EXPECT_EQ(ds.row(0).state(), RowState::Unchanged);  // no RowState written
    EXPECT_EQ(ds.row(0).id(), 0u);
    const Values v = ds.row(0).original();
    EXPECT_EQ(show(v[0]), "1");
    EXPECT_EQ(show(v[1]), "1");
    // The column has scale 2, yet the value shows as "5000", without trailing zeros.
    EXPECT_EQ(show(v[2]), "5000");
    EXPECT_EQ(show(v[3]), "1");
    EXPECT_EQ(show(v[4]), "GASOLINA");
}

// Checks the list format in both directions: the response is read and its entries compared with
// the real files, then the same response is written again and compared as text.
TEST(SyntheticSamples, BerlinResponseCarriesTheTwoRealStreams) {
    SAMPLES_DIR(dir);
    const std::string text =
        read_file((dir / "synthetic/rest-response-FDJSONDataSets-berlin-layout.json").string());
    const auto envelope = nlohmann::json::parse(text);
    const DatasetList list = read_dataset_list(envelope.at("result").at(0));
    EXPECT_EQ(list.kind, ListKind::DataSets);
    EXPECT_EQ(list.layout, JsonLayout::Berlin);
    // Fatal, because items 0 and 1 are indexed directly below.
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].name, "nextcust");
    EXPECT_EQ(list.items[1].name, "industry");
    for (const DatasetListEntry& item : list.items) {
        // Each entry is named after the file it was made from: "nextcust" is compared with
        // nextcust.FDS.
        const std::string real = read_file((dir / "real-fds" / (item.name + ".FDS")).string());
        EXPECT_TRUE(unpack(item.base64_text, {}) == real) << item.name;
        // zlib level 6 and CR LF every 76 characters, as the platform packs it.
        EXPECT_EQ(pack(real), item.base64_text) << item.name;
    }
    const std::vector<Dataset> sets = decode_datasets(list);
    // The decoded sets keep the order of the list, so index 1 is industry, with the 7 rows
    // recorded in the expectations table.
    EXPECT_EQ(sets[1].row_count(), 7u);

    // The same list written by us is the same text.
    std::string again = R"({"result":[)";
    // Appends to the text already in the string, so the envelope around the list is written by
    // hand here. The stored Base64 texts are passed on unchanged, which leaves only the JSON
    // layout under test.
    append_dataset_list(again, ListKind::DataSets, JsonLayout::Berlin,
                        {{list.items[0].name, list.items[0].base64_text},
                         {list.items[1].name, list.items[1].base64_text}});
    again += "]}";
    // Compared with the raw file text and not with the parsed JSON, so key order and spacing count
    // as well.
    EXPECT_EQ(again, text);
}

}  // namespace
}  // namespace quorvi::dataset
