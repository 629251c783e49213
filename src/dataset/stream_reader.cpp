/*
 * Turns a binary dataset stream into a Dataset through a single-use cursor that walks the bytes
 * once. The name dictionary at the stream's tail is read first, because objects, properties and
 * enumeration values are stored as indices into it; the cursor is then confined to the bytes
 * before it and descends from Manager to table, columns, rows and journal. The columns must be
 * complete before the first row, since they fix the order, the kinds and the block size of the row
 * values. Each value becomes one 64-bit word: the number itself, or a reference by offset into the
 * raw stream or into an arena of converted text. Failures leave as FormatError with the byte
 * position, except that a failed in-order reading of a row version is first retried as index/value
 * pairs.
 */
#include "dataset/stream_reader.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "dataset/decimal.h"
#include "dataset/stream_schema.h"
#include "dataset/text.h"
#include "dataset/wire.h"
#include "dataset/zlib_codec.h"
#include "text/utf8.h"

namespace quorvi::dataset {
namespace {

using stream_schema::schema;
using stream_schema::unknown_name;
using C = stream_schema::ObjectClass;
using P = stream_schema::Property;
using T = stream_schema::ValueType;

// How a column's values are read.
enum class V : std::uint8_t {
    Bool,
    I8,
    U8,
    I16,
    U16,
    I32,
    U32,
    I64,
    U64,
    F32,
    F64,
    F80,
    Currency,
    Bcd,
    DateTime,
    Time,
    Date,
    Stamp,
    Interval,
    Ansi,
    Wide,
    Binary,
    Guid,
};

// Fixed-size types are mapped one by one; the rest are sorted by the two text predicates, and what
// neither claims is read as counted binary. A new fixed-size type therefore needs its own case
// here, or its first four bytes would be taken as a length. Reference types never get this far,
// because prepare_columns refuses them first.
V value_kind(DataType t) {
    switch (t) {
        case DataType::Boolean:
            return V::Bool;
        case DataType::SByte:
            return V::I8;
        case DataType::Byte:
            return V::U8;
        case DataType::Int16:
            return V::I16;
        case DataType::UInt16:
            return V::U16;
        case DataType::Int32:
            return V::I32;
        case DataType::UInt32:
            return V::U32;
        case DataType::Int64:
            return V::I64;
        case DataType::UInt64:
            return V::U64;
        case DataType::Single:
            return V::F32;
        case DataType::Double:
            return V::F64;
        case DataType::Extended:
            return V::F80;
        case DataType::Currency:
            return V::Currency;
        case DataType::BCD:
        case DataType::FmtBCD:
            return V::Bcd;
        case DataType::DateTime:
            return V::DateTime;
        case DataType::Time:
            return V::Time;
        case DataType::Date:
            return V::Date;
        case DataType::DateTimeStamp:
            return V::Stamp;
        case DataType::TimeIntervalFull:
        case DataType::TimeIntervalYM:
        case DataType::TimeIntervalDS:
            return V::Interval;
        case DataType::GUID:
            return V::Guid;
        default:
            break;
    }
    if (is_ansi_text_type(t)) return V::Ansi;
    if (is_wide_text_type(t)) return V::Wide;
    return V::Binary;
}

// Tells users of the Dataset how to interpret the word that read_value stores, so the two must
// change together. Integers up to 32 bits, signed or not, fit a signed 64-bit word and share Int;
// U64 needs UInt because values from 2^63 up would turn negative. Intervals, GUIDs and binary
// values fall through to Bytes.
CellKind cell_kind(V v) {
    switch (v) {
        case V::Bool:
            return CellKind::Bool;
        case V::I8:
        case V::U8:
        case V::I16:
        case V::U16:
        case V::I32:
        case V::U32:
        case V::I64:
            // U32 belongs here too: its largest value, 4294967295, is still positive in a signed
            // 64-bit word.
            return CellKind::Int;
        case V::U64:
            return CellKind::UInt;
        case V::F32:
        case V::F64:
        case V::F80:
            return CellKind::Double;
        case V::Currency:
            return CellKind::Currency;
        case V::Bcd:
            return CellKind::Decimal;
        case V::DateTime:
        case V::Stamp:
            return CellKind::DateTime;
        case V::Time:
            return CellKind::Time;
        case V::Date:
            return CellKind::Date;
        case V::Ansi:
        case V::Wide:
            return CellKind::Text;
        default:
            return CellKind::Bytes;
    }
}

// Copies the bit pattern rather than converting the number, so 1.0 becomes 0x3FF0000000000000 and
// not 1. memcpy is the way to do this without breaking the aliasing rules.
std::uint64_t bits_of(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

// One property value as read_properties hands it over. The schema's type decides which member was
// just filled; the object is reused for the whole property list, so the other members may still
// hold values of earlier properties.
struct PropValue {
    T type = T::Bool;
    bool b = false;
    std::int32_t i = 0;
    std::uint32_t u = 0;
    std::string s;
    std::uint16_t e = 0;  // dictionary index of an enumeration value
};

}  // namespace

// Holds the state of one reading. Cells store offsets and not pointers, so the finished Dataset
// can be moved out together with its raw bytes and arena without any cell going stale.
class StreamReader {
  public:
    // Takes over the raw bytes at once, because cells of ASCII text, binary, GUID and interval
    // columns keep referring to them after the reading.
    StreamReader(PodBuffer<char> raw, const Limits& limits) : limits_(limits) {
        ds_.raw_ = std::move(raw);
    }

    Dataset read();

  private:
    // Cursor and errors.
    std::size_t offset() const { return static_cast<std::size_t>(p_ - base_); }
    // Reports the position of p_, which is why several callers step p_ back over what they have
    // just consumed: the message then points at the start of the offending item.
    [[noreturn]] void fail(const std::string& what) const {
        throw FormatError("invalid dataset stream: " + what + " (at byte " +
                          std::to_string(offset()) + ")");
    }
    // Compares with the remaining length instead of computing p_ + n, which could overflow for a
    // huge length taken from the stream. It relies on p_ never passing end_.
    void need(std::size_t n) const {
        if (static_cast<std::size_t>(end_ - p_) < n) {
            fail("data ends early, " + std::to_string(n) + " more byte(s) expected");
        }
    }
    // Fails at end_ instead of returning a sentinel, so the loops that run until a marker end with
    // an error when the data stops early.
    std::uint8_t peek() const {
        need(1);
        return *p_;
    }
    std::uint8_t u8() {
        need(1);
        return *p_++;
    }
    std::uint16_t u16() {
        need(2);
        const std::uint16_t v = wire::get16(p_);
        p_ += 2;
        return v;
    }
    std::uint32_t u32() {
        need(4);
        const std::uint32_t v = wire::get32(p_);
        p_ += 4;
        return v;
    }
    std::uint64_t u64() {
        need(8);
        const std::uint64_t v = wire::get64(p_);
        p_ += 8;
        return v;
    }

    // Must run before any object is read; entry() and name_id_ depend on it.
    void read_dictionary(std::size_t from);
    std::string_view entry(std::uint16_t index) const;
    // Objects start with 0xFF and a one-byte name index, and end with 0xFE. Properties carry a
    // two-byte index, so the first byte alone tells the three apart.
    C begin_object(std::initializer_list<C> allowed, std::string_view where);
    C begin_child(C parent);
    void end_object(C c);
    // Reads properties until the next object or end marker; f(key, value) for each.
    template <class F>
    void read_properties(C c, F&& f);
    void skip_object_body(C c);
    // Columns share a few type names and every row names its state: each dictionary entry is
    // resolved to its value once, in `known`; refuse(name) fails for a name resolve refuses.
    template <class E, class Resolve, class Refuse>
    E resolve_entry(std::vector<int>& known, std::uint16_t e, Resolve resolve, Refuse refuse);
    DataType enum_data_type(const PropValue& v, std::string_view column);
    RowState enum_row_state(const PropValue& v);

    void read_manager();
    void read_table();
    void read_columns();
    void read_column();
    void prepare_columns();
    void read_rows();
    void read_row();
    void read_version(C which, RowInfo& row);
    bool read_version_in_order(std::uint64_t* block);
    std::uint64_t* new_block();
    void read_version_as_pairs(std::uint64_t* block);
    std::uint64_t read_value(std::size_t col);
    std::uint64_t read_single();
    std::uint64_t read_extended();
    std::uint64_t read_bcd(std::size_t col);
    std::uint64_t read_date_time(std::size_t col);
    std::uint64_t read_date(std::size_t col);
    std::uint64_t read_time_stamp(std::size_t col);
    std::uint64_t read_in_place(std::size_t len);
    std::uint32_t counted_length(std::size_t col);
    std::uint64_t read_binary(std::size_t col);
    std::uint64_t read_ansi_text(std::size_t col);
    std::uint64_t read_wide_text(std::size_t col);
    std::uint64_t converted_text(std::size_t col, std::size_t at, std::size_t n);
    void read_journal();
    void read_change();

    Limits limits_;
    Dataset ds_;
    // Start of the raw stream; stream references in cells count from here.
    const std::uint8_t* base_ = nullptr;
    const std::uint8_t* p_ = nullptr;
    const std::uint8_t* end_ = nullptr;  // the dictionary's offset
    std::vector<std::string> dictionary_;
    // Parallel to dictionary_: the schema's id for the name, or unknown_name. Classes and
    // properties are looked up through this number, without comparing strings again.
    std::vector<std::uint16_t> name_id_;  // per dictionary entry
    std::vector<int> row_states_;         // per dictionary entry, once resolved
    std::vector<int> data_types_;         // per dictionary entry, once resolved
    // Counts over the whole stream, so a second table is noticed even when it stands in another
    // TableList.
    int tables_ = 0;
    bool columns_read_ = false;

    // Per column, for the row values.
    std::vector<V> kinds_;
    std::vector<std::uint16_t> order_;  // the platform's value order
    // Length of the presence bitmap in front of the cells of each row version, in 64-bit words.
    std::size_t bitmap_words_ = 0;
    std::int32_t inline_data_size_ = 1000;
};

// Reads entries up to the end of the stream, each a two-byte length in bytes followed by UTF-16LE
// text. "Name" is stored as 08 00, then 4E 00 61 00 6D 00 65 00. No count is stored, so the last
// entry has to end exactly where the stream does.
void StreamReader::read_dictionary(std::size_t from) {
    const stream_schema::Schema& s = schema();
    p_ = base_ + from;
    const std::uint8_t* stream_end = base_ + ds_.raw_.size();
    end_ = stream_end;
    while (p_ < stream_end) {
        // Property and enumeration indices are 16 bits wide, so a name beyond 65536 could not be
        // addressed.
        if (dictionary_.size() == 0x10000) {
            fail("the dictionary has more than 65536 names");
        }
        const std::uint16_t len = u16();
        if (len % 2 != 0) fail("a dictionary name has an odd byte length");
        need(len);
        std::string name;
        text::utf16le_to_utf8(std::string_view(reinterpret_cast<const char*>(p_), len), name);
        p_ += len;
        // The id has to be taken before the next statement moves the name away.
        name_id_.push_back(s.id_of(name));
        dictionary_.push_back(std::move(name));
    }
}

// The check that callers rely on before they index name_id_ with the same number. The returned
// view stays valid during the object phase, since the dictionary is complete by then.
std::string_view StreamReader::entry(std::uint16_t index) const {
    if (index >= dictionary_.size()) {
        fail("name index " + std::to_string(index) + " beyond the " +
             std::to_string(dictionary_.size()) + " names of the dictionary");
    }
    return dictionary_[index];
}

// Used for the root, which has no parent whose child list could say what is allowed. The index is
// a single byte, so class names must be among the first 256 dictionary entries.
C StreamReader::begin_object(std::initializer_list<C> allowed, std::string_view where) {
    if (u8() != 0xFF) {
        --p_;
        fail("an object was expected " + std::string(where));
    }
    const std::uint8_t index = u8();
    const std::string_view name = entry(index);
    const std::uint16_t id = name_id_[index];
    const int c = id == unknown_name ? -1 : schema().class_of_name[id];
    for (C a : allowed) {
        if (static_cast<int>(a) == c) return a;
    }
    fail("unexpected object \"" + std::string(name) + "\" " + std::string(where));
}

// The caller must already have seen 0xFF at p_; this method checks only what follows it. It looks
// at the index before moving, and steps over both bytes only when the class is one the schema
// allows under the parent.
C StreamReader::begin_child(C parent) {
    const auto& children = schema().of(parent).children;
    need(2);
    const std::uint8_t index = p_[1];
    // An index outside the dictionary is treated like an unknown name here; the entry() call in
    // the failure path then reports it with its own message.
    const std::uint16_t id = index < name_id_.size() ? name_id_[index] : unknown_name;
    const int c = id == unknown_name ? -1 : schema().class_of_name[id];
    for (C a : children) {
        if (static_cast<int>(a) == c) {
            p_ += 2;
            return a;
        }
    }
    ++p_;
    fail("unexpected object \"" + std::string(entry(index)) + "\" in " +
         std::string(stream_schema::class_name(parent)));
}

// Tests p_ against end_ itself rather than calling peek(), so running out of data also names the
// object whose end is missing.
void StreamReader::end_object(C c) {
    if (p_ >= end_ || *p_ != 0xFE) {
        fail("the end of " + std::string(stream_schema::class_name(c)) + " was expected");
    }
    ++p_;
}

// Each property is a two-byte name index followed by a value whose form is given only by the
// schema: one byte for Bool, four for Int and LongWord, a two-byte dictionary index for Enum, and
// a four-byte byte length plus UTF-16LE for String. The callback gets a reference to a reused
// value and must copy what it keeps. On return p_ stands on a 0xFE or 0xFF that has not been
// consumed.
template <class F>
void StreamReader::read_properties(C c, F&& f) {
    const stream_schema::Schema& s = schema();
    const auto& decl = s.of(c);
    // The lookup is made per class, so the same name can have a different type or key in another
    // class.
    const auto& lookup = s.prop_of_name[static_cast<std::size_t>(c)];
    PropValue v;
    while (peek() != 0xFE && peek() != 0xFF) {
        const std::uint16_t index = u16();
        const std::string_view name = entry(index);
        const std::uint16_t id = name_id_[index];
        const int k = id == unknown_name ? -1 : lookup[id];
        if (k < 0) {
            p_ -= 2;
            fail("unknown property \"" + std::string(name) + "\" in " +
                 std::string(stream_schema::class_name(c)) +
                 " (its value cannot be skipped without its type)");
        }
        const stream_schema::PropertySpec& ps = decl.props[static_cast<std::size_t>(k)];
        v.type = ps.type;
        switch (ps.type) {
            case T::Bool:
                v.b = u8() != 0;
                break;
            case T::Int:
                v.i = static_cast<std::int32_t>(u32());
                break;
            case T::LongWord:
                v.u = u32();
                break;
            // Only the index is kept here. Turning the name into a data type or row state is left
            // to callbacks that need it, so skipped objects may name values this reader does not
            // know.
            case T::Enum:
                v.e = u16();
                entry(v.e);  // must name a dictionary entry
                break;
            case T::String: {
                const std::uint32_t len = u32();
                if (len % 2 != 0) fail("a text property has an odd byte length");
                need(len);
                v.s.clear();
                text::utf16le_to_utf8(std::string_view(reinterpret_cast<const char*>(p_), len),
                                      v.s);
                p_ += len;
                break;
            }
        }
        f(ps.key, v);
    }
}

// Objects carry no length, so even unwanted ones have to be parsed property by property and child
// by child, down to their end markers. An Exception object is refused at any depth.
void StreamReader::skip_object_body(C c) {
    read_properties(c, [](P, const PropValue&) {});
    while (peek() == 0xFF) {
        const C child = begin_child(c);
        if (child == C::Exception) fail("unexpected Exception object");
        skip_object_body(child);
    }
    end_object(c);
}

// The dictionary only grows, so what an entry resolved to stays true.
template <class E, class Resolve, class Refuse>
E StreamReader::resolve_entry(std::vector<int>& known, std::uint16_t e, Resolve resolve,
                              Refuse refuse) {
    // Bounds are checked first, which makes the indexing of `known` below valid. Data types and
    // row states keep separate tables, because one entry could be resolved as either.
    const std::string_view id = entry(e);
    // The table is sized on first use; -1 marks an entry not resolved yet, so the enumerations
    // used here must have no negative values.
    if (known.size() < dictionary_.size()) known.resize(dictionary_.size(), -1);
    int& k = known[e];
    if (k < 0) {
        const std::optional<E> value = resolve(id);
        // The refuse callback has to throw: the next statement dereferences the optional without
        // another check.
        if (!value) refuse(id);
        k = static_cast<int>(*value);
    }
    return static_cast<E>(k);
}

// The column name serves the error message only. It is what has been read of the column so far,
// thus empty if the type precedes the name in the stream.
DataType StreamReader::enum_data_type(const PropValue& v, std::string_view column) {
    return resolve_entry<DataType>(
        data_types_, v.e, data_type_from_identifier, [&](std::string_view id) {
            fail("column \"" + std::string(column) + "\" has the unknown type " + std::string(id));
        });
}

RowState StreamReader::enum_row_state(const PropValue& v) {
    return resolve_entry<RowState>(
        row_states_, v.e, row_state_from_identifier,
        [&](std::string_view id) { fail("unknown row state " + std::string(id)); });
}

Dataset StreamReader::read() {
    const PodBuffer<char>& raw = ds_.raw_;
    base_ = reinterpret_cast<const std::uint8_t*>(raw.data());
    p_ = base_;
    end_ = base_ + raw.size();
    // The header holds "ADBS" in bytes 0 to 3, the storage version in bytes 4 and 5 and the
    // dictionary offset in bytes 8 to 11. This length check is what allows those direct reads
    // without need().
    if (raw.size() < 12) fail("the stream is shorter than its 12-byte header");
    // Cells address text by 36-bit offsets, in the stream and in up to 3x its size of
    // converted text.
    if (raw.size() >= (std::size_t{1} << (cell::offset_bits - 2))) fail("the stream is too large");
    if (std::memcmp(base_, "ADBS", 4) != 0) {
        fail("invalid stream format (the stream does not start with ADBS)");
    }
    ds_.storage_version = wire::get16(base_ + 4);
    if (ds_.storage_version < oldest_readable_version ||
        ds_.storage_version > newest_readable_version) {
        // Moves the cursor to the field at fault so that the message names byte 4; the offset
        // check below does the same with byte 8.
        p_ = base_ + 4;
        fail("storage version " + std::to_string(ds_.storage_version) +
             " is not supported (versions " + std::to_string(oldest_readable_version) + " to " +
             std::to_string(newest_readable_version) + " are)");
    }
    const std::uint32_t dict_offset = wire::get32(base_ + 8);
    // An offset equal to the stream size passes and gives an empty dictionary. The reading then
    // fails at the Manager object, whose name cannot be found.
    if (dict_offset < 12 || dict_offset > raw.size()) {
        p_ = base_ + 8;
        fail("the dictionary offset " + std::to_string(dict_offset) +
             " lies outside the stream of " + std::to_string(raw.size()) + " bytes");
    }
    read_dictionary(dict_offset);
    // Room for converted text and rows, so that they rarely move while growing; pages not
    // used are never touched.
    ds_.arena_.reserve(raw.size());
    ds_.rows_.reserve(raw.size() / 128);
    // From here on the cursor covers only the object part. With end_ at the dictionary, need() and
    // peek() keep a damaged object from running on into the names.
    p_ = base_ + 12;
    end_ = base_ + dict_offset;
    read_manager();
    if (p_ != end_) {
        fail(std::to_string(end_ - p_) + " byte(s) between the Manager object and the dictionary");
    }
    // More than one table has already been refused inside read_manager, so only zero can be found
    // here.
    if (tables_ != 1) fail("the stream holds no table");
    // The move has to be explicit because ds_ is a member and not a local variable. The reader is
    // spent afterwards.
    return std::move(ds_);
}

// Checks the root object, stores its properties and sends each child to its own reader; children
// other than the table list and the journal are parsed and dropped.
void StreamReader::read_manager() {
    begin_object({C::Manager}, "at the start of the stream");
    ManagerProperties& m = ds_.manager;
    read_properties(C::Manager, [&](P key, const PropValue& v) {
        switch (key) {
            case P::Name:
                m.name = v.s;
                break;
            case P::CaseSensitive:
                m.case_sensitive = v.b;
                break;
            case P::EnforceConstraints:
                m.enforce_constraints = v.b;
                break;
            case P::Locale:
                m.locale = v.u;
                break;
            case P::UpdatesRegistry:
                m.updates_registry = v.b;
                break;
            case P::Round2Scale:
                m.round_to_scale = v.b;
                break;
            case P::CheckPrecision:
                m.check_precision = v.b;
                break;
            case P::StrsTrim2Len:
                m.trim_strings_to_length = v.b;
                break;
            case P::CheckNotNull:
                m.check_not_null = v.b;
                break;
            case P::CheckReadOnly:
                m.check_read_only = v.b;
                break;
            default:
                break;
        }
    });
    while (peek() == 0xFF) {
        const C child = begin_child(C::Manager);
        if (child == C::TableList) {
            read_properties(C::TableList, [](P, const PropValue&) {});
            while (peek() == 0xFF) {
                begin_child(C::TableList);
                if (++tables_ > 1) {
                    // Goes back to the object's 0xFF, which begin_child has consumed together with
                    // the index byte.
                    p_ -= 2;
                    fail("the stream holds more than one table; a dataset holds one");
                }
                read_table();
            }
            end_object(C::TableList);
        } else if (child == C::UpdatesJournal) {
            read_journal();
        } else {
            skip_object_body(child);
        }
    }
    end_object(C::Manager);
}

// Properties come before child objects, so the table's settings are complete when the column list
// is reached. Children may follow in any order as long as the columns precede the rows.
void StreamReader::read_table() {
    TableProperties& t = ds_.table;
    read_properties(C::Table, [&](P key, const PropValue& v) {
        switch (key) {
            case P::Name:
                t.name = v.s;
                break;
            case P::SourceName:
                t.source_name = v.s;
                break;
            case P::SourceID:
                t.source_id = v.i;
                break;
            case P::TabID:
                t.tab_id = v.i;
                break;
            case P::CaseSensitive:
                t.case_sensitive = v.b;
                break;
            case P::EnforceConstraints:
                t.enforce_constraints = v.b;
                break;
            case P::Locale:
                t.locale = v.u;
                break;
            case P::MinimumCapacity:
                t.minimum_capacity = v.i;
                break;
            case P::Nested:
                t.nested = v.b;
                break;
            case P::Round2Scale:
                t.round_to_scale = v.b;
                break;
            case P::CheckPrecision:
                t.check_precision = v.b;
                break;
            case P::StrsTrim2Len:
                t.trim_strings_to_length = v.b;
                break;
            case P::CheckNotNull:
                t.check_not_null = v.b;
                break;
            case P::CheckReadOnly:
                t.check_read_only = v.b;
                break;
            case P::InlineDataSize:
                t.inline_data_size = v.i;
                break;
            default:
                break;
        }
    });
    while (peek() == 0xFF) {
        const C child = begin_child(C::Table);
        switch (child) {
            case C::ColumnList:
                // A second list would append to ds_.columns and to order_ again, after rows may
                // already have been stored with the old column count.
                if (columns_read_) fail("a second ColumnList");
                read_columns();
                break;
            case C::RowList:
            case C::TableRowList:
                // Both list classes share one reader, and several lists simply add to the same
                // rows.
                read_rows();
                break;
            // A journal is accepted here as well as under the Manager; both append to the same
            // list of changes.
            case C::UpdatesJournal:
                read_journal();
                break;
            default:  // constraints and views: read, not kept
                skip_object_body(child);
                break;
        }
    }
    end_object(C::Table);
}

void StreamReader::read_columns() {
    read_properties(C::ColumnList, [&](P key, const PropValue& v) {
        // Read after the table's own properties, so a value given here replaces the one from the
        // table.
        if (key == P::InlineDataSize) ds_.table.inline_data_size = v.i;
    });
    while (peek() == 0xFF) {
        begin_child(C::ColumnList);
        // The bound 0xFE00 protects the in-order reading. A version's end marker 0xFE is followed
        // by another marker, 0xFE or 0xFF, so the two bytes read as an index give 0xFEFE or
        // 0xFFFE. With indices of at most 0xFDFF, no column can be mistaken for that pair.
        if (ds_.columns.size() >= limits_.max_columns || ds_.columns.size() >= 0xFE00) {
            fail("more than " + std::to_string(limits_.max_columns) + " columns");
        }
        read_column();
    }
    end_object(C::ColumnList);
    columns_read_ = true;
    // Has to wait for the whole list: the value order and the bitmap size depend on all columns.
    prepare_columns();
}

void StreamReader::read_column() {
    // The reference stays valid for the whole method, because no other column is added before this
    // one is finished.
    Column& c = ds_.columns.emplace_back();
    read_properties(C::Column, [&](P key, const PropValue& v) {
        // The boolean flags are mapped by distance: P::Searchable gives Attribute 0, the next
        // property Attribute 1, and so on up to P::Expr. This works only while both enumerations
        // list the flags in the same order without gaps, so an addition must be made in both at
        // the same place.
        if (key >= P::Searchable && key <= P::Expr) {
            c.attributes.set(
                static_cast<Attribute>(static_cast<int>(key) - static_cast<int>(P::Searchable)),
                v.b);
            return;
        }
        // The same mapping for the update options, counted from P::OAllowNull.
        if (key >= P::OAllowNull && key <= P::OAfterUpdChanged) {
            c.options.set(
                static_cast<UpdateOption>(static_cast<int>(key) - static_cast<int>(P::OAllowNull)),
                v.b);
            return;
        }
        switch (key) {
            case P::Name:
                c.name = v.s;
                break;
            case P::SourceName:
                c.source_name = v.s;
                break;
            case P::SourceID:
                c.source_id = v.i;
                break;
            case P::DataType:
                c.type = enum_data_type(v, c.name);
                break;
            case P::Precision:
                c.precision = v.i;
                break;
            case P::Scale:
                c.scale = v.i;
                break;
            case P::Size:
                c.size = v.i;
                break;
            case P::AutoIncrement:
                c.auto_increment = v.b;
                break;
            case P::AutoIncrementSeed:
                c.auto_increment_seed = v.i;
                break;
            case P::AutoIncrementStep:
                c.auto_increment_step = v.i;
                break;
            case P::Caption:
                c.caption = v.s;
                break;
            case P::Expression:
                c.expression = v.s;
                break;
            case P::OriginTabName:
                c.origin_table = v.s;
                break;
            case P::OriginColName:
                c.origin_column = v.s;
                break;
            case P::SourceDataType:
                c.source_type = enum_data_type(v, c.name);
                break;
            case P::SourcePrecision:
                c.source_precision = v.i;
                break;
            case P::SourceScale:
                c.source_scale = v.i;
                break;
            case P::SourceSize:
                c.source_size = v.i;
                break;
            case P::SourceDataTypeName:
                c.source_type_name = v.s;
                break;
            case P::SourceDirectory:
                c.source_directory = v.s;
                break;
            case P::SourceGenerator:
                c.source_generator = v.s;
                break;
            default:
                break;
        }
    });
    if (peek() == 0xFF) fail("column \"" + c.name + "\" contains an object");
    end_object(C::Column);
}

// Derives what the row readers need from the finished columns, and refuses columns whose values
// could not be read, so that read_value meets supported kinds only.
void StreamReader::prepare_columns() {
    if (ds_.table.inline_data_size) inline_data_size_ = *ds_.table.inline_data_size;
    const std::size_t n = ds_.columns.size();
    kinds_.resize(n);
    std::vector<std::uint16_t> late;
    for (std::size_t i = 0; i < n; ++i) {
        const Column& c = ds_.columns[i];
        if (c.type == DataType::Unknown) fail("column \"" + c.name + "\" has no data type");
        if (is_reference_type(c.type)) {
            fail("column \"" + c.name + "\" is of type " +
                 std::string(data_type_identifier(c.type)) +
                 " (nested datasets and references are not read)");
        }
        kinds_[i] = value_kind(c.type);
        (is_late_type(c.type) ? late : order_).push_back(static_cast<std::uint16_t>(i));
    }
    // Late types go behind all others, each group in column order. If column 1 of three is of a
    // late type, the values are expected in the order 0, 2, 1.
    order_.insert(order_.end(), late.begin(), late.end());
    // Rounds up to whole words: 64 columns need one word, 65 need two, and no columns need none.
    bitmap_words_ = (n + 63) / 64;
    ds_.kinds_.resize(n);
    for (std::size_t i = 0; i < n; ++i) ds_.kinds_[i] = cell_kind(kinds_[i]);
}

// The column list is required first because the number of columns decides how large a row
// version's block is and where its cells begin.
void StreamReader::read_rows() {
    if (!columns_read_) fail("rows come before the column list");
    while (peek() == 0xFF) {
        begin_child(C::RowList);
        if (ds_.rows_.size() >= limits_.max_rows) {
            fail("more than " + std::to_string(limits_.max_rows) + " rows");
        }
        read_row();
    }
    end_object(C::RowList);
}

void StreamReader::read_row() {
    // The reference holds as long as rows_ does not grow, and nothing called from here adds a row.
    RowInfo& row = *ds_.rows_.grow_by(1);
    // The buffer hands out raw room, so the fields are set to their defaults before anything tests
    // them; read_version relies on negative version positions.
    row = RowInfo{};
    // Stays in place when the stream gives the row no RowID.
    row.id = 0xFFFFFFFF;
    read_properties(C::Row, [&](P key, const PropValue& v) {
        if (key == P::RowID) row.id = v.u;
        if (key == P::RowState) row.state = enum_row_state(v);
        if (key == P::RowPriorState) row.prior_state = enum_row_state(v);
    });
    while (peek() == 0xFF) {
        const C which = begin_child(C::Row);
        if (which == C::Exception) {
            p_ -= 2;
            // The new row is already counted, so the number in the message starts at 1.
            fail("row " + std::to_string(ds_.rows_.size()) +
                 " carries a saved apply error (Exception object), which this server does not "
                 "read");
        }
        read_version(which, row);
    }
    end_object(C::Row);
}

// Reads one version of a row into its own block and stores the block's position in the row. The
// fast in-order reading is tried first; if it fails or leaves something over, everything it did is
// undone and the same bytes are read as pairs. A value that is really invalid fails again there,
// and that second error is the one the caller sees.
void StreamReader::read_version(C which, RowInfo& row) {
    // Original takes slot 0, Current slot 1 and the remaining version class slot 2. A position of
    // zero or more means the slot is taken.
    const int slot = which == C::Original ? 0 : which == C::Current ? 1 : 2;
    if (row.version[slot] >= 0) {
        fail("a row has two " + std::string(stream_schema::class_name(which)) + " versions");
    }
    const std::size_t n = ds_.columns.size();
    // Every column counts, whether a value is present or not, since the block holds a word for
    // each. The count is raised before new_block, which uses it to size chunks.
    if (ds_.cell_count_ + n > limits_.max_cells) {
        fail("more than " + std::to_string(limits_.max_cells) + " cells");
    }
    ds_.cell_count_ += n;
    std::uint64_t* block = new_block();
    // Combines chunk number and offset into one number: a block at word 40 of the third chunk gets
    // (2 << cell_shift_) + 40. Shifting and masking by the same shift gives both parts back, so a
    // chunk must not hold more than 1 << cell_shift_ words.
    row.version[slot] =
        static_cast<std::int64_t>(((ds_.cell_chunks_.size() - 1) << ds_.cell_shift_) +
                                  static_cast<std::size_t>(block - ds_.cell_chunks_.back().data()));

    // The cursor and the arena size are what the retry needs to start again from the same state;
    // the block itself is reused.
    const std::uint8_t* begin = p_;
    const std::size_t arena_size = ds_.arena_.size();
    try {
        if (read_version_in_order(block)) return;
    } catch (const FormatError&) {
        // Retried below as index/value pairs.
    }
    p_ = begin;
    ds_.arena_.set_size(arena_size);
    // Clearing the bitmap is enough. Words left in the cells by the first attempt do not count
    // unless their bit is set again.
    std::fill_n(block, bitmap_words_, std::uint64_t{0});
    read_version_as_pairs(block);
    // Reached only when the second reading succeeded.
    ++ds_.versions_out_of_order;
}

// Room for one row version: the bitmap of present values (cleared), then one word per column.
std::uint64_t* StreamReader::new_block() {
    const std::size_t n = bitmap_words_ + ds_.columns.size();
    const std::size_t chunk = std::size_t{1} << ds_.cell_shift_;
    // A block is never split over two chunks, and a chunk is never grown beyond its reserved room,
    // so blocks handed out earlier stay where they are. With 10 columns a block takes 11 words:
    // the first chunk gets max(88, 20) = 88 words for 8 versions, and the ninth version opens one
    // of max(88, 180) = 180 words, unless the full chunk size is smaller.
    if (ds_.cell_chunks_.empty() ||
        ds_.cell_chunks_.back().capacity() - ds_.cell_chunks_.back().size() < n) {
        // Chunks grow with the data up to their full size, so small datasets stay small.
        ds_.cell_chunks_.emplace_back().reserve(
            std::min(chunk, std::max<std::size_t>(n * 8, ds_.cell_count_ * 2)));
    }
    std::uint64_t* block = ds_.cell_chunks_.back().grow_by(n);
    std::fill_n(block, bitmap_words_, std::uint64_t{0});
    return block;
}

// The platform's own reading: each column in turn, normal values before blob-like ones.
bool StreamReader::read_version_in_order(std::uint64_t* block) {
    // The cells start behind the bitmap. They are not cleared, so a word means something only when
    // its bit is set.
    std::uint64_t* cells = block + bitmap_words_;
    for (const std::uint16_t col : order_) {
        // Even after the last value at least two markers remain in a well-formed stream, so fewer
        // than two bytes mean that this reading does not fit.
        if (end_ - p_ < 2) return false;
        // A different index means that this column has no value; its bit stays clear and the next
        // column is compared with the same two bytes. Indices 0 and 2 thus leave column 1 null. If
        // they come as 2 and then 0, column 2 is taken, the loop ends, and the leftover 00 is no
        // end marker, so the method returns false.
        if (wire::get16(p_) != col) continue;
        p_ += 2;
        cells[col] = read_value(col);
        block[col / 64] |= std::uint64_t{1} << (col % 64);
    }
    if (p_ < end_ && *p_ == 0xFE) {
        ++p_;
        return true;
    }
    return false;
}

// Values in any order: index, value, ... up to the end marker.
void StreamReader::read_version_as_pairs(std::uint64_t* block) {
    std::uint64_t* cells = block + bitmap_words_;
    const std::size_t n = ds_.columns.size();
    // Index 253 is stored as FD 00, but 254 would be FE 00, whose first byte looks like the end
    // marker. Up to 254 columns, with indices 0 to 253, the first byte is unambiguous.
    if (n > 254) {
        fail(
            "row values out of the expected order in a table of more than 254 columns, "
            "where a column index cannot be told from the end marker");
    }
    while (peek() != 0xFE) {
        const std::uint16_t col = u16();
        if (col >= n) {
            p_ -= 2;
            fail("a row value for column " + std::to_string(col) + " of " + std::to_string(n));
        }
        const std::uint64_t bit = std::uint64_t{1} << (col % 64);
        // The in-order reading visits each column once and cannot take a value twice; here the
        // bitmap has to catch duplicates, which would otherwise overwrite the earlier value
        // silently.
        if ((block[col / 64] & bit) != 0) {
            p_ -= 2;
            fail("two values for column \"" + ds_.columns[col].name + "\" in one row version");
        }
        cells[col] = read_value(col);
        block[col / 64] |= bit;
    }
    ++p_;
}

// Consumes exactly the stored form of the column's value and returns the word for its cell.
// Consuming too little or too much would shift every following index, so the widths here must
// match the stream format.
std::uint64_t StreamReader::read_value(std::size_t col) {
    switch (kinds_[col]) {
        case V::Bool:
            // A row's Boolean takes two bytes, unlike a Boolean property, which takes one.
            return u16() != 0;
        case V::I8:
            // Passes through the signed type so that the sign fills the upper bits: byte FF
            // becomes -1 as a 64-bit number and not 255.
            return static_cast<std::uint64_t>(std::int64_t{static_cast<std::int8_t>(u8())});
        case V::U8:
            return u8();
        case V::I16:
            return static_cast<std::uint64_t>(std::int64_t{static_cast<std::int16_t>(u16())});
        case V::U16:
            return u16();
        case V::I32:
        case V::Time:
            return static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(u32())});
        case V::U32:
            return u32();
        // These four are eight bytes wide and are stored bit for bit; cell_kind tells later
        // whether the word is an integer, a double or a scaled amount.
        case V::I64:
        case V::U64:
        case V::F64:
        case V::Currency:
            return u64();
        case V::F32:
            return read_single();
        case V::F80:
            return read_extended();
        case V::Bcd:
            return read_bcd(col);
        case V::DateTime:
            return read_date_time(col);
        case V::Date:
            return read_date(col);
        case V::Stamp:
            return read_time_stamp(col);
        case V::Interval:
            return read_in_place(22);
        case V::Guid:
            return read_in_place(16);
        case V::Binary:
            return read_binary(col);
        case V::Ansi:
            return read_ansi_text(col);
        case V::Wide:
            return read_wide_text(col);
    }
    return 0;
}

// Widening float to double is exact, so singles can share the cell kind of doubles.
std::uint64_t StreamReader::read_single() {
    need(4);
    const std::uint64_t v = bits_of(wire::get_float(p_));
    p_ += 4;
    return v;
}

// The ten-byte number ends up as a double, so digits beyond a double's precision are not kept.
std::uint64_t StreamReader::read_extended() {
    need(10);
    const std::uint64_t v = bits_of(wire::get_extended(p_));
    p_ += 10;
    return v;
}

// Packed decimal digits, kept as their text in the arena.
std::uint64_t StreamReader::read_bcd(std::size_t col) {
    const std::uint8_t len = u8();
    need(len);
    // Takes the largest room a BCD text can need, lets the decoder write into it and then cuts the
    // arena back to what was used. For "-12.5" the arena grows by 132 bytes and keeps 5.
    char* text = ds_.arena_.grow_by(decimal::bcd_text_room);
    const std::size_t n =
        decimal::bcd_to_text(std::string_view(reinterpret_cast<const char*>(p_), len), text);
    if (n == 0) fail("an invalid BCD value in column \"" + ds_.columns[col].name + "\"");
    const std::size_t at = static_cast<std::size_t>(text - ds_.arena_.data());
    ds_.arena_.set_size(at + n);
    p_ += len;
    // The first argument tells where the bytes lie: false for the arena, true for the raw stream.
    return cell::reference(false, at, n);
}

// Milliseconds since 1 January of year 1, as a double; kept as a whole number.
std::uint64_t StreamReader::read_date_time(std::size_t col) {
    need(8);
    const double d = wire::get_double(p_);
    // The smallest accepted value is one full day, 86400000 ms, which matches day number 1 in
    // read_date; the upper bound is the end of the last valid day. Writing the test as a negated
    // range also refuses NaN, for which every comparison is false, before it could reach llround.
    if (!(d >= static_cast<double>(ms_per_day) &&
          d < static_cast<double>((std::int64_t{max_day_number} + 1) * ms_per_day))) {
        fail("an invalid date-time in column \"" + ds_.columns[col].name + "\"");
    }
    p_ += 8;
    return static_cast<std::uint64_t>(std::llround(d));
}

// Days are numbered from 1, so zero and negative numbers are refused. The four bytes are already
// consumed, hence the step back before the error.
std::uint64_t StreamReader::read_date(std::size_t col) {
    const auto day = static_cast<std::int32_t>(u32());
    if (day < 1 || day > max_day_number) {
        p_ -= 4;
        fail("an invalid date in column \"" + ds_.columns[col].name + "\"");
    }
    return static_cast<std::uint64_t>(day);
}

// Year, month, day, hour, minute, second and fraction, each a field of its own.
std::uint64_t StreamReader::read_time_stamp(std::size_t col) {
    // Six two-byte fields at offsets 0 to 10 and a four-byte fraction at offset 12 make 16 bytes.
    // Once checked, they are reduced to one number, which lets time stamps share the cell kind of
    // date-times.
    need(16);
    const DateTime dt{
        Date{static_cast<std::int16_t>(wire::get16(p_)), wire::get16(p_ + 2), wire::get16(p_ + 4)},
        TimeOfDay{wire::get16(p_ + 6), wire::get16(p_ + 8), wire::get16(p_ + 10),
                  wire::get32(p_ + 12)}};
    if (!is_valid(dt.date) || !is_valid(dt.time)) {
        fail("an invalid time stamp in column \"" + ds_.columns[col].name + "\"");
    }
    p_ += 16;
    return static_cast<std::uint64_t>(date_time_ms(dt));
}

// A value of fixed size, left where it is in the stream.
std::uint64_t StreamReader::read_in_place(std::size_t len) {
    need(len);
    const std::uint64_t v = cell::reference(true, static_cast<std::size_t>(p_ - base_), len);
    p_ += len;
    return v;
}

// The length of a counted value, within the limits; p_ is left at its first byte.
std::uint32_t StreamReader::counted_length(std::size_t col) {
    const std::uint32_t len = u32();
    // Two bounds apply: the configured limit, and the width of the length field in a cell
    // reference, which a longer value would overflow whatever the limit says.
    if (len > limits_.max_value_bytes || len >= (1u << cell::length_bits)) {
        fail("a value of " + std::to_string(len) + " bytes in column \"" + ds_.columns[col].name +
             "\" exceeds the limit");
    }
    need(len);
    return len;
}

// A length of zero gives an empty reference, yet the caller still sets the presence bit, so an
// empty value stays distinct from null.
std::uint64_t StreamReader::read_binary(std::size_t col) {
    const std::uint32_t len = counted_length(col);
    const std::uint8_t* d = p_;
    p_ += len;
    return cell::reference(true, static_cast<std::size_t>(d - base_), len);
}

std::uint64_t StreamReader::read_ansi_text(std::size_t col) {
    const std::uint32_t len = counted_length(col);
    const std::uint8_t* d = p_;
    const std::string_view bytes(reinterpret_cast<const char*>(d), len);
    p_ += len;
    // ASCII reads the same in UTF-8: the cell points into the stream.
    if (quorvi::text::is_ascii(bytes)) {
        return cell::reference(true, static_cast<std::size_t>(d - base_), len);
    }
    // One Windows-1252 byte becomes at most three UTF-8 bytes: E9 (é) gives C3 A9, and 80 (€)
    // gives E2 82 AC. The source lies in the raw stream, so it is not disturbed when the arena
    // moves while growing.
    const std::size_t at = ds_.arena_.size();
    const std::size_t n = text::cp1252_to_utf8(bytes, ds_.arena_.grow_by(3 * len));
    return converted_text(col, at, n);
}

// UTF-16 is always converted, so these cells refer to the arena even for plain ASCII.
std::uint64_t StreamReader::read_wide_text(std::size_t col) {
    const std::uint32_t len = counted_length(col);
    const std::uint8_t* d = p_;
    if (len % 2 != 0) {
        fail("a wide text of odd byte length in column \"" + ds_.columns[col].name + "\"");
    }
    const std::size_t at = ds_.arena_.size();
    // Three bytes per 16-bit unit are enough: a single unit needs at most three in UTF-8, and a
    // surrogate pair needs four for its two units.
    const std::size_t n =
        text::utf16le_to_utf8(std::string_view(reinterpret_cast<const char*>(d), len),
                              ds_.arena_.grow_by(len / 2 * 3 + 3));
    p_ += len;
    return converted_text(col, at, n);
}

// Text converted into the arena at `at`, n bytes long.
std::uint64_t StreamReader::converted_text(std::size_t col, std::size_t at, std::size_t n) {
    ds_.arena_.set_size(at + n);
    if (n >= (1u << cell::length_bits)) {
        fail("a text in column \"" + ds_.columns[col].name + "\" exceeds the limit");
    }
    return cell::reference(false, at, n);
}

// Changes may stand directly in the journal or be grouped in a Changes object; both forms are
// added to one list in stream order. If several journals give a SavePoint, the last one read
// stays.
void StreamReader::read_journal() {
    read_properties(C::UpdatesJournal, [&](P key, const PropValue& v) {
        if (key == P::SavePoint) ds_.save_point = v.u;
    });
    while (peek() == 0xFF) {
        const C child = begin_child(C::UpdatesJournal);
        if (child == C::Change) {
            read_change();
            continue;
        }
        read_properties(C::Changes, [](P, const PropValue&) {});
        while (peek() == 0xFF) {
            begin_child(C::Changes);
            read_change();
        }
        end_object(C::Changes);
    }
    end_object(C::UpdatesJournal);
}

// The row limit also bounds the journal. Ending with end_object means that an object nested in a
// change is refused rather than skipped.
void StreamReader::read_change() {
    if (ds_.changes.size() >= limits_.max_rows) {
        fail("more than " + std::to_string(limits_.max_rows) + " journal items");
    }
    Change& ch = ds_.changes.emplace_back();
    read_properties(C::Change, [&](P key, const PropValue& v) {
        if (key == P::TabID) ch.tab_id = v.i;
        if (key == P::RowID) ch.row_id = v.u;
        if (key == P::ChangeNumber) ch.change_number = v.u;
    });
    end_object(C::Change);
}

// Takes ownership of the bytes, which become part of the returned Dataset. A reader is made for
// each call, so no state passes from one stream to the next.
Dataset read_stream(PodBuffer<char> raw, const Limits& limits) {
    return StreamReader(std::move(raw), limits).read();
}

// For bytes that belong to the caller: they are copied first, because the Dataset's cells refer to
// the raw stream after this call returns.
Dataset read_stream(std::string_view raw, const Limits& limits) {
    PodBuffer<char> copy;
    copy.append(raw.data(), raw.size());
    return read_stream(std::move(copy), limits);
}

// The same limits bound both the unpacking and the reading of the unpacked stream.
Dataset decode_dataset(std::string_view base64_text, const Limits& limits) {
    return read_stream(unpack_buffer(base64_text, limits), limits);
}

}  // namespace quorvi::dataset
