/*
 * Turns rows handed over value by value into the binary storage stream, raw or packed as Base64.
 * The constructor writes what precedes the rows; the caller then repeats begin_row(),
 * begin_version(), one value call per column in column order, and end_row(), and closes with
 * finish(), while state_ rejects calls out of turn. Cells gather in body_, those of late columns
 * in late_values_ until their version closes, and flush() passes body_ on. Names go out as indexes
 * into a dictionary that grows on the way, so it comes last, and the header that locates it is
 * filled in at the end.
 */
#include "dataset/stream_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "dataset/decimal.h"
#include "dataset/stream_schema.h"
#include "dataset/text.h"
#include "dataset/wire.h"
#include "dataset/zlib_codec.h"

namespace quorvi::dataset {
namespace {

// Body bytes that must have gathered before flush() passes them on unforced. This is tested only
// as a row ends, so one large row can make the buffer grow well past it.
constexpr std::size_t flush_threshold = 64 * 1024;

// The schema lists the attributes, the update options and the row versions in the order of
// their sets, so the i-th member is named by the i-th entry from the first of its run.
using stream_schema::ObjectClass;
using stream_schema::Property;
static_assert(int(Property::Expr) - int(Property::Searchable) + 1 == attribute_count);
static_assert(int(Property::OAfterUpdChanged) - int(Property::OAllowNull) + 1 ==
              update_option_count);
static_assert(int(ObjectClass::Proposed) - int(ObjectClass::Original) == 2);

// From Property::Searchable, an i of 1 gives AllowNull; from ObjectClass::Original, an i of 2
// gives Proposed. The type of first picks the name table at compile time.
template <typename First>
std::string_view nth_name(First first, std::size_t i) {
    using U = std::underlying_type_t<First>;
    const auto e = static_cast<First>(static_cast<U>(first) + static_cast<U>(i));
    if constexpr (std::is_same_v<First, Property>) {
        return stream_schema::property_name(e);
    } else {
        return stream_schema::class_name(e);
    }
}

// "{8-4-4-4-12}" or without braces, to the stream's 16 bytes.
bool parse_guid(std::string_view s, std::uint8_t* out) {
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') {
        return false;
    }
    std::string hex;
    // A hyphen anywhere but in the four places leaves fewer than 32 digits here, and the field
    // that runs into the string's end then fails.
    for (char c : s) {
        if (c != '-') hex.push_back(c);
    }
    auto field = [&](std::size_t pos, std::size_t len, std::uint64_t& v) {
        auto [p, ec] = std::from_chars(hex.data() + pos, hex.data() + pos + len, v, 16);
        return ec == std::errc{} && p == hex.data() + pos + len;
    };
    std::uint64_t d1, d2, d3;
    if (!field(0, 8, d1) || !field(8, 4, d2) || !field(12, 4, d3)) return false;
    out = wire::put32(out, static_cast<std::uint32_t>(d1));
    out = wire::put16(out, static_cast<std::uint16_t>(d2));
    out = wire::put16(out, static_cast<std::uint16_t>(d3));
    // The first three fields go out as numbers, the last eight bytes one by one in the order of
    // the text. On failure part of out may already be written, so the caller must not commit it.
    for (std::size_t k = 0; k < 8; ++k) {
        std::uint64_t b;
        if (!field(16 + 2 * k, 2, b)) return false;
        out[k] = static_cast<std::uint8_t>(b);
    }
    return true;
}

}  // namespace

// Moves the contents to a block with at least n free bytes, starting at 128 KiB and doubling: with
// 100 KiB in a block of 128 and an n of 50 KiB, the new block has 256. Pointers into the old block
// are dead afterwards, so a reserved slot has to be filled and committed before the next reserve()
// on the same buffer.
void StreamWriter::Buffer::grow(std::size_t n) {
    std::size_t cap = cap_ == 0 ? flush_threshold * 2 : cap_ * 2;
    while (cap - size_ < n) cap *= 2;
    // Written before it is read: no zero-filling.
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(cap);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    cap_ = cap;
}

void StreamWriter::Buffer::append(const std::uint8_t* p, std::size_t n) {
    std::uint8_t* d = reserve(n);
    if (n > 0) std::memcpy(d, p, n);
    commit(d + n);
}

StreamWriter::StreamWriter(std::string& out, StreamEncoding encoding, std::vector<Column> columns,
                           WriteOptions options)
    : out_(out), encoding_(encoding), columns_(std::move(columns)), options_(std::move(options)) {
    // Cells carry their column's number in 16 bits. This check and the one on types come before
    // anything is appended to out_, so a refused column list leaves it as it was.
    if (columns_.size() > 0xFFFF) throw WriteError("a dataset holds at most 65535 columns");
    for (const Column& c : columns_) {
        if (c.type == DataType::Unknown || is_reference_type(c.type) ||
            static_cast<std::size_t>(c.type) >= data_type_count) {
            throw WriteError("column \"" + c.name + "\" has a type the stream cannot carry");
        }
        late_.push_back(is_late_type(c.type));
    }
    if (encoding_ == StreamEncoding::Raw) {
        // The caller's string may already hold text, so the stream's start is kept, as a position
        // because appending can move the string's memory. The zero bytes keep room for the header
        // that finish() copies over them.
        raw_start_ = out_.size();
        out_.append(StreamPacker::header_size, '\0');
    } else {
        packer_ = std::make_unique<StreamPacker>(
            out_, encoding_ == StreamEncoding::Base64 ? LineBreaks::CrLf : LineBreaks::JsonCrLf);
    }
    write_header();
}

// Does not call finish(): a writer dropped before that leaves a stream without its dictionary and
// header.
StreamWriter::~StreamWriter() = default;

// Gives a name's index in the dictionary, adding the name at first use. The header makes Manager
// 0, UpdatesRegistry 1, TableList 2 and Table 3. Column names and captions do not pass through
// here; they are written in full by prop_string().
std::uint16_t StreamWriter::name(std::string_view n) {
    auto it = dictionary_index_.find(n);
    if (it != dictionary_index_.end()) return it->second;
    const auto index = static_cast<std::uint16_t>(dictionary_.size());
    dictionary_.push_back(n);
    dictionary_index_.emplace(n, index);
    return index;
}

void StreamWriter::put_raw(const void* p, std::size_t n) {
    body_.append(static_cast<const std::uint8_t*>(p), n);
}

// An object opens with 0xFF and the index of its class and closes with a bare 0xFE, so the calls
// must pair up like brackets. The index gets one byte, which means that a class name has to enter
// the dictionary among its first 256 names.
void StreamWriter::begin_object(std::string_view class_name) {
    const std::uint8_t b[2] = {0xFF, static_cast<std::uint8_t>(name(class_name))};
    put_raw(b, 2);
}

void StreamWriter::end_object() {
    const std::uint8_t b = 0xFE;
    put_raw(&b, 1);
}

void StreamWriter::prop_bool(std::string_view n, bool v) {
    std::uint8_t* p = body_.reserve(3);
    p = wire::put16(p, name(n));
    *p++ = v ? 1 : 0;
    body_.commit(p);
}

void StreamWriter::prop_int(std::string_view n, std::int32_t v) {
    std::uint8_t* p = body_.reserve(6);
    p = wire::put16(p, name(n));
    body_.commit(wire::put32(p, static_cast<std::uint32_t>(v)));
}

void StreamWriter::prop_uint(std::string_view n, std::uint32_t v) {
    std::uint8_t* p = body_.reserve(6);
    p = wire::put16(p, name(n));
    body_.commit(wire::put32(p, v));
}

// A byte of UTF-8 never needs more than two bytes of UTF-16, so twice the input is room enough.
// The length stands before the text but is known only after the conversion, so the text is placed
// 4 bytes further on and the count, in bytes, is filled in afterwards: "Id" gives a count of 4.
void StreamWriter::prop_string(std::string_view n, std::string_view utf8) {
    const std::uint16_t index = name(n);
    std::uint8_t* p = body_.reserve(6 + 2 * utf8.size());
    p = wire::put16(p, index);
    const std::size_t len = text::utf8_to_utf16le(utf8, reinterpret_cast<char*>(p + 4));
    wire::put32(p, static_cast<std::uint32_t>(len));
    body_.commit(p + 4 + len);
}

void StreamWriter::prop_enum(std::string_view n, std::string_view identifier) {
    // The value's name enters the dictionary before the property's.
    const std::uint16_t value = name(identifier);
    const std::uint16_t prop = name(n);
    std::uint8_t* p = body_.reserve(4);
    p = wire::put16(p, prop);
    body_.commit(wire::put16(p, value));
}

// Leaves Manager, TableList, Table and RowList open so that rows can follow straight on; finish()
// closes them from the inside out.
void StreamWriter::write_header() {
    begin_object("Manager");
    prop_bool("UpdatesRegistry", true);
    begin_object("TableList");
    begin_object("Table");
    if (!options_.table_name.empty()) prop_string("Name", options_.table_name);
    prop_int("TabID", 0);
    prop_bool("EnforceConstraints", false);
    prop_int("MinimumCapacity", 50);
    prop_bool("CheckNotNull", false);
    prop_bool("CheckReadOnly", false);
    begin_object("ColumnList");
    // Keep every string column inline (with the other values) however a client compares
    // sizes: in characters or in bytes.
    std::int64_t widest = 0;
    // Sizes are doubled in 64 bits, where twice INT32_MAX still fits, and clamped when written. A
    // WideString column of size 600 counts as 1200 and brings an InlineDataSize of 1200; an
    // AnsiString column of size 1000 does not exceed the limit and brings none.
    for (const Column& c : columns_) {
        if (c.type == DataType::AnsiString) widest = std::max<std::int64_t>(widest, c.size);
        if (c.type == DataType::WideString)
            widest = std::max<std::int64_t>(widest, 2 * std::int64_t{c.size});
    }
    if (widest > 1000) {
        prop_int("InlineDataSize",
                 static_cast<std::int32_t>(std::min<std::int64_t>(widest, INT32_MAX)));
    }
    for (const Column& c : columns_) write_column(c);
    end_object();
    begin_object("ConstraintList");
    prop_bool("Enforce", false);
    end_object();
    begin_object("ViewList");
    end_object();
    begin_object("RowList");
}

// Leaves out empty texts, zero numbers and flags that are not set. The optional auto-increment
// fields differ: once they hold a value it is written, even if it is false or 0.
void StreamWriter::write_column(const Column& c) {
    begin_object("Column");
    prop_string("Name", c.name);
    if (!c.source_name.empty()) prop_string("SourceName", c.source_name);
    if (c.source_id != 0) prop_int("SourceID", c.source_id);
    prop_enum("DataType", data_type_identifier(c.type));
    if (c.precision != 0) prop_int("Precision", c.precision);
    if (c.scale != 0) prop_int("Scale", c.scale);
    if (c.size != 0) prop_int("Size", c.size);
    for (std::size_t i = 0; i < attribute_count; ++i) {
        if (c.attributes.has(static_cast<Attribute>(i)))
            prop_bool(nth_name(Property::Searchable, i), true);
    }
    if (c.auto_increment) prop_bool("AutoIncrement", *c.auto_increment);
    if (c.auto_increment_seed) prop_int("AutoIncrementSeed", *c.auto_increment_seed);
    if (c.auto_increment_step) prop_int("AutoIncrementStep", *c.auto_increment_step);
    if (!c.caption.empty()) prop_string("Caption", c.caption);
    if (!c.expression.empty()) prop_string("Expression", c.expression);
    for (std::size_t i = 0; i < update_option_count; ++i) {
        if (c.options.has(static_cast<UpdateOption>(i)))
            prop_bool(nth_name(Property::OAllowNull, i), true);
    }
    if (!c.origin_table.empty()) prop_string("OriginTabName", c.origin_table);
    if (!c.origin_column.empty()) prop_string("OriginColName", c.origin_column);
    if (c.source_type) prop_enum("SourceDataType", data_type_identifier(*c.source_type));
    if (c.source_precision != 0) prop_int("SourcePrecision", c.source_precision);
    if (c.source_scale != 0) prop_int("SourceScale", c.source_scale);
    if (c.source_size != 0) prop_int("SourceSize", c.source_size);
    if (!c.source_type_name.empty()) prop_string("SourceDataTypeName", c.source_type_name);
    if (!c.source_directory.empty()) prop_string("SourceDirectory", c.source_directory);
    if (!c.source_generator.empty()) prop_string("SourceGenerator", c.source_generator);
    end_object();
}

void StreamWriter::flush(bool force) {
    if (!force && body_.size() < flush_threshold) return;
    if (body_.size() == 0) return;
    if (packer_) {
        packer_->body(body_.data(), body_.size());
    } else {
        out_.append(reinterpret_cast<const char*>(body_.data()), body_.size());
    }
    // Sums up what has left the buffer, since finish() needs the full length to place the
    // dictionary.
    body_size_ += body_.size();
    body_.clear();
}

void StreamWriter::begin_row(RowState state, std::optional<std::uint32_t> id) {
    if (state_ != State::Rows) {
        throw WriteError(state_ == State::Finished ? "the stream is finished"
                                                   : "begin_row() before end_row()");
    }
    // Without an id the row gets its number counted from 0, whatever ids went before: after one
    // row with the id 10, the next gets 1.
    const std::uint32_t row_id = id.value_or(static_cast<std::uint32_t>(rows_));
    begin_object("Row");
    prop_uint("RowID", row_id);
    prop_enum("RowState", row_state_identifier(state));
    if (options_.change_journal && state != RowState::Unchanged) changed_rows_.push_back(row_id);
    state_ = State::InRow;
    last_version_ = -1;
}

// Closes the version before it if one is open. Versions may be left out but not repeated or
// reordered: Original then Proposed passes as 0 and 2, while Current after Proposed throws.
// begin_row() sets last_version_ to -1, so a row may start with any of them.
void StreamWriter::begin_version(RowVersion version) {
    if (state_ == State::InVersion) close_version();
    if (state_ != State::InRow) throw WriteError("begin_version() outside a row");
    const int v = static_cast<int>(version);
    if (v <= last_version_) {
        throw WriteError("row versions come once each, in the order Original, Current, Proposed");
    }
    begin_object(nth_name(ObjectClass::Original, static_cast<std::size_t>(v)));
    last_version_ = v;
    column_ = 0;
    state_ = State::InVersion;
}

// Nulls count as values here, because null() moves column_ on too. A version with too few values
// is an error and is not filled up with nulls.
void StreamWriter::close_version() {
    if (column_ != columns_.size()) {
        throw WriteError("row " + std::to_string(rows_) + " has " + std::to_string(column_) +
                         " values for " + std::to_string(columns_.size()) + " columns");
    }
    // Blob-like values follow all the others.
    if (late_values_.size() > 0) {
        // Each cell carries its column's number, which is what lets these stand out of column
        // order.
        body_.append(late_values_.data(), late_values_.size());
        late_values_.clear();
    }
    end_object();
    state_ = State::InRow;
}

void StreamWriter::end_row() {
    if (state_ == State::InVersion) close_version();
    if (state_ != State::InRow) throw WriteError("end_row() outside a row");
    end_object();
    ++rows_;
    state_ = State::Rows;
    flush();
}

// Closes what write_header() left open, adds the journal and the dictionary, then supplies the
// header. A second call does nothing.
void StreamWriter::finish() {
    if (state_ == State::Finished) return;
    if (state_ != State::Rows) throw WriteError("finish() inside a row");
    end_object();  // RowList
    end_object();  // Table
    end_object();  // TableList
    begin_object("RelationList");
    end_object();
    begin_object("UpdatesJournal");
    if (options_.save_point) prop_uint("SavePoint", *options_.save_point);
    begin_object("Changes");
    std::uint32_t number = 0;
    // Numbers the changes from 1 in the order of the rows. Without the change_journal option the
    // list is empty, and so is Changes.
    for (std::uint32_t row_id : changed_rows_) {
        begin_object("Change");
        prop_int("TabID", 0);
        prop_uint("RowID", row_id);
        prop_uint("ChangeNumber", ++number);
        end_object();
    }
    end_object();  // Changes
    end_object();  // UpdatesJournal
    end_object();  // Manager
    // The dictionary starts here, after the header, the bytes already flushed and those still in
    // body_. The sum is taken before the names are appended, and after the last object and
    // property, since those can still add names.
    const std::uint64_t offset = StreamPacker::header_size + body_size_ + body_.size();
    if (offset > std::numeric_limits<std::uint32_t>::max()) {
        throw WriteError("the stream exceeds 4 GiB");
    }
    // Each name follows a 16-bit length in bytes. No count precedes the list, which runs to the
    // end of the stream.
    for (std::string_view n : dictionary_) {
        std::uint8_t* p = body_.reserve(2 + 2 * n.size());
        const std::size_t len = text::utf8_to_utf16le(n, reinterpret_cast<char*>(p + 2));
        wire::put16(p, static_cast<std::uint16_t>(len));
        body_.commit(p + 2 + len);
    }
    flush(true);
    std::uint8_t header[StreamPacker::header_size] = {'A', 'D', 'B', 'S'};
    wire::put16(header + 4, storage_version);
    wire::put32(header + 8, static_cast<std::uint32_t>(offset));
    if (packer_) {
        packer_->finish(header);
    } else {
        std::memcpy(out_.data() + raw_start_, header, sizeof header);
    }
    state_ = State::Finished;
}

std::size_t StreamWriter::encoded_chars() const {
    return packer_ ? packer_->chars() : 0;
}

// Cells ---------------------------------------------------------------------------------

const Column& StreamWriter::next_column() {
    // Checks the call and gives the current column without moving on, which is left to
    // cell_commit() and null(). A method may therefore call it and still pass the value to another
    // that calls it again, as date() does with day_number().
    if (state_ != State::InVersion) throw WriteError("a value outside a row version");
    if (column_ >= columns_.size()) {
        throw WriteError("more values than the " + std::to_string(columns_.size()) +
                         " columns in row " + std::to_string(rows_));
    }
    return columns_[column_];
}

// Writes the column's number and returns the place for the value. Nothing counts until
// cell_commit(), so a check that throws in between leaves no half cell behind. column_ must not
// change between the two calls, as both choose the buffer by it.
std::uint8_t* StreamWriter::cell_slot(std::size_t value_bytes) {
    Buffer& b = late_[column_] ? late_values_ : body_;
    std::uint8_t* p = b.reserve(2 + value_bytes);
    return wire::put16(p, static_cast<std::uint16_t>(column_));
}

void StreamWriter::cell_commit(std::uint8_t* end) {
    (late_[column_] ? late_values_ : body_).commit(end);
    ++column_;
}

// Throws, as out_of_range() does, and does not come back: the switches that call it leave their
// pointer unset on that path.
void StreamWriter::mismatch(std::string_view what) {
    const Column& c = columns_[column_];
    throw WriteError("column \"" + c.name + "\" (" + std::string(data_type_identifier(c.type)) +
                     ") cannot take " + std::string(what));
}

void StreamWriter::out_of_range(std::string_view value) {
    const Column& c = columns_[column_];
    throw WriteError("value " + std::string(value) + " is out of range for column \"" + c.name +
                     "\" (" + std::string(data_type_identifier(c.type)) + ")");
}

// Writes no cell at all; the missing column number is what marks the null.
void StreamWriter::null() {
    next_column();
    ++column_;
}

// A Boolean column takes two bytes, the value and a zero. Integer columns get 0 or 1, and other
// types, floating-point ones included, are refused.
void StreamWriter::boolean(bool v) {
    const Column& c = next_column();
    if (c.type == DataType::Boolean) {
        std::uint8_t* p = cell_slot(2);
        p[0] = v ? 1 : 0;
        p[1] = 0;
        cell_commit(p + 2);
    } else if (is_integer_type(c.type)) {
        put_integer(v ? 1 : 0);
    } else {
        mismatch("a Boolean");
    }
}

void StreamWriter::int64(std::int64_t v) {
    next_column();
    put_integer(v);
}

// Checks the range, then writes the value at the column's own width: 200 fits a Byte column but is
// refused for an SByte. The floating-point and BCD cases return instead of breaking, because
// put_double() and put_decimal() have already committed the cell and a second commit would skip a
// column.
void StreamWriter::put_integer(std::int64_t v) {
    const DataType t = columns_[column_].type;
    auto in = [&](std::int64_t lo, std::int64_t hi) {
        if (v < lo || v > hi) out_of_range(std::to_string(v));
    };
    std::uint8_t* p;
    switch (t) {
        case DataType::Boolean:
            p = cell_slot(2);
            p = wire::put16(p, v != 0 ? 1 : 0);
            break;
        case DataType::SByte:
            in(INT8_MIN, INT8_MAX);
            p = cell_slot(1);
            *p++ = static_cast<std::uint8_t>(v);
            break;
        case DataType::Byte:
            in(0, UINT8_MAX);
            p = cell_slot(1);
            *p++ = static_cast<std::uint8_t>(v);
            break;
        case DataType::Int16:
            in(INT16_MIN, INT16_MAX);
            p = wire::put16(cell_slot(2), static_cast<std::uint16_t>(v));
            break;
        case DataType::UInt16:
            in(0, UINT16_MAX);
            p = wire::put16(cell_slot(2), static_cast<std::uint16_t>(v));
            break;
        case DataType::Int32:
            in(INT32_MIN, INT32_MAX);
            p = wire::put32(cell_slot(4), static_cast<std::uint32_t>(v));
            break;
        case DataType::UInt32:
            in(0, UINT32_MAX);
            p = wire::put32(cell_slot(4), static_cast<std::uint32_t>(v));
            break;
        case DataType::Int64:
            p = wire::put64(cell_slot(8), static_cast<std::uint64_t>(v));
            break;
        case DataType::UInt64:
            // Only shuts out negative numbers; values above INT64_MAX come in through uint64() or
            // put_decimal().
            in(0, INT64_MAX);
            p = wire::put64(cell_slot(8), static_cast<std::uint64_t>(v));
            break;
        case DataType::Currency:
            // Currency is stored in units of 1/10000, so 12 becomes 120000, and these bounds keep
            // the product within 64 bits.
            in(INT64_MIN / 10000, INT64_MAX / 10000);
            p = wire::put64(cell_slot(8), static_cast<std::uint64_t>(v * 10000));
            break;
        case DataType::Single:
        case DataType::Double:
        case DataType::Extended:
            put_double(static_cast<double>(v));
            return;
        case DataType::BCD:
        case DataType::FmtBCD:
            put_decimal(std::to_string(v));
            return;
        default:
            mismatch("an integer");
    }
    cell_commit(p);
}

void StreamWriter::uint64(std::uint64_t v) {
    const Column& c = next_column();
    if (v <= static_cast<std::uint64_t>(INT64_MAX)) {
        put_integer(static_cast<std::int64_t>(v));
    } else if (c.type == DataType::UInt64) {
        cell_commit(wire::put64(cell_slot(8), v));
    } else if (is_float_type(c.type)) {
        put_double(static_cast<double>(v));
    } else if (is_bcd_type(c.type)) {
        put_decimal(std::to_string(v));
    } else if (is_integer_type(c.type) || c.type == DataType::Currency) {
        out_of_range(std::to_string(v));
    } else {
        mismatch("an integer");
    }
}

void StreamWriter::put_double(double v) {
    std::uint8_t* p;
    switch (columns_[column_].type) {
        case DataType::Single:
            p = wire::put_float(cell_slot(4), static_cast<float>(v));
            break;
        case DataType::Double:
            p = wire::put_double(cell_slot(8), v);
            break;
        case DataType::Extended:
            p = wire::put_extended(cell_slot(10), v);
            break;
        default:
            mismatch("a floating-point number");
    }
    cell_commit(p);
}

void StreamWriter::float64(double v) {
    const Column& c = next_column();
    if (is_float_type(c.type)) {
        put_double(v);
    } else if (c.type == DataType::Currency) {
        // Rounds to the nearest 1/10000, with halves away from zero: 1.23456 gives 12346 units.
        const double units = std::round(v * 10000.0);
        // The bounds lie just inside the 64-bit range, so the cast below is defined. The negated
        // form also catches NaN, for which both comparisons are false.
        if (!(units >= -9.2233720368547e18 && units <= 9.2233720368547e18)) {
            out_of_range(std::to_string(v));
        }
        cell_commit(wire::put64(cell_slot(8),
                                static_cast<std::uint64_t>(static_cast<std::int64_t>(units))));
    } else if (is_bcd_type(c.type)) {
        if (!std::isfinite(v)) out_of_range(std::to_string(v));
        // Without a precision, to_chars gives the shortest digits that read back as the same
        // double, so 0.1 stays "0.1". In fixed form even the tiniest number needs fewer than 330
        // characters.
        char buf[400];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        if (ec != std::errc{}) out_of_range(std::to_string(v));
        put_decimal(std::string_view(buf, static_cast<std::size_t>(end - buf)));
    } else {
        mismatch("a floating-point number");
    }
}

// Sends a number given as text to the form its column needs. It may pass the value to
// put_integer() or put_double(), and put_integer() passes BCD columns back here; no loop arises,
// because BCD cells are finished in this method.
void StreamWriter::put_decimal(std::string_view text) {
    const DataType t = columns_[column_].type;
    const auto d = decimal::parse(text);
    if (!d) mismatch("\"" + std::string(text.substr(0, 40)) + "\", which is not a number");
    if (is_bcd_type(t)) {
        // Encoded aside first, because the size of the cell is known only afterwards.
        scratch_.clear();
        if (!decimal::append_bcd(*d, scratch_)) out_of_range(text);
        std::uint8_t* p = cell_slot(scratch_.size());
        std::memcpy(p, scratch_.data(), scratch_.size());
        cell_commit(p + scratch_.size());
    } else if (t == DataType::Currency) {
        const auto units = decimal::to_currency(*d);
        if (!units) out_of_range(text);
        cell_commit(wire::put64(cell_slot(8), static_cast<std::uint64_t>(*units)));
    } else if (is_float_type(t)) {
        put_double(decimal::to_double(*d));
    } else if (is_integer_type(t) || t == DataType::Boolean) {
        // Tried as signed first. What does not fit is tried as unsigned, which only a UInt64
        // column can use: 18446744073709551615 passes there and is out of range for an Int64
        // column.
        if (const auto i = decimal::to_int64(*d)) {
            put_integer(*i);
        } else if (const auto u = decimal::to_uint64(*d); u && t == DataType::UInt64) {
            cell_commit(wire::put64(cell_slot(8), *u));
        } else {
            out_of_range(text);
        }
    } else {
        mismatch("a decimal number");
    }
}

void StreamWriter::decimal(std::string_view text) {
    next_column();
    put_decimal(text);
}

void StreamWriter::scaled(std::int64_t unscaled, unsigned scale) {
    next_column();
    if (scale > 63) out_of_range("with scale " + std::to_string(scale));
    put_decimal(decimal::scaled_to_text(unscaled, scale));
}

// The units are those a Currency column stores, so they go in unchanged; for other types 12345
// units become the number 1.2345.
void StreamWriter::currency_units(std::int64_t units) {
    const Column& c = next_column();
    if (c.type == DataType::Currency) {
        cell_commit(wire::put64(cell_slot(8), static_cast<std::uint64_t>(units)));
    } else {
        put_decimal(decimal::scaled_to_text(units, 4));
    }
}

void StreamWriter::date(const Date& d) {
    if (d.year == 0 && d.month == 0 && d.day == 0) return null();
    next_column();
    if (!is_valid(d)) {
        mismatch("the date " + std::to_string(d.year) + "-" + std::to_string(d.month) + "-" +
                 std::to_string(d.day));
    }
    // The qualifier picks the free function, which the member of the same name would otherwise
    // hide.
    day_number(dataset::day_number(d));
}

void StreamWriter::date_time(const DateTime& dt) {
    // The time is not looked at: a date of three zeros makes a null even with a time of day beside
    // it.
    if (dt.date.year == 0 && dt.date.month == 0 && dt.date.day == 0) return null();
    next_column();
    if (!is_valid(dt.date) || !is_valid(dt.time)) {
        mismatch("an invalid date-time (" + std::to_string(dt.date.year) + "-" +
                 std::to_string(dt.date.month) + "-" + std::to_string(dt.date.day) + ")");
    }
    date_time_ms(dataset::date_time_ms(dt));
}

// A Date column holds the day number itself. For other types the day becomes its midnight in
// milliseconds, and date_time_ms() refuses those that hold no date.
void StreamWriter::day_number(std::int32_t day) {
    const Column& c = next_column();
    if (day < 1 || day > max_day_number) out_of_range("day " + std::to_string(day));
    if (c.type == DataType::Date) {
        cell_commit(wire::put32(cell_slot(4), static_cast<std::uint32_t>(day)));
    } else {
        date_time_ms(day * ms_per_day);
    }
}

// Writes one instant in three forms: a double of milliseconds for DateTime, the day number for
// Date, and for DateTimeStamp six 16-bit fields and a 32-bit millisecond, 12 + 4 = 16 bytes.
void StreamWriter::date_time_ms(std::int64_t ms) {
    const Column& c = next_column();
    if (!is_valid_date_time_ms(ms)) out_of_range(std::to_string(ms) + " ms");
    std::uint8_t* p;
    switch (c.type) {
        case DataType::DateTime:
            p = wire::put_double(cell_slot(8), static_cast<double>(ms));
            break;
        case DataType::DateTimeStamp: {
            const DateTime dt = date_time_from_ms(ms);
            p = cell_slot(16);
            p = wire::put16(p, static_cast<std::uint16_t>(dt.date.year));
            p = wire::put16(p, static_cast<std::uint16_t>(dt.date.month));
            p = wire::put16(p, static_cast<std::uint16_t>(dt.date.day));
            p = wire::put16(p, static_cast<std::uint16_t>(dt.time.hour));
            p = wire::put16(p, static_cast<std::uint16_t>(dt.time.minute));
            p = wire::put16(p, static_cast<std::uint16_t>(dt.time.second));
            p = wire::put32(p, dt.time.millisecond);
            break;
        }
        case DataType::Date:
            // Refused, not cut off: 172800000 ms is day 2 exactly, while 172800001 would lose its
            // time of day.
            if (ms % ms_per_day != 0) mismatch("a date-time with a time of day");
            p = wire::put32(cell_slot(4), static_cast<std::uint32_t>(ms / ms_per_day));
            break;
        default:
            mismatch("a date-time");
    }
    cell_commit(p);
}

void StreamWriter::time(const TimeOfDay& t) {
    next_column();
    // 1:02:03.004 gives 3723004. Hours are not held to 23; only the total must fit 32 signed bits,
    // so the last time accepted is 596:31:23.647.
    const std::int64_t ms =
        ((std::int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
    if (t.minute > 59 || t.second > 59 || t.millisecond > 999 || ms > INT32_MAX) {
        out_of_range(std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
                     std::to_string(t.second));
    }
    time_ms(static_cast<std::int32_t>(ms));
}

void StreamWriter::time_ms(std::int32_t ms) {
    const Column& c = next_column();
    if (c.type != DataType::Time) mismatch("a time");
    cell_commit(wire::put32(cell_slot(4), static_cast<std::uint32_t>(ms)));
}

// Writes a 32-bit count and then the bytes as they are. An empty view may have a null pointer,
// which memcpy must not get even for zero bytes.
void StreamWriter::put_counted(std::string_view b) {
    if (b.size() > UINT32_MAX) out_of_range("of " + std::to_string(b.size()) + " bytes");
    std::uint8_t* p = wire::put32(cell_slot(4 + b.size()), static_cast<std::uint32_t>(b.size()));
    if (!b.empty()) std::memcpy(p, b.data(), b.size());
    cell_commit(p + b.size());
}

// The column's type decides the form: "é", two bytes of UTF-8, takes one byte in an ANSI column
// and two in a wide one, and goes unconverted into a binary one. The limit is half of UINT32_MAX
// because UTF-16 can double the length and the count has 32 bits. As in prop_string(), that count
// is filled in after the conversion.
void StreamWriter::text(std::string_view utf8) {
    const Column& c = next_column();
    if (utf8.size() > UINT32_MAX / 2) out_of_range("of " + std::to_string(utf8.size()) + " bytes");
    if (is_ansi_text_type(c.type)) {
        std::uint8_t* p = cell_slot(4 + utf8.size());
        const std::size_t n = text::utf8_to_cp1252(utf8, reinterpret_cast<char*>(p + 4));
        wire::put32(p, static_cast<std::uint32_t>(n));
        cell_commit(p + 4 + n);
    } else if (is_wide_text_type(c.type)) {
        std::uint8_t* p = cell_slot(4 + 2 * utf8.size());
        const std::size_t n = text::utf8_to_utf16le(utf8, reinterpret_cast<char*>(p + 4));
        wire::put32(p, static_cast<std::uint32_t>(n));
        cell_commit(p + 4 + n);
    } else if (is_binary_type(c.type)) {
        put_counted(utf8);
    } else if (c.type == DataType::GUID) {
        std::uint8_t* p = cell_slot(16);
        // The GUID is parsed straight into the slot; if that fails, mismatch() throws before the
        // commit and the bytes do not count.
        if (!parse_guid(utf8, p)) mismatch("\"" + std::string(utf8.substr(0, 40)) + "\"");
        cell_commit(p + 16);
    } else {
        mismatch("a text");
    }
}

// Converts no text: an ANSI column takes the bytes as they come, so they must already be in its
// code page. A GUID must be 16 bytes in the stream's own order, not the textual form that text()
// accepts.
void StreamWriter::bytes(std::string_view b) {
    const Column& c = next_column();
    if (is_binary_type(c.type) || is_ansi_text_type(c.type)) {
        put_counted(b);
    } else if (c.type == DataType::Boolean) {
        // BIT(1) arrives as one byte.
        bool on = false;
        // One non-zero byte is enough for true; an empty value is false.
        for (char ch : b) on = on || ch != 0;
        std::uint8_t* p = cell_slot(2);
        p = wire::put16(p, on ? 1 : 0);
        cell_commit(p);
    } else if ((c.type == DataType::GUID && b.size() == 16) ||
               (is_interval_type(c.type) && b.size() == 22)) {
        std::uint8_t* p = cell_slot(b.size());
        std::memcpy(p, b.data(), b.size());
        cell_commit(p + b.size());
    } else {
        mismatch(std::to_string(b.size()) + " bytes");
    }
}

}  // namespace quorvi::dataset
