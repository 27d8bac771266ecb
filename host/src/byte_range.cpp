/*
 * Turns a Range header value into a decision and, when it can be met, an inclusive span inside the
 * file. The prefix is matched with case, then the text up to the first comma is split at its first
 * dash. The checks run in order, and the first that fails decides between ignored and
 * unsatisfiable.
 */
#include "byte_range.hpp"

#include <optional>

namespace kestrune {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Unsigned decimal with an optional leading "+"; nothing when empty, not digits or above 64 bits.
std::optional<std::uint64_t> parse_u64(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the value cannot wrap: for the digit 5 the limit is
        // 1844674407370955161, and a larger value is refused.
        if (value > (UINT64_MAX - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

constexpr RangeChoice kIgnored{RangeChoice::Kind::ignored, 0, 0};
constexpr RangeChoice kUnsatisfiable{RangeChoice::Kind::unsatisfiable, 0, 0};

RangeChoice span(std::uint64_t start, std::uint64_t end) {
    return {RangeChoice::Kind::satisfiable, start, end};
}

}  // namespace

RangeChoice interpret_range(std::string_view value, std::uint64_t size) {
    value = trim(value);
    constexpr std::string_view unit = "bytes=";
    if (value.substr(0, unit.size()) != unit) return kIgnored;
    std::string_view first = value.substr(unit.size());
    first = trim(first.substr(0, first.find(',')));
    const auto dash = first.find('-');
    if (dash == std::string_view::npos) return kIgnored;
    // Comes before number parsing, so an empty file makes even "bytes=x-y" unsatisfiable. It also
    // keeps size - 1 below from wrapping around.
    if (size == 0) return kUnsatisfiable;

    const std::string_view before = first.substr(0, dash);
    const std::string_view after = first.substr(dash + 1);
    if (before.empty()) {
        const auto suffix = parse_u64(after);
        if (!suffix) return kIgnored;
        if (*suffix == 0) return kUnsatisfiable;
        // A suffix counts from the end: with size 1000, "bytes=-200" gives 800..999 and
        // "bytes=-5000" gives 0..999.
        return span(*suffix > size ? 0 : size - *suffix, size - 1);
    }
    const auto start = parse_u64(before);
    if (!start) return kIgnored;
    if (*start >= size) return kUnsatisfiable;
    std::uint64_t end = size - 1;
    if (!after.empty()) {
        const auto last = parse_u64(after);
        if (!last) return kIgnored;
        if (*last < end) end = *last;
    }
    // The start is already below size, so only reversed bounds such as "bytes=5-2" end here.
    if (end < *start) return kUnsatisfiable;
    return span(*start, end);
}

}  // namespace kestrune
