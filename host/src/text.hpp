// Byte and text helpers shared by the host: UTF-8 checking, lossy conversion and
// percent-decoding of URL and header text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// Position and description of the first invalid UTF-8 sequence, or nothing when the text is valid.
struct Utf8Error {
    std::size_t valid_up_to = 0;
    std::string description;
};
std::optional<Utf8Error> find_utf8_error(std::string_view bytes);

// Replaces every invalid UTF-8 sequence with U+FFFD (file names are bytes on POSIX).
std::string to_utf8_lossy(std::string_view bytes);

// Decodes %XX escapes into raw bytes; a '%' not followed by two hex digits stays as it is.
// '+' is kept: header and path values are URI-component encoded, not form encoded.
std::string percent_decode_bytes(std::string_view text);

// Percent-decodes and requires the result to be valid UTF-8.
struct DecodedText {
    std::optional<std::string> text;
    std::string error;  // the decoder's description when text is absent
};
DecodedText percent_decode_utf8(std::string_view text);

// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view text);

}  // namespace kestrune
