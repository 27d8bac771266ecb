// Unicode-aware helpers for comparing file names and reading text lines: full lower-casing
// and white-space trimming of UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// Full lower-casing of UTF-8 text, as used for case-insensitive file-name matching and the
// natural name order. Covered: Basic Latin, Latin-1 Supplement, Latin Extended-A, Latin
// Extended Additional, Greek and Coptic (with the word-final sigma rule), Cyrillic and
// Cyrillic Supplement, Armenian, the letter-like signs Ω K Å, Roman numerals, circled
// letters and full-width Latin. Other code points, and bytes that are not UTF-8, stay as they are.
std::string unicode_lower(std::string_view text);

// Text without leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace kestrune
