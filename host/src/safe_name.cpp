/*
 * Turns text into a file-name stem one code point at a time. clean_file_stem walks the bytes,
 * decode reads the sequence at the current position and reports its length, and is_letter_or_digit
 * looks the result up in the range table. Accepted code points are copied as their original bytes,
 * so nothing is re-encoded.
 */
#include "safe_name.hpp"

#include <utility>

namespace kestrune {
namespace {

// Letter and digit ranges, inclusive, sorted.
constexpr std::pair<char32_t, char32_t> kLetterRanges[] = {
    {0x30, 0x39},     {0x41, 0x5A},     {0x61, 0x7A},     {0xAA, 0xAA},     {0xB2, 0xB3},
    {0xB5, 0xB5},     {0xB9, 0xBA},     {0xBC, 0xBE},     {0xC0, 0xD6},     {0xD8, 0xF6},
    {0xF8, 0x2C1},    {0x2C6, 0x2D1},   {0x2E0, 0x2E4},   {0x2EC, 0x2EC},   {0x2EE, 0x2EE},
    {0x370, 0x374},   {0x376, 0x377},   {0x37A, 0x37D},   {0x37F, 0x37F},   {0x386, 0x386},
    {0x388, 0x3F5},   {0x3F7, 0x481},   {0x48A, 0x52F},   {0x531, 0x556},   {0x560, 0x588},
    {0x5D0, 0x5EA},   {0x5EF, 0x5F2},   {0x620, 0x64A},   {0x660, 0x669},   {0x66E, 0x6D3},
    {0x6F0, 0x6FC},   {0x904, 0x939},   {0x958, 0x961},   {0x966, 0x96F},   {0xE01, 0xE30},
    {0xE50, 0xE59},   {0x10A0, 0x10FA}, {0x1100, 0x11FF}, {0x1E00, 0x1F15}, {0x1F18, 0x1F1D},
    {0x1F20, 0x1F45}, {0x1F48, 0x1F4D}, {0x1F50, 0x1F7D}, {0x1F80, 0x1FBC}, {0x1FC2, 0x1FCC},
    {0x1FD0, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FFC}, {0x2070, 0x2071}, {0x2074, 0x2079},
    {0x207F, 0x2089}, {0x2090, 0x209C}, {0x2160, 0x2188}, {0x2460, 0x249B}, {0x24B6, 0x24FF},
    {0x3041, 0x3096}, {0x30A1, 0x30FA}, {0x30FC, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFF10, 0xFF19}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

// Decodes one UTF-8 sequence at text[i]; a byte that starts no valid sequence gives
// U+FFFD and a length of 1.
char32_t decode(std::string_view text, std::size_t i, std::size_t& length) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = b(0);
    length = 1;
    if (lead < 0x80) return lead;
    std::size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return 0xFFFD;
    // Keeps the payload bits of the lead byte: for n = 2 the mask is 0x1F, so C3 A9 gives 3, then
    // (3 << 6) | 0x29 = 0xE9.
    char32_t cp = lead & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // The smallest value each length may carry, indexed by n; E0 80 80 decodes to 0, below 0x800,
    // and is refused as overlong. length is still 1 here, so the caller moves on by one byte.
    const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    length = n;
    return cp;
}

}  // namespace

bool is_letter_or_digit(char32_t cp) {
    for (const auto& [low, high] : kLetterRanges) {
        // Stopping early relies on the table being sorted: 0x2C3 is past 0x2C1 and below 0x2C6, so
        // no later range can hold it.
        if (cp < low) return false;
        if (cp <= high) return true;
    }
    return false;
}

std::string clean_file_stem(std::string_view text, std::size_t max_chars, std::string_view fallback) {
    std::string out;
    std::size_t chars = 0;
    // i counts bytes while chars counts code points, so a two-byte letter uses up one of max_chars
    // and is never split.
    for (std::size_t i = 0; i < text.size() && chars < max_chars; ++chars) {
        std::size_t length = 1;
        const char32_t cp = decode(text, i, length);
        if (cp == '-' || is_letter_or_digit(cp)) {
            out.append(text.substr(i, length));
        } else {
            out.push_back('_');
        }
        i += length;
    }
    // Empty only for empty text or a max_chars of 0: "..." gives "___", not the fallback, which is
    // returned uncleaned and uncut.
    return out.empty() ? std::string(fallback) : out;
}

}  // namespace kestrune
