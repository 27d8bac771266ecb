#include "src/content_hash.hpp"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

std::string counting_bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i));
    return s;
}

// Inputs 00 01 02 … of the given length, as in the SipHash reference vectors.
TEST(SipHash, MatchesTheReferenceVectors) {
    struct Case {
        std::size_t length;
        std::uint64_t expected;
    };
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    const Case sip24[] = {{0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL},
                          {2, 0x0d6c8009d9a94f5aULL}, {15, 0xa129ca6149be45e5ULL}};
    for (const auto& c : sip24) EXPECT_EQ(siphash(2, 4, k0, k1, counting_bytes(c.length)), c.expected) << c.length;
    // SipHash-1-3 with both keys zero, across the 8-byte block boundary.
    const Case sip13[] = {{0, 0xd1fba762150c532cULL}, {1, 0x68a914128e01e473ULL},
                          {7, 0x2f098ab0c751325aULL}, {8, 0xead411e67ebe2eeaULL},
                          {15, 0xf30eb725bb91c9eaULL}, {16, 0x8972188433a5c5b7ULL},
                          {36, 0xac77921fcc642bd3ULL}};
    for (const auto& c : sip13) EXPECT_EQ(siphash(1, 3, 0, 0, counting_bytes(c.length)), c.expected) << c.length;
}

TEST(ContentHash, KeysAFileByItsLowerCasedPathSizeAndTime) {
    // Values of the standard library hasher that uses this SipHash over the same fields.
    EXPECT_EQ(hash_hex(content_hash("/home/u/Модели/Деталь.ZIP", 1234567, 1700000000123)), "0d6e5c8422dcd8c2");
    EXPECT_EQ(hash_hex(content_hash("/m/a.zip", 0, 0)), "f2a4b4c3a5039b7f");
    EXPECT_EQ(hash_hex(content_hash("C:\\Models\\PART.zip", 4096, 1)), "16db4030ab90b4df");

    const auto base = content_hash("/m/a.zip", 10, 20);
    EXPECT_EQ(content_hash("/M/A.ZIP", 10, 20), base);
    EXPECT_NE(content_hash("/m/b.zip", 10, 20), base);
    EXPECT_NE(content_hash("/m/a.zip", 11, 20), base);
    EXPECT_NE(content_hash("/m/a.zip", 10, 21), base);
    EXPECT_EQ(hash_hex(0x1f), "000000000000001f");
}

}  // namespace
}  // namespace kestrune
