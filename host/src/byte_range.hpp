// The Range request header of the localfile scheme: only the first range of a
// "bytes=" list is honoured.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrune {

struct RangeChoice {
    enum class Kind { ignored, unsatisfiable, satisfiable };
    Kind kind = Kind::ignored;
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // inclusive
};

// How a Range header value applies to a file of `size` bytes: ignored (serve the whole
// file), unsatisfiable (416) or the byte span start..end.
RangeChoice interpret_range(std::string_view value, std::uint64_t size);

}  // namespace kestrune
