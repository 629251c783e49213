/*
 * Translates data types and row states to the stream's identifiers and back, and sorts data types
 * into groups. Each enum has one table indexed by its ordinal: going to text is a bounds-checked
 * index, coming back is a scan whose position is cast to the enum. The groups test the value alone
 * and overlap: WideMemo is both late and wide text, while Boolean, DateTime and GUID belong to
 * none.
 */
#include "dataset/types.h"

#include <array>

#include "text/ascii.h"

namespace quorvi::dataset {
namespace {

// The position is the meaning: entry 4 must be "dtInt32" because DataType::Int32 has ordinal 4. A
// missing entry would still compile, leaving an empty name at the end and shifting those after the
// gap.
constexpr std::array<std::string_view, data_type_count> data_type_names = {
    "dtUnknown",        "dtBoolean",        "dtSByte",
    "dtInt16",          "dtInt32",          "dtInt64",
    "dtByte",           "dtUInt16",         "dtUInt32",
    "dtUInt64",         "dtSingle",         "dtDouble",
    "dtExtended",       "dtCurrency",       "dtBCD",
    "dtFmtBCD",         "dtDateTime",       "dtTime",
    "dtDate",           "dtDateTimeStamp",  "dtTimeIntervalFull",
    "dtTimeIntervalYM", "dtTimeIntervalDS", "dtAnsiString",
    "dtWideString",     "dtByteString",     "dtBlob",
    "dtMemo",           "dtWideMemo",       "dtXML",
    "dtHBlob",          "dtHMemo",          "dtWideHMemo",
    "dtHBFile",         "dtRowSetRef",      "dtCursorRef",
    "dtRowRef",         "dtArrayRef",       "dtParentRowRef",
    "dtGUID",           "dtObject",
};

// Same ordinal rule as above. Entry 11 keeps its spelling, since a corrected one would no longer
// match the stream.
constexpr std::array<std::string_view, row_state_count> row_state_names = {
    "rsInitializing",      "rsDetached",          "rsInserted",   "rsDeleted",
    "rsModified",          "rsUnchanged",         "rsEditing",    "rsCalculating",
    "rsChecking",          "rsDestroying",        "rsForceWrite", "rsImportingCurent",
    "rsImportingOriginal", "rsImportingProposed",
};

}  // namespace

// A value outside the enum yields an empty view instead of a read past the table. The views point
// at string literals, so they stay valid for the whole run.
std::string_view data_type_identifier(DataType t) {
    const auto i = static_cast<std::size_t>(t);
    return i < data_type_names.size() ? data_type_names[i] : std::string_view{};
}

// "dtUnknown" is a real entry and returns DataType::Unknown; an identifier not in the table
// returns nullopt, so callers can tell the two apart.
std::optional<DataType> data_type_from_identifier(std::string_view identifier) {
    for (std::size_t i = 0; i < data_type_names.size(); ++i) {
        if (quorvi::text::iequals(data_type_names[i], identifier)) return static_cast<DataType>(i);
    }
    return std::nullopt;
}

std::string_view row_state_identifier(RowState s) {
    const auto i = static_cast<std::size_t>(s);
    return i < row_state_names.size() ? row_state_names[i] : std::string_view{};
}

std::optional<RowState> row_state_from_identifier(std::string_view identifier) {
    for (std::size_t i = 0; i < row_state_names.size(); ++i) {
        if (quorvi::text::iequals(row_state_names[i], identifier)) return static_cast<RowState>(i);
    }
    return std::nullopt;
}

// Each late type is also either text or binary. ByteString is late, but AnsiString and WideString
// are not. Moving a type in or out of this list changes where its values sit in a row version.
bool is_late_type(DataType t) {
    switch (t) {
        case DataType::Blob:
        case DataType::Memo:
        case DataType::WideMemo:
        case DataType::XML:
        case DataType::HBlob:
        case DataType::HMemo:
        case DataType::WideHMemo:
        case DataType::HBFile:
        case DataType::ByteString:
            return true;
        default:
            return false;
    }
}

bool is_ansi_text_type(DataType t) {
    return t == DataType::AnsiString || t == DataType::Memo || t == DataType::HMemo;
}

bool is_wide_text_type(DataType t) {
    return t == DataType::WideString || t == DataType::WideMemo || t == DataType::XML ||
           t == DataType::WideHMemo;
}

bool is_binary_type(DataType t) {
    return t == DataType::ByteString || t == DataType::Blob || t == DataType::HBlob ||
           t == DataType::HBFile;
}

// Listed one by one because GUID lies between ParentRowRef and Object in the enum, so a range test
// would wrongly include it.
bool is_reference_type(DataType t) {
    switch (t) {
        case DataType::RowSetRef:
        case DataType::CursorRef:
        case DataType::RowRef:
        case DataType::ArrayRef:
        case DataType::ParentRowRef:
        case DataType::Object:
            return true;
        default:
            return false;
    }
}

bool is_integer_type(DataType t) {
    switch (t) {
        case DataType::SByte:
        case DataType::Int16:
        case DataType::Int32:
        case DataType::Int64:
        case DataType::Byte:
        case DataType::UInt16:
        case DataType::UInt32:
        case DataType::UInt64:
            return true;
        default:
            return false;
    }
}

bool is_float_type(DataType t) {
    return t == DataType::Single || t == DataType::Double || t == DataType::Extended;
}

bool is_bcd_type(DataType t) {
    return t == DataType::BCD || t == DataType::FmtBCD;
}

// Currency is named here because none of the three narrower groups holds it.
bool is_numeric_type(DataType t) {
    return is_integer_type(t) || is_float_type(t) || is_bcd_type(t) || t == DataType::Currency;
}

bool is_interval_type(DataType t) {
    return t == DataType::TimeIntervalFull || t == DataType::TimeIntervalYM ||
           t == DataType::TimeIntervalDS;
}

}  // namespace quorvi::dataset
