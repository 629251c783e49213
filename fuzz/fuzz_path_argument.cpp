// Path segments as clients send them: URL decoding, then conversion to every parameter type;
// and the same bytes as a JSON body's argument, when they are JSON.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "transport/rest_target.h"
#include "transport/scalar_codec.h"

using namespace quorvi::transport;

// Each byte string is tried as every parameter type, because an input one type refuses may still
// be valid for another. ConversionError is the only refusal allowed for; another exception would
// escape and end the fuzz run as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::string decoded = url_decode(raw);
    for (ParamType t : {ParamType::String, ParamType::Integer, ParamType::Int64, ParamType::Boolean,
                        ParamType::Double, ParamType::Currency, ParamType::DateTime,
                        ParamType::DataSets, ParamType::Deltas}) {
        try {
            (void)argument_from_path(decoded, t);
        } catch (const ConversionError&) {
        }
    }
    // With exceptions turned off, bytes that are not JSON give a discarded value, and the second
    // loop is skipped.
    const auto json = nlohmann::ordered_json::parse(raw, nullptr, false);
    if (!json.is_discarded()) {
        for (ParamType t : {ParamType::String, ParamType::Integer, ParamType::Int64,
                            ParamType::Boolean, ParamType::Double, ParamType::Currency,
                            ParamType::DateTime, ParamType::DataSets, ParamType::Deltas}) {
            // The try sits inside the loop, so one type's refusal does not keep the value from the
            // types after it.
            try {
                (void)argument_from_json(nlohmann::ordered_json(json), t);
            } catch (const ConversionError&) {
            }
        }
    }
    (void)parse_rest_target("GET", "/datasnap/rest/TSM/M/" + std::string(raw));
    (void)session_from_pragma(raw);
    return 0;
}
