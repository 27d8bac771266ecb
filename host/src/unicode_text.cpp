/*
 * Lower-cases and trims UTF-8 text by decoding it one code point at a time. Lower-casing sends
 * each code point through a range table and encodes the result again, with U+0130 and capital
 * sigma handled in the main loop because one expands and the other depends on its neighbours.
 * Trimming moves forward from the front and backward from the end over the same decoder. Invalid
 * bytes are kept by the first and stop the second.
 */
#include "unicode_text.hpp"

#include <optional>

namespace kestrune {
namespace {

// Lies above U+10FFFF, so it can't collide with a decoded code point.
constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Decoded {
    char32_t cp;      // kInvalid when the byte at the position does not start a valid sequence
    std::size_t len;  // bytes taken (1 for an invalid byte)
};

// The index must be inside the text. The lead byte gives the length and the top bits, and each
// continuation byte adds six more: E2 84 AA goes from 0x2 to 0x84 to 0x212A. Each failure reports
// a length of 1, so a caller that adds the length moves on and retries at the next byte.
Decoded decode_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len = 0;
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return {kInvalid, 1};
    }
    if (i + len > s.size()) return {kInvalid, 1};
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {kInvalid, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    // Two-byte sequences need no test here: the lowest accepted lead, C2, already starts at
    // U+0080. E0 80 AF decodes to 0x2F, below 0x800, and is rejected.
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {kInvalid, 1};
    return {cp, len};
}

// Picks the shortest form by value, with six bits in each trailing byte: U+00E9 becomes C3 A9. It
// doesn't check its input, so callers must pass a valid code point.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// Upper-case letter of an alternating upper/lower pair block starting at an even code point.
char32_t even_pair(char32_t c) { return c % 2 == 0 ? c + 1 : c; }
// Counterpart for blocks whose upper-case letters sit on odd code points: U+0139 goes to U+013A,
// while U+013A stays. Using the wrong one of the two helpers would turn lower-case letters into
// the next capital.
char32_t odd_pair(char32_t c) { return c % 2 == 1 ? c + 1 : c; }

// Simple lower-case mapping of the covered blocks (U+0130 and final sigma are handled by the caller).
char32_t lower_code_point(char32_t c) {
    if (c < 0x80) return in(c, 'A', 'Z') ? c + 32 : c;
    // U+00D7 is the multiplication sign, which sits among the capitals and has no lower case.
    if (c < 0x100) return in(c, 0xC0, 0xDE) && c != 0xD7 ? c + 32 : c;
    if (c < 0x180) {
        // The lower case of Ÿ lies back in Latin-1, so no pair rule can reach it.
        if (c == 0x178) return 0xFF;
        // The gaps between these ranges are deliberate: U+0131, U+0138 and U+0149 are lower case
        // already, and after U+0138 and again after U+0148 the parity of the pairs changes.
        if (in(c, 0x100, 0x12F) || in(c, 0x132, 0x137) || in(c, 0x14A, 0x177)) return even_pair(c);
        if (in(c, 0x139, 0x148) || in(c, 0x179, 0x17E)) return odd_pair(c);
        return c;
    }
    if (in(c, 0x370, 0x3FF)) {
        if (c == 0x370 || c == 0x372 || c == 0x376) return c + 1;
        if (c == 0x37F) return 0x3F3;
        if (c == 0x386) return 0x3AC;
        // Accented Greek capitals don't share the offset of 32 used by the plain alphabet: U+0388
        // + 37 is U+03AD, and below U+038E + 63 is U+03CD.
        if (in(c, 0x388, 0x38A)) return c + 37;
        if (c == 0x38C) return 0x3CC;
        if (c == 0x38E || c == 0x38F) return c + 63;
        // U+03A2 is unassigned. Sigma, U+03A3, would get its ordinary form here, but unicode_lower
        // deals with it before calling.
        if (in(c, 0x391, 0x3AB) && c != 0x3A2) return c + 32;
        if (c == 0x3CF) return 0x3D7;
        if (in(c, 0x3D8, 0x3EF)) return even_pair(c);
        if (c == 0x3F4) return 0x3B8;
        if (c == 0x3F7 || c == 0x3FA) return c + 1;
        if (c == 0x3F9) return 0x3F2;
        if (in(c, 0x3FD, 0x3FF)) return c - 0x82;
        return c;
    }
    if (in(c, 0x400, 0x52F)) {
        // The first sixteen capitals lie 80 below their lower case, as U+0401 to U+0451; the basic
        // alphabet after them lies 32 below.
        if (c < 0x410) return c + 80;
        if (c < 0x430) return c + 32;
        if (in(c, 0x460, 0x481) || in(c, 0x48A, 0x4BF) || in(c, 0x4D0, 0x52F)) return even_pair(c);
        // U+04C0 has its partner at the end of the block, which shifts the pairs in between to odd
        // starts.
        if (c == 0x4C0) return 0x4CF;
        if (in(c, 0x4C1, 0x4CE)) return odd_pair(c);
        return c;
    }
    if (in(c, 0x531, 0x556)) return c + 48;
    if (in(c, 0x1E00, 0x1E95) || in(c, 0x1EA0, 0x1EFF)) return even_pair(c);
    // Lies in the gap between the two paired ranges above and maps to ß, not to a neighbour.
    if (c == 0x1E9E) return 0xDF;
    if (c == 0x2126) return 0x3C9;
    // The Kelvin sign shrinks from three bytes to one, so byte offsets in the lowered text needn't
    // match those in the input.
    if (c == 0x212A) return 'k';
    if (c == 0x212B) return 0xE5;
    if (in(c, 0x2160, 0x216F)) return c + 16;
    if (in(c, 0x24B6, 0x24CF)) return c + 26;
    if (in(c, 0xFF21, 0xFF3A)) return c + 32;
    return c;
}

// Letters with case in the covered blocks (the Cased property restricted to them).
bool is_cased(char32_t c) {
    if (c < 0x80) return in(c, 'A', 'Z') || in(c, 'a', 'z');
    if (c < 0x100) return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    if (c < 0x2B0) return !(c == 0x1BB || in(c, 0x1C0, 0x1C3) || c == 0x294);
    if (in(c, 0x370, 0x3FF)) {
        return in(c, 0x370, 0x373) || c == 0x376 || c == 0x377 || in(c, 0x37B, 0x37D) || c == 0x37F ||
               c == 0x386 || (c >= 0x388 && c != 0x3F6);
    }
    // The last test adds code points outside the listed ranges that the mapping changes, such as
    // the Ohm sign U+2126.
    return in(c, 0x400, 0x481) || in(c, 0x48A, 0x52F) || in(c, 0x531, 0x556) || in(c, 0x560, 0x588) ||
           in(c, 0x1E00, 0x1FBC) || lower_code_point(c) != c;
}

// Marks, modifiers and word-inner punctuation that the final-sigma rule looks through.
bool is_case_ignorable(char32_t c) {
    switch (c) {
        case 0x27: case 0x2E: case 0x3A: case 0x5E: case 0x60: case 0xA8: case 0xAD: case 0xAF:
        case 0xB4: case 0xB7: case 0xB8: case 0x374: case 0x375: case 0x37A: case 0x384: case 0x385:
        case 0x387: case 0x559: case 0x1FBD: case 0x2018: case 0x2019: case 0x2024: case 0x2027:
            return true;
        default:
            return in(c, 0x2B0, 0x36F) || in(c, 0x483, 0x489) || in(c, 0x200B, 0x200F) ||
                   in(c, 0x1FBF, 0x1FC1) || in(c, 0x1FCD, 0x1FCF) || in(c, 0x1FDD, 0x1FDF) ||
                   in(c, 0x1FED, 0x1FEF) || in(c, 0x1FFD, 0x1FFE);
    }
}

// Start of the code point that ends right at `end`, not before `floor`; nothing when the
// bytes there are not one valid sequence.
std::optional<std::size_t> start_before(std::string_view s, std::size_t end, std::size_t floor) {
    // Needs `end` greater than `floor`, or the subtraction would step outside the range; both
    // callers test this in their loop condition. The walk back covers at most four bytes, the
    // longest UTF-8 sequence.
    std::size_t start = end - 1;
    while (start > floor && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    const Decoded d = decode_at(s, start);
    // The sequence must end exactly at `end`. For "A" followed by a stray 80, the walk stops at
    // "A", whose length is 1 and not 2, so nothing is returned.
    if (d.cp == kInvalid || start + d.len != end) return std::nullopt;
    return start;
}

// Whether the text before `end` (walking back over case-ignorables) ends with a cased letter.
bool cased_before(std::string_view s, std::size_t end) {
    while (end > 0) {
        const auto start = start_before(s, end, 0);
        // An invalid byte breaks the word: no cased letter is seen beyond it.
        if (!start) return false;
        const char32_t cp = decode_at(s, *start).cp;
        if (!is_case_ignorable(cp)) return is_cased(cp);
        end = *start;
    }
    return false;
}

// Whether the text from `begin` (skipping case-ignorables) starts with a cased letter.
bool cased_after(std::string_view s, std::size_t begin) {
    // Running out of text while skipping ignorable characters means that no letter follows, which
    // lets a sigma before a closing apostrophe count as final.
    for (std::size_t i = begin; i < s.size();) {
        const Decoded d = decode_at(s, i);
        if (d.cp == kInvalid) return false;
        if (!is_case_ignorable(d.cp)) return is_cased(d.cp);
        i += d.len;
    }
    return false;
}

bool is_white_space(char32_t c) {
    return in(c, 0x09, 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           in(c, 0x2000, 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode_at(text, i);
        if (d.cp == kInvalid) {
            // The byte is copied unchanged, so names that aren't valid UTF-8 stay distinguishable
            // after lowering.
            out += text[i];
        } else if (d.cp < 0x80) {
            out += static_cast<char>(lower_code_point(d.cp));
        } else if (d.cp == 0x130) {
            out += "i\xCC\x87";  // İ lower-cases to i followed by a combining dot above
        } else if (d.cp == 0x3A3) {
            // Looks at the input rather than the output, so the offsets match. In "ΟΔΟΣ" the sigma
            // has a letter before it and none after, giving ς; a lone "Σ" has none before it and
            // gives σ.
            const bool final = cased_before(text, i) && !cased_after(text, i + d.len);
            out += final ? "\xCF\x82" : "\xCF\x83";
        } else {
            append_utf8(out, lower_code_point(d.cp));
        }
        i += d.len;
    }
    return out;
}

// The result is a view into the argument, so the caller's text must outlive it.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decode_at(text, begin);
        if (d.cp == kInvalid || !is_white_space(d.cp)) break;
        begin += d.len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Passing `begin` as the floor keeps the backward walk out of the part already trimmed.
        // For text that is all white space, `begin` has reached the end and this loop doesn't run.
        const auto start = start_before(text, end, begin);
        if (!start || !is_white_space(decode_at(text, *start).cp)) break;
        end = *start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace kestrune
