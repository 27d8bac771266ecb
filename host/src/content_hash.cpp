/*
 * Computes SipHash with selectable round counts and uses it to derive a cache key from a path, a
 * size and a modification time. Input is absorbed in 8-byte little-endian blocks, so the key does
 * not depend on the machine's byte order.
 */
#include "content_hash.hpp"

#include <cstdio>

#include "unicode_text.hpp"

namespace kestrune {
namespace {

// b must lie between 1 and 63, because a shift by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
    void compress(std::uint64_t m, int rounds) {
        v3 ^= m;
        for (int i = 0; i < rounds; ++i) round();
        v0 ^= m;
    }
};

// Reads single bytes, so p needs no alignment. n may be 0 to 8, and 0 gives 0.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < n; ++i) m |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return m;
}

void append_le(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                      std::string_view bytes) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
               k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Rounded down to whole blocks: 21 bytes give 16 and leave 5. At most 7 remain, which frees
    // the top byte for the length.
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le(p + i, 8), c_rounds);
    // The last block carries the remaining bytes and the length's low byte at the top.
    const std::uint64_t last = load_le(p + whole, bytes.size() - whole) |
                               (static_cast<std::uint64_t>(bytes.size() & 0xFF) << 56);
    s.compress(last, c_rounds);
    // This must follow the last block and precede the final rounds; another order would change the
    // keys.
    s.v2 ^= 0xFF;
    for (int i = 0; i < d_rounds; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t content_hash(std::string_view path, std::uint64_t size, std::uint64_t modified_ms) {
    std::string message = unicode_lower(path);
    // 0xFF does not occur in valid UTF-8, so it marks where the path ends and the fixed-width
    // numbers begin.
    message.push_back(static_cast<char>(0xFF));
    append_le(message, size);
    append_le(message, modified_ms);
    return siphash(1, 3, 0, 0, message);
}

std::string hash_hex(std::uint64_t key) {
    // Room for 16 digits and the terminator; zero padding turns 255 into 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
    return text;
}

}  // namespace kestrune
