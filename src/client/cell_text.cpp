/*
 * Turns one dataset value into plain text or JSON, choosing the form by the value's kind. The
 * column is consulted only to tell GUIDs from other bytes. append_cell_json takes most of its text
 * from cell_text and adds what JSON needs: quoting, and null where no number can be written.
 */
#include "client/cell_text.h"

#include <cmath>
#include <cstdio>

#include "client/value_text.h"
#include "dataset/base64.h"
#include "dataset/wire.h"
#include "text/json_string.h"

namespace quorvi::client {
namespace {

using dataset::CellKind;

// Reads 16 bytes without checking, so the caller must have tested the length. The first three
// groups are read as whole integers, the last eight bytes one at a time in stored order. The text
// is 38 characters plus the terminator, which fits the buffer of 40.
std::string guid_text(std::string_view b) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.data());
    char s[40];
    std::snprintf(s, sizeof s, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  dataset::wire::get32(p), dataset::wire::get16(p + 4), dataset::wire::get16(p + 6),
                  p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
    return s;
}

}  // namespace

std::string cell_text(const dataset::Column& c, const dataset::Value& v) {
    switch (v.kind()) {
        case CellKind::Null:
            return {};
        case CellKind::Bool:
            return v.as_bool() ? "true" : "false";
        case CellKind::Int:
            return std::to_string(v.as_int64());
        case CellKind::UInt:
            return std::to_string(v.as_uint64());
        case CellKind::Double:
            return double_text(v.as_double());
        case CellKind::Currency:
        case CellKind::Decimal:
            return v.decimal_text();
        case CellKind::Date:
            return date_text(v.date());
        case CellKind::Time:
            return time_text(v.time());
        case CellKind::DateTime:
            return date_time_text(v.date_time());
        case CellKind::Text:
            return std::string(v.text());
        case CellKind::Bytes:
            // A GUID column whose value is not 16 bytes long falls through to Base64 instead of
            // being read past its end.
            if (c.type == dataset::DataType::GUID && v.bytes().size() == 16) {
                return guid_text(v.bytes());
            }
            return dataset::base64_encode(v.bytes(), dataset::LineBreaks::None);
    }
    return {};
}

void append_cell_json(std::string& out, const dataset::Column& c, const dataset::Value& v) {
    switch (v.kind()) {
        case CellKind::Null:
            out += "null";
            return;
        case CellKind::Bool:
        // These go in without quotes, as their text already stands as a JSON literal or number.
        case CellKind::Int:
        case CellKind::UInt:
        case CellKind::Currency:
        case CellKind::Decimal:
            out += cell_text(c, v);
            return;
        case CellKind::Double:
            // JSON has no number for infinity or NaN, so both become null and can no longer be
            // told from a null cell.
            out += std::isfinite(v.as_double()) ? double_text(v.as_double()) : "null";
            return;
        default:
            // Dates, times, texts and bytes land here as quoted, escaped strings.
            text::append_json_string(out, cell_text(c, v), text::NonAscii::Keep);
    }
}

}  // namespace quorvi::client
