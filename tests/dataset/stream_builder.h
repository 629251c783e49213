/*
 * Appends object markers, properties and row values to a body as the chained calls arrive, and
 * puts each class, property and identifier name into a table whose index stands in the body.
 * Nesting, order and versions go unchecked, so the caller must match every obj() with an end().
 * bytes() then joins header, body and name table; it changes no state, so it can be called at any
 * point.
 */
#pragma once

// Hand-made storage streams for tests: objects, properties and row values in whatever order
// and version a test needs, including the ones our writer never produces.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvi::dataset::test {

class StreamBuilder {
  public:
    explicit StreamBuilder(std::uint16_t version = 11) : version_(version) {}

    // Returns the index of an equal name already in the table, or appends it. Repeated names thus
    // share one entry, and indexes follow the order of first use.
    std::uint16_t name(std::string_view n) {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i] == n) return static_cast<std::uint16_t>(i);
        }
        names_.emplace_back(n);
        return static_cast<std::uint16_t>(names_.size() - 1);
    }

    StreamBuilder& obj(std::string_view cls) {
        body_.push_back('\xFF');
        // The class index takes one byte where property names take two, so a class name must be
        // among the first 256 names of the stream.
        body_.push_back(static_cast<char>(name(cls)));
        return *this;
    }
    StreamBuilder& end() {
        body_.push_back('\xFE');
        return *this;
    }
    StreamBuilder& b(std::string_view prop, bool v) {
        u16(name(prop));
        body_.push_back(v ? 1 : 0);
        return *this;
    }
    StreamBuilder& i(std::string_view prop, std::int32_t v) {
        u16(name(prop));
        u32(static_cast<std::uint32_t>(v));
        return *this;
    }
    StreamBuilder& s(std::string_view prop, std::string_view ascii) {
        u16(name(prop));
        // The count is in bytes, not characters: "T" gives 02 00 00 00 54 00. Widening with a zero
        // byte is right for ASCII only.
        u32(static_cast<std::uint32_t>(2 * ascii.size()));
        for (char c : ascii) body_.append({c, '\0'});
        return *this;
    }
    StreamBuilder& e(std::string_view prop, std::string_view identifier) {
        const std::uint16_t v = name(identifier);
        u16(name(prop));
        u16(v);
        return *this;
    }
    // Row values and anything else, byte by byte.
    StreamBuilder& u16(std::uint16_t v) {
        body_.push_back(static_cast<char>(v & 0xFF));
        body_.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    StreamBuilder& u32(std::uint32_t v) {
        // The cast keeps the low half, and writing it first makes the value little-endian:
        // 0x00010002 becomes 02 00 01 00.
        u16(static_cast<std::uint16_t>(v));
        return u16(static_cast<std::uint16_t>(v >> 16));
    }
    StreamBuilder& raw(std::string_view bytes) {
        body_.append(bytes);
        return *this;
    }
    // A counted Ansi value for column `col`.
    StreamBuilder& ansi(std::uint16_t col, std::string_view v) {
        u16(col).u32(static_cast<std::uint32_t>(v.size()));
        return raw(v);
    }
    StreamBuilder& int32(std::uint16_t col, std::int32_t v) {
        return u16(col).u32(static_cast<std::uint32_t>(v));
    }

    // Manager, TableList, Table and a ColumnList of (name, type identifier, size).
    struct Col {
        std::string_view name;
        std::string_view type;
        std::int32_t size = 0;
    };
    // Leaves Manager, TableList, Table and RowList open, so the caller adds rows next and then
    // calls table_end(). A column size of 0 writes no Size property.
    StreamBuilder& table_start(const std::vector<Col>& cols) {
        obj("Manager").b("UpdatesRegistry", true).obj("TableList").obj("Table").s("Name", "T");
        obj("ColumnList");
        for (const Col& c : cols) {
            obj("Column").s("Name", c.name).e("DataType", c.type);
            if (c.size != 0) i("Size", c.size);
            b("AllowNull", true).end();
        }
        end();
        return obj("ConstraintList").end().obj("ViewList").end().obj("RowList");
    }
    // Closes RowList, Table, TableList, adds the empty lists, closes Manager.
    StreamBuilder& table_end() {
        end().end().end();
        obj("RelationList").end();
        return obj("UpdatesJournal").obj("Changes").end().end().end();
    }

    std::string bytes() const {
        std::string out = "ADBS";
        out.push_back(static_cast<char>(version_ & 0xFF));
        out.push_back(static_cast<char>(version_ >> 8));
        out.append(2, '\0');
        // The name table starts after the 12 header bytes (4 of magic, 2 of version, 2 zeros, 4 of
        // this offset) and the body: a body of 10 bytes gives 22.
        const auto offset = static_cast<std::uint32_t>(12 + body_.size());
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((offset >> (8 * k)) & 0xFF));
        out += body_;
        for (const std::string& n : names_) {
            const auto len = static_cast<std::uint16_t>(2 * n.size());
            out.push_back(static_cast<char>(len & 0xFF));
            out.push_back(static_cast<char>(len >> 8));
            for (char c : n) out.append({c, '\0'});
        }
        return out;
    }

  private:
    std::uint16_t version_;
    std::vector<std::string> names_;
    std::string body_;
};

}  // namespace quorvi::dataset::test
