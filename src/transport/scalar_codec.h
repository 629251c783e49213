#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "transport/values.h"

namespace quorvi::transport {

// An argument that does not convert to its parameter's type; the call answers its message.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A decoded path segment (already URL-decoded) as an argument of type t.
Argument argument_from_path(std::string_view text, ParamType t);

// A JSON body value as an argument of type t; a dataset list is taken over, not copied.
Argument argument_from_json(nlohmann::ordered_json&& value, ParamType t);

// "YYYY-MM-DD" or "YYYY-MM-DD hh:nn:ss"; throws ConversionError otherwise.
DateTime parse_date_time(std::string_view text);

// Decimal text with "." as separator, rounded half away from zero to four places.
Currency parse_currency(std::string_view text);

// Appends the JSON of a method's result (not the envelope); dataset lists are encoded here too.
void append_result_json(std::string& out, Result& result, const EncodeContext& ctx);

}  // namespace quorvi::transport
