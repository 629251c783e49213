#pragma once

// JSON string literals, the one writer of every JSON string the server and the client build by
// hand: the envelope of an answer, the dataset lists, the client's printed results.

#include <string>
#include <string_view>

namespace quorvi::text {

// How characters beyond ASCII are written.
enum class NonAscii {
    Escape,  // as \uXXXX (a surrogate pair above U+FFFF): the text reads right whatever
             // charset a client assumes
    Keep,    // as UTF-8, for people reading the output
};

// Appends utf8 as a JSON string literal: quotes, the two-character escapes (\" \\ \b \f \n \r
// \t), other control characters as \u00XX; hexadecimal digits in upper case. An invalid byte
// becomes U+FFFD.
void append_json_string(std::string& out, std::string_view utf8,
                        NonAscii non_ascii = NonAscii::Escape);

// The same without the quotes, for a literal written in pieces.
void append_json_escaped(std::string& out, std::string_view utf8,
                         NonAscii non_ascii = NonAscii::Escape);

}  // namespace quorvi::text
