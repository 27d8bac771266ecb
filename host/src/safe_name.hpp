// File-name stems made safe for the cache and hand-off folders: letters and digits of any
// script and "-" are kept, everything else (separators, dots, signs, spaces) becomes "_".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// Whether a code point is a letter or a digit. Covered: Latin with its supplements and
// extensions, IPA, Greek, Cyrillic, Armenian, Hebrew, Arabic, Devanagari, Thai, Georgian,
// Hangul, kana, CJK ideographs, full-width forms, Roman numerals and the digits of these
// scripts; signs, punctuation, symbols and spaces are not letters.
bool is_letter_or_digit(char32_t cp);

// The cleaned text, cut after max_chars code points; fallback when nothing is left.
// Bytes that are not UTF-8 count as one replaced character each.
std::string clean_file_stem(std::string_view text, std::size_t max_chars, std::string_view fallback);

}  // namespace kestrune
