// SipHash and the cache key of a file on disk: the same file, unchanged, always gets the
// same key; a renamed, resized or re-saved one gets another.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

// SipHash-c-d of bytes under the 128-bit key (k0, k1); c compression and d finalization rounds.
std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                      std::string_view bytes);

// SipHash-1-3 with both keys zero over: the path fully lower-cased as UTF-8 and one byte 0xFF,
// then the size and the last-write milliseconds as unsigned 64-bit little-endian integers.
std::uint64_t content_hash(std::string_view path, std::uint64_t size, std::uint64_t modified_ms);

// A key as 16 lower-case hexadecimal digits.
std::string hash_hex(std::uint64_t key);

}  // namespace kestrune
