#pragma once

// Writes the binary storage stream (version 11, the layout of the platform's own files) one
// row at a time: the columns first, then each row's cells, pushed column by column, then
// finish(). Packed output (Base64 of zlib) is compressed as the rows arrive, so a result
// never exists in full as raw bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dataset/base64.h"
#include "dataset/calendar.h"
#include "dataset/types.h"

namespace quorvi::dataset {

class StreamPacker;

enum class StreamEncoding : std::uint8_t {
    Raw,           // the stream's bytes
    Base64,        // Base64(zlib(stream)), CR LF after every 76 characters
    Base64InJson,  // the same with each CR LF written as the JSON escapes \r\n
};

struct WriteOptions {
    std::string table_name;
    // The saving program's counter in the updates journal; our results carry none.
    std::optional<std::uint32_t> save_point;
    // A journal item for every changed row, as a client's change set carries them.
    bool change_journal = false;
};

class StreamWriter {
  public:
    static constexpr std::uint16_t storage_version = 11;

    // Appends to `out`, which must outlive the writer.
    StreamWriter(std::string& out, StreamEncoding encoding, std::vector<Column> columns,
                 WriteOptions options = {});
    ~StreamWriter();
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    const std::vector<Column>& columns() const { return columns_; }

    // A row: its state, then one or more versions, each with one cell per column.
    // Unchanged and deleted rows carry Original; inserted rows Current; modified rows
    // Original then Current. The row id defaults to the row's position.
    void begin_row(RowState state = RowState::Unchanged,
                   std::optional<std::uint32_t> id = std::nullopt);
    void begin_version(RowVersion version);
    // begin_row(Unchanged) + begin_version(Original): a row of a query result.
    void row() {
        begin_row();
        begin_version(RowVersion::Original);
    }
    void end_row();

    // Cells, in column order. A value is converted to the column's type, or WriteError.
    void null();
    void boolean(bool v);
    void int64(std::int64_t v);
    void int32(std::int32_t v) { int64(v); }
    void uint64(std::uint64_t v);
    void float64(double v);
    void decimal(std::string_view text);                 // "-123.45"
    void scaled(std::int64_t unscaled, unsigned scale);  // unscaled / 10^scale
    void currency_units(std::int64_t units);             // value x 10 000
    void date(const Date& d);                            // the zero date 0000-00-00: null
    void date_time(const DateTime& dt);                  // likewise
    void date_time_ms(std::int64_t ms);                  // the stream's own quantity
    void day_number(std::int32_t day);
    void time(const TimeOfDay& t);  // hours may pass 23
    void time_ms(std::int32_t ms);
    void text(std::string_view utf8);
    // Raw bytes: binary columns, and Ansi columns already in Windows-1252.
    void bytes(std::string_view b);

    // Ends the stream. Rows so far must be complete.
    void finish();
    std::size_t rows_written() const { return rows_; }
    // Length of the Base64 text written (a CR LF counts two); after finish().
    std::size_t encoded_chars() const;

  private:
    class Buffer {
      public:
        std::uint8_t* reserve(std::size_t n) {
            if (cap_ - size_ < n) grow(n);
            return data_.get() + size_;
        }
        void commit(std::uint8_t* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
        const std::uint8_t* data() const { return data_.get(); }
        std::size_t size() const { return size_; }
        void clear() { size_ = 0; }
        void append(const std::uint8_t* p, std::size_t n);

      private:
        void grow(std::size_t n);
        std::unique_ptr<std::uint8_t[]> data_;
        std::size_t size_ = 0;
        std::size_t cap_ = 0;
    };

    std::uint16_t name(std::string_view n);
    void begin_object(std::string_view class_name);
    void end_object();
    void prop_bool(std::string_view n, bool v);
    void prop_int(std::string_view n, std::int32_t v);
    void prop_uint(std::string_view n, std::uint32_t v);
    void prop_string(std::string_view n, std::string_view utf8);
    void prop_enum(std::string_view n, std::string_view identifier);
    void write_header();
    void write_column(const Column& c);
    void close_version();
    void flush(bool force = false);
    void put_raw(const void* p, std::size_t n);

    // The column the next cell goes to, after checks.
    const Column& next_column();
    std::uint8_t* cell_slot(std::size_t value_bytes);
    void cell_commit(std::uint8_t* end);
    [[noreturn]] void mismatch(std::string_view what);
    [[noreturn]] void out_of_range(std::string_view value);
    void put_integer(std::int64_t v);
    void put_decimal(std::string_view text);
    void put_double(double v);
    void put_counted(std::string_view bytes);  // UInt32 length + bytes

    std::string& out_;
    StreamEncoding encoding_;
    std::size_t raw_start_ = 0;
    std::unique_ptr<StreamPacker> packer_;
    std::vector<Column> columns_;
    std::vector<bool> late_;
    WriteOptions options_;

    std::vector<std::string_view> dictionary_;
    std::unordered_map<std::string_view, std::uint16_t> dictionary_index_;
    Buffer body_;
    Buffer late_values_;
    std::uint64_t body_size_ = 0;  // flushed so far

    enum class State : std::uint8_t { Rows, InRow, InVersion, Finished };
    State state_ = State::Rows;
    int last_version_ = -1;
    std::size_t column_ = 0;  // next cell's column
    std::size_t rows_ = 0;
    std::vector<std::uint32_t> changed_rows_;
    std::string scratch_;
};

}  // namespace quorvi::dataset
