#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "dataset/layout.h"

namespace quorvi::transport {

// The types that occur in remote-method signatures.
enum class ParamType {
    String,
    Integer,
    Int64,
    Boolean,
    Double,
    Currency,
    DateTime,
    DataSets,
    Deltas
};

std::string_view to_string(ParamType t);

// Money with four decimal places, held as ten-thousandths so sums stay exact.
struct Currency {
    std::int64_t scaled = 0;
    static constexpr std::int64_t kScale = 10000;
    double to_double() const { return static_cast<double>(scaled) / kScale; }
    bool operator==(const Currency&) const = default;
};

struct DateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime&) const = default;
};

// A received dataset list, kept as its parsed JSON (members in the order sent) until the
// codec reads it.
struct DatasetListArg {
    std::shared_ptr<const nlohmann::ordered_json> json;
    bool operator==(const DatasetListArg&) const = default;  // same list object
};

// One argument as the method receives it; monostate is a null argument.
using Argument = std::variant<std::monostate, std::string, std::int32_t, std::int64_t, bool, double,
                              Currency, DateTime, DatasetListArg>;

// The dataset-list layout a client speaks: the dataset library's own.
using DatasetLayout = dataset::JsonLayout;

// Settings of the session that a dataset encoder needs to answer in the client's own dialect.

struct EncodeContext {
    DatasetLayout layout = DatasetLayout::Berlin;
};

// A dataset list answered by a method; it is encoded only after the method has returned,
// while the call still holds what the encoding needs (its database connection, for example).
class DatasetListResult {
  public:
    virtual ~DatasetListResult() = default;
    // Appends the JSON value of the list to out.
    virtual void append_json(std::string& out, const EncodeContext& ctx) = 0;
};

struct NullResult {};
struct NoResult {};  // a procedure: the answer's array is empty

using Result = std::variant<NoResult, NullResult, std::string, std::int32_t, std::int64_t, bool,
                            double, Currency, std::unique_ptr<DatasetListResult>>;

}  // namespace quorvi::transport
