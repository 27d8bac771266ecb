/*
 * Packs four small files in memory and checks the result from two sides: entries read back by
 * name, and GET, HEAD and POST requests answered with a status, a content type and a body. Both
 * tests keep the packed bytes in a local string for as long as the opened pack is used. Damaged
 * input has to fail in open, before any entry can be read.
 */
#include "src/asset_pack.hpp"

#include <gtest/gtest.h>

#include "src/ipc.hpp"

namespace kestrune {
namespace {

const std::string kIndex = "<!doctype html><title>Kestrune</title>";

std::string sample_pack() {
    // The wasm entry passes its length, 8, because its literal begins with a NUL byte and would
    // otherwise become an empty string. The empty file must read back as "", which is different
    // from the nullopt of a missing name.
    return write_asset_pack({{"index.html", kIndex},
                             {"assets/main-1a2b.js", std::string(5000, 'j')},
                             {"assets/kernel.wasm", std::string("\0asm\1\0\0\0", 8)},
                             {"assets/empty.css", ""}});
}

TEST(AssetPack, RoundTripsAndRejectsDamagedPacks) {
    const std::string bytes = sample_pack();
    auto pack = AssetPack::open(bytes);
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->size(), 4u);
    EXPECT_EQ(pack->read("index.html"), kIndex);
    EXPECT_EQ(pack->read("assets/main-1a2b.js"), std::string(5000, 'j'));
    EXPECT_EQ(pack->read("assets/kernel.wasm"), std::string("\0asm\1\0\0\0", 8));
    EXPECT_EQ(pack->read("assets/empty.css"), "");
    EXPECT_EQ(pack->read("missing.js"), std::nullopt);
    EXPECT_LT(bytes.size(), 5000u);  // stored compressed

    EXPECT_FALSE(AssetPack::open("not a pack"));
    // The last cut drops a single byte, so even the smallest loss at the end must be noticed.
    for (std::size_t cut : {9ul, 20ul, bytes.size() - 1}) {
        EXPECT_FALSE(AssetPack::open(std::string_view(bytes).substr(0, cut))) << cut;
    }
}

TEST(AssetPack, ServesFilesWithTheirContentType) {
    const std::string bytes = sample_pack();
    const auto pack = *AssetPack::open(bytes);
    struct Case {
        std::string method, uri;
        int status;
        std::string type, body;
    };
    const Case cases[] = {
        {"GET", "kestrune://localhost/", 200, "text/html; charset=utf-8", kIndex},
        {"GET", "kestrune://localhost/index.html?v=3#top", 200, "text/html; charset=utf-8", kIndex},
        {"GET", "kestrune://localhost/assets/main-1a2b.js", 200, "text/javascript; charset=utf-8", std::string(5000, 'j')},
        {"GET", "kestrune://localhost/assets/kernel.wasm", 200, "application/wasm", std::string("\0asm\1\0\0\0", 8)},
        {"HEAD", "kestrune://localhost/index.html", 200, "text/html; charset=utf-8", ""},
        {"GET", "kestrune://localhost/../etc/passwd", 404, "text/plain; charset=utf-8", "Файл приложения не найден: ../etc/passwd"},
        {"POST", "kestrune://localhost/index.html", 405, "text/plain; charset=utf-8", "Метод не поддерживается"},
    };
    for (const auto& c : cases) {
        const auto r = serve_asset(pack, {c.method, c.uri, "", {}, ""});
        EXPECT_EQ(r.status, c.status) << c.uri;
        EXPECT_EQ(header_value(r.headers, "content-type"), c.type) << c.uri;
        EXPECT_EQ(r.body, c.body) << c.uri;
    }
    // HEAD sends no body, yet content-length still gives the full size of the file.
    const auto head = serve_asset(pack, {"HEAD", "kestrune://localhost/index.html", "", {}, ""});
    EXPECT_EQ(header_value(head.headers, "content-length"), std::to_string(kIndex.size()));
}

}  // namespace
}  // namespace kestrune
