/*
 * Requests are sent to answer_localfile over a file system held in memory, and the status, the
 * body and usually the exact header list of the reply are compared. The helper get supplies an app
 * page and the app origin, so a test changes just the part it is about; the last test instead goes
 * through an installed App and reads the real disk. Read errors, false sizes and odd file kinds
 * are planted in the MemoryFileSystem, and this must happen before the request. A large body comes
 * back as a reader rather than as text, and drain turns it into bytes for comparison.
 */
#include "src/protocol.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "memory_file_system.hpp"
#include "src/app.hpp"
#include "src/ipc.hpp"
#include "test_support.hpp"

namespace kestrune {
namespace {

// Serves both as the app origin given to answer_localfile and as the value expected back in
// Access-Control-Allow-Origin, also on refusals.
const std::string kApp = "kestrune://localhost";
const std::string kPage = "kestrune://localhost/index.html";

// Byte i is the letter 'A' + i % 26, so a slice shows where it was cut: byte 0 is 'A' and byte 900
// is 'Q', because 900 % 26 is 16. A constant fill would hide a wrong offset.
std::string thousand_bytes() {
    std::string s(1000, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('A' + i % 26);
    return s;
}

// The path is appended to the URL as it stands, so percent escapes, a query, a fragment or an
// empty path reach the parser undecoded. With the defaults the request is a GET from the app's
// page without headers, which passes the access check.
SchemeResponse get(const FileSystem& files, const std::string& path, Headers headers = {},
                   const std::string& method = "GET", const std::string& page = kPage) {
    return answer_localfile({method, "localfile://localhost" + path, page, std::move(headers), ""}, kApp, files);
}

// A missing header becomes a visible text, so a comparison fails with a readable value and no
// optional has to be unwrapped.
std::string header(const SchemeResponse& r, const std::string& name) {
    return header_value(r.headers, name).value_or("<absent>");
}

// The comparison covers the order of the headers too, so Content-Range has to be inserted before
// Accept-Ranges. The length is that of the part sent: for bytes 0-99 of a 1000-byte file it is
// 100. An empty range means that no Content-Range is expected at all.
Headers content_headers(const std::string& type, std::size_t length, const std::string& range = "") {
    Headers h = {{"Access-Control-Allow-Origin", kApp},
                 {"Access-Control-Expose-Headers", "Content-Length, Content-Range, Accept-Ranges"},
                 {"Content-Type", type},
                 {"Content-Length", std::to_string(length)}};
    if (!range.empty()) h.emplace_back("Content-Range", range);
    h.emplace_back("Accept-Ranges", "bytes");
    h.emplace_back("Cache-Control", "no-store");
    return h;
}

// The full header list of the 400, 403, 404 and 500 replies: no type and no length. It is built
// from kApp, which must stay defined above it, since constants in one source file are initialized
// from top to bottom.
const Headers kOnlyOrigin = {{"Access-Control-Allow-Origin", kApp}};

TEST(LocalfileScheme, DrivePathsDecodeAndNormalize) {
    testing::MemoryFileSystem files;
    files.add_file("C:\\Users\\a b\\model.STL", "solid");
    files.add_file("C:\\b\\x.obj", "v 0 0 0");
    struct Case {
        std::string path, body, type;
    };
    // Second row: ".." drops a, "." is skipped, and C:\b\x.obj remains. Third row: the extra colon
    // is ignored, both ".." stop at the drive root, the empty segment vanishes and the query is
    // cut off. Fourth row: repeated leading slashes count as one, %5C decodes to a backslash that
    // separates folders on a drive path, and the fragment is dropped.
    const Case served[] = {
        {"/drive/c:/Users/a%20b/model.STL", "solid", "application/octet-stream"},
        {"/drive/C/a/../b/./x.obj", "v 0 0 0", "text/plain; charset=utf-8"},
        {"/drive/C::/../../b//x.obj?t=1700000000", "v 0 0 0", "text/plain; charset=utf-8"},
        {"///drive/c/b%5Cx.obj#frag", "v 0 0 0", "text/plain; charset=utf-8"},
    };
    for (const auto& c : served) {
        const auto r = get(files, c.path);
        EXPECT_EQ(r.status, 200) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_EQ(r.headers, content_headers(c.type, c.body.size())) << c.path;
    }

    // The 404 text contains the path after normalization, so it also shows that b/.. was removed
    // before the lookup.
    const auto missing = get(files, "/drive/C/b/../nope/part.stl");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "File not found: C:\\nope\\part.stl");
    EXPECT_EQ(missing.headers, kOnlyOrigin);
}

TEST(LocalfileScheme, InvalidPathsAre400) {
    testing::MemoryFileSystem files;
    files.add_file("C:\\x.stl", "x");
    const char* invalid[] = {
        "/drive/CD/x.stl", "/drive/1/x.stl", "/foo/C/x.stl", "/drive", "/", "",
        "/Drive/C/x.stl",    // the form word is case-sensitive
        "/drive/C/%FF.stl",  // not UTF-8
        "/drive/C/x.stl%00.png",
        "/unc/%3F/UNC/server/share/x", "/unc/./PhysicalDrive0/x", "/unc/", "/unc/server",
        "/unc/server/../x", "/unc/server/./x",
    };
    for (const char* path : invalid) {
        const auto r = get(files, path);
        EXPECT_EQ(r.status, 400) << path;
        // Unlike the 404 text, this one does not repeat the requested path.
        EXPECT_EQ(r.body, "Invalid localfile path") << path;
        EXPECT_EQ(r.headers, kOnlyOrigin) << path;
    }
}

TEST(LocalfileScheme, UncPathsStayBelowTheShare) {
    testing::MemoryFileSystem files;
    files.add_file("\\\\server\\share\\dir\\f.glb", "glTF");
    // Server and share together act as the root. In share/../../dir both ".." have nothing below
    // the share to remove, so dir\f.glb is still looked up in the same share.
    for (const char* path : {"/unc/server/share/dir/f.glb", "/unc//server/share/../../dir/f.glb",
                             "/unc/server/share/dir%5Cf.glb"}) {
        const auto r = get(files, path);
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_EQ(r.body, "glTF");
        EXPECT_EQ(header(r, "Content-Type"), "model/gltf-binary");
    }
    // The ".." directly after the share does not remove it, and the error text still names
    // \\server\other.
    EXPECT_EQ(get(files, "/unc/server/other/../f.glb").body, "File not found: \\\\server\\other\\f.glb");
}

TEST(LocalfileScheme, PosixPathsKeepBackslashesAndNeverClimbAboveTheRoot) {
    testing::MemoryFileSystem files;
    files.add_file("/etc/x.json", "{}");
    // One file whose name contains a backslash. On a POSIX path %5C stays part of the name,
    // whereas on drive and UNC paths it separates folders.
    files.add_file("/home/u/a\\b.stl", "solid");
    // The first ".." removes home; the other two are already at the root and change nothing.
    EXPECT_EQ(get(files, "/posix/home/../../../etc/./x.json").body, "{}");
    EXPECT_EQ(header(get(files, "/posix/etc/x.json"), "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(get(files, "/posix/home/u/a%5Cb.stl").body, "solid");
    EXPECT_EQ(get(files, "/posix/home/u/a/b.stl").body, "File not found: /home/u/a/b.stl");
}

TEST(LocalfileScheme, MissingTextureIsFoundThroughTheResolver) {
    testing::MemoryFileSystem files;
    files.add_file("C:\\m\\model.obj", "mtllib m.mtl");
    files.add_file("C:\\m\\Textures\\WOOD.PNG", "PNG");
    // C:\m\wood.png does not exist, yet the reply comes from the Textures folder, where the name
    // differs in case. The status is an ordinary 200, so the client is not told that another path
    // was used.
    const auto r = get(files, "/drive/C/m/wood.png");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "PNG");
    EXPECT_EQ(header(r, "Content-Type"), "image/png");
}

TEST(LocalfileScheme, RangeTableOnAThousandByteFile) {
    testing::MemoryFileSystem files;
    const std::string content = thousand_bytes();
    files.add_file("/m/data.bin", content);
    // Three outcomes share the table. For 206 and 200 the expected body is cut from start and end,
    // and an empty content_range means the header must be absent. For 416 start and end are not
    // used.
    struct Case {
        std::string range;
        int status;
        std::size_t start, end;  // inclusive bytes of the body for 206 and 200
        std::string content_range;
    };
    // A suffix counts from the end: -100 starts at 1000 - 100 = 900, and -5000 is cut to the whole
    // file. An end past the file becomes 999, and of several ranges the first is answered. A start
    // at or past 1000, a start after the end, or a suffix of zero gives 416. A value that cannot
    // be parsed is ignored and the whole file is sent; 18446744073709551616 is 2^64, one more than
    // 64 bits hold, so it belongs here and not to the 416 rows.
    const Case cases[] = {
        {"bytes=0-99", 206, 0, 99, "bytes 0-99/1000"},
        {"bytes=-100", 206, 900, 999, "bytes 900-999/1000"},
        {"bytes=900-5000", 206, 900, 999, "bytes 900-999/1000"},
        {"bytes=0-1,5-9", 206, 0, 1, "bytes 0-1/1000"},
        {" bytes= +5-+9 ", 206, 5, 9, "bytes 5-9/1000"},
        {"bytes=-5000", 206, 0, 999, "bytes 0-999/1000"},
        {"bytes=999-", 206, 999, 999, "bytes 999-999/1000"},
        {"bytes=1000-", 416, 0, 0, "bytes */1000"},
        {"bytes=5-2", 416, 0, 0, "bytes */1000"},
        {"bytes=-0", 416, 0, 0, "bytes */1000"},
        {"bytes=5000-x", 416, 0, 0, "bytes */1000"},  // start past the end decides first
        {"items=0-1", 200, 0, 999, ""},
        {"Bytes=0-1", 200, 0, 999, ""},
        {"bytes=5", 200, 0, 999, ""},
        {"bytes=-", 200, 0, 999, ""},
        {"bytes=+", 200, 0, 999, ""},
        {"bytes=a-5", 200, 0, 999, ""},
        {"bytes=1-x", 200, 0, 999, ""},
        {"bytes=0 - 5", 200, 0, 999, ""},
        {"bytes=18446744073709551616-", 200, 0, 999, ""},
        {"bytes=0-1\x01", 200, 0, 999, ""},  // not visible ASCII: no Range at all
    };
    for (const auto& c : cases) {
        // The header name is lower case here and capitalized in later tests, so the lookup must
        // ignore case.
        const auto r = get(files, "/posix/m/data.bin", {{"range", c.range}});
        EXPECT_EQ(r.status, c.status) << c.range;
        if (c.status == 416) {
            EXPECT_EQ(r.body, "") << c.range;
            EXPECT_EQ(r.headers, (Headers{{"Access-Control-Allow-Origin", kApp}, {"Content-Range", c.content_range}}))
                << c.range;
            continue;
        }
        // Both ends are inclusive, hence the + 1: 900 to 999 is 100 bytes.
        const std::string expected = content.substr(c.start, c.end - c.start + 1);
        EXPECT_EQ(r.body, expected) << c.range;
        EXPECT_EQ(r.headers, content_headers("application/octet-stream", expected.size(), c.content_range)) << c.range;
    }
}

TEST(LocalfileScheme, EmptyFileRangesAreUnsatisfiable) {
    testing::MemoryFileSystem files;
    files.add_file("/m/empty.stl", "");
    // An empty file has no byte 0, so no byte range can be met. Even "bytes=x-" gives 416 here,
    // although an unreadable start such as "bytes=a-5" is ignored on a file with content:
    // emptiness is decided before the numbers are parsed. The unit is checked earlier still, which
    // is why "items=0-1" below gets 200.
    for (const char* range : {"bytes=0-0", "bytes=0-", "bytes=-1", "bytes=x-"}) {
        const auto r = get(files, "/posix/m/empty.stl", {{"Range", range}});
        EXPECT_EQ(r.status, 416) << range;
        EXPECT_EQ(header(r, "Content-Range"), "bytes */0");
    }
    const auto whole = get(files, "/posix/m/empty.stl", {{"Range", "items=0-1"}});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.headers, content_headers("application/octet-stream", 0));
}

TEST(LocalfileScheme, HeadAndPreflight) {
    testing::MemoryFileSystem files;
    files.add_file("/m/data.bin", thousand_bytes());
    // HEAD ignores the Range: the reply announces all 1000 bytes with status 200, not ten bytes
    // with 206.
    const auto head = get(files, "/posix/m/data.bin", {{"Range", "bytes=0-9"}}, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.headers, content_headers("application/octet-stream", 1000));

    const Headers preflight = {{"Access-Control-Allow-Origin", kApp},
                               {"Access-Control-Allow-Methods", "GET, HEAD, OPTIONS"},
                               {"Access-Control-Allow-Headers", "*"},
                               {"Access-Control-Expose-Headers", "Content-Length, Content-Range, Accept-Ranges"}};
    // A preflight is answered before the path is parsed, the file is looked up or the sender is
    // checked. A wrong drive, an unknown form, a foreign Origin and an empty page therefore all
    // get the same 204. The allowed origin in it remains the app's.
    for (const char* path : {"/drive/CD/x.stl", "/posix/m/data.bin", "/nothing"}) {
        const auto r = get(files, path, {{"Origin", "https://example.com"}}, "OPTIONS", "");
        EXPECT_EQ(r.status, 204) << path;
        EXPECT_EQ(r.body, "");
        EXPECT_EQ(r.headers, preflight);
    }
}

TEST(LocalfileScheme, OnlyTheAppPageIsServed) {
    testing::MemoryFileSystem files;
    files.add_file("/m/a.stl", "solid");
    struct Case {
        std::string page;
        Headers headers;
        int status;
    };
    // The page must belong to the app, compared without regard to case and without its fragment,
    // and an empty page is refused. Origin may be absent, but when it is sent it must match as
    // well, so the right page with "null" or another origin gets 403.
    const Case cases[] = {
        {kPage, {{"Origin", "kestrune://localhost"}}, 200},
        {"KESTRUNE://LOCALHOST/index.html#x", {}, 200},
        {"https://example.com/", {}, 403},
        {"", {}, 403},
        {kPage, {{"Origin", "null"}}, 403},
        {kPage, {{"origin", "http://localhost"}}, 403},
    };
    for (const auto& c : cases) {
        const auto r = get(files, "/posix/m/a.stl", c.headers, "GET", c.page);
        EXPECT_EQ(r.status, c.status) << c.page;
        // The value is fixed to the app's origin and is not an echo of the Origin that was sent.
        EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), kApp);
        if (c.status == 403) {
            EXPECT_EQ(r.body, "Запрос отклонён: он не от страницы приложения");
            EXPECT_EQ(r.headers, kOnlyOrigin);
        }
    }
}

TEST(LocalfileScheme, FailuresOfTheOpenedFile) {
    testing::MemoryFileSystem files;
    const std::string content = thousand_bytes();
    files.add_file("/m/broken.bin", content);
    // Offset 0 makes the very first read fail, before any content is obtained.
    files.fail_reads_from("/m/broken.bin", 0, "Input/output error");
    files.add_file("/m/locked.bin", content);
    files.fail_open("/m/locked.bin", "Permission denied");
    files.add_file("/m/nostat.bin", content);
    files.fail_status("/m/nostat.bin", "Stale file handle");
    files.add_file("/m/swapped.bin", content);
    // The path is stored as a file but opens as another kind. The expected 404 means that the kind
    // of the opened file decides, which covers a path that changes between lookup and opening.
    files.open_as("/m/swapped.bin", FileKind::other);
    files.add_folder("/m/folder.stl");
    struct Case {
        std::string path;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"/posix/m/broken.bin", 500, "Read error: Input/output error"},
        {"/posix/m/locked.bin", 500, "Read error: Permission denied"},
        {"/posix/m/nostat.bin", 500, "Metadata error: Stale file handle"},
        {"/posix/m/swapped.bin", 404, "File not found: /m/swapped.bin"},
        {"/posix/m/folder.stl", 404, "File not found: /m/folder.stl"},
    };
    for (const auto& c : cases) {
        const auto r = get(files, c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_EQ(r.headers, kOnlyOrigin) << c.path;
    }
}

TEST(LocalfileScheme, UnreadableRangeFallsBackToTheWholeFileFromItsStart) {
    testing::MemoryFileSystem files;
    const std::string content = thousand_bytes();
    files.add_file("/m/flaky.bin", content);
    // The last argument has to make this failure temporary: the fallback passes byte 600 again and
    // is expected to deliver the whole content.
    files.fail_reads_from("/m/flaky.bin", 600, "Input/output error", true);
    const auto flaky = get(files, "/posix/m/flaky.bin", {{"Range", "bytes=600-699"}});
    // The fallback is a 200 without Content-Range because the body starts at byte 0 again.
    // Continuing from the position of the failed range would send the wrong bytes.
    EXPECT_EQ(flaky.status, 200);
    EXPECT_EQ(flaky.body, content);
    EXPECT_EQ(flaky.headers, content_headers("application/octet-stream", 1000));

    // The file shrank after its size was read: the range comes back short.
    files.add_file("/m/shrunk.bin", content);
    // With a reported 2000 bytes the range 1500-1599 looks valid, but only 1000 bytes exist, so
    // nothing can be read there. The reply then counts the bytes really read, which gives a
    // Content-Length of 1000.
    files.report_size("/m/shrunk.bin", 2000);
    const auto shrunk = get(files, "/posix/m/shrunk.bin", {{"Range", "bytes=1500-1599"}});
    EXPECT_EQ(shrunk.status, 200);
    EXPECT_EQ(shrunk.body, content);
    EXPECT_EQ(header(shrunk, "Content-Length"), "1000");

    // A file that reports no size (like those under /proc) is still read to its end.
    files.add_file("/m/unsized.txt", "Name: kestrune\n");
    // A reported size of 0 is therefore not proof of an empty file; the content has to be read to
    // find out.
    files.report_size("/m/unsized.txt", 0);
    EXPECT_EQ(get(files, "/posix/m/unsized.txt").body, "Name: kestrune\n");
}

// Everything a streamed body gives, or the failure text when a read fails.
std::string drain(const SchemeResponse& r, std::string& failure) {
    // Needs a response whose reader is set, and uses that reader up. An empty result from read
    // means failure and 0 means the end. Both return the bytes collected so far, so the caller
    // must look at failure to tell them apart.
    std::string out;
    char piece[8192];
    for (;;) {
        const auto got = r.reader->read(piece, sizeof piece, failure);
        if (!got) return out;
        if (*got == 0) return out;
        out.append(piece, *got);
    }
}

// Large bodies are not read up front: the response carries a reader over the opened file.
TEST(LocalfileScheme, LargeBodiesStreamFromTheFileByteExactly) {
    testing::MemoryFileSystem files;
    std::string content(3 << 20, '\0');
    // Neighbouring bytes differ by 16 or 17 (0, 16, 32, 49), so a body shifted by one byte does
    // not compare equal.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) >> 3);
    files.add_file("/m/big.stl", content);
    struct Case {
        std::string range;
        int status;
        std::size_t start, length;
    };
    // The file has 3145728 bytes. The suffix of 2097153 is 2 MiB plus one byte and starts at
    // 1048575, so the reader must begin in the middle of the file and stop after exactly its
    // length.
    for (const Case& c : {Case{"", 200, 0, content.size()}, Case{"bytes=1000-", 206, 1000, content.size() - 1000},
                          Case{"bytes=-2097153", 206, content.size() - 2097153, 2097153}}) {
        const auto r = get(files, "/posix/m/big.stl", c.range.empty() ? Headers{} : Headers{{"Range", c.range}});
        EXPECT_EQ(r.status, c.status) << c.range;
        // Must be fatal, because drain uses the reader without a check.
        ASSERT_TRUE(r.reader) << c.range;
        EXPECT_EQ(r.body, "") << c.range;
        // The length travels beside the reader, and Content-Length has to agree with it, since the
        // body itself is still empty.
        EXPECT_EQ(r.reader_length, c.length) << c.range;
        EXPECT_EQ(header(r, "Content-Length"), std::to_string(c.length)) << c.range;
        std::string failure;
        EXPECT_EQ(drain(r, failure), content.substr(c.start, c.length)) << c.range;
        EXPECT_EQ(failure, "") << c.range;
    }
    // Small ranges of a large file are still answered from memory.
    const auto small = get(files, "/posix/m/big.stl", {{"Range", "bytes=0-99"}});
    // The size of the reply decides about streaming, not the size of the file.
    EXPECT_FALSE(small.reader);
    EXPECT_EQ(small.body, content.substr(0, 100));
}

TEST(LocalfileScheme, StreamedAndUnsizedReadsAreBounded) {
    testing::MemoryFileSystem files;
    const std::string content(2 << 20, 'x');
    // The file is shorter than its size said: the body fails rather than ending short.
    files.add_file("/m/shrunk.bin", content);
    // 3 MiB are promised and 2 MiB exist. Status and length are fixed before the body is read, so
    // a fallback as for short ranges in memory is no longer possible and the reader has to report
    // the failure.
    files.report_size("/m/shrunk.bin", 3 << 20);
    const auto shrunk = get(files, "/posix/m/shrunk.bin");
    ASSERT_TRUE(shrunk.reader);
    std::string failure;
    EXPECT_EQ(drain(shrunk, failure).size(), content.size());
    EXPECT_EQ(failure, "the file ended before its size");
    // A read error in the middle reaches the body's reader.
    files.add_file("/m/flaky.bin", content);
    files.fail_reads_from("/m/flaky.bin", 1 << 20, "Input/output error");
    const auto flaky = get(files, "/posix/m/flaky.bin");
    ASSERT_TRUE(flaky.reader);
    // failure still holds the text of the previous drain.
    failure.clear();
    // An upper bound, because how much arrives before the error depends on where the read pieces
    // end.
    EXPECT_LE(drain(flaky, failure).size(), std::size_t{1} << 20);
    EXPECT_EQ(failure, "Input/output error");
    // A file that reports no size is read into memory only up to 16 MiB.
    files.add_file("/m/endless", std::string((16 << 20) + 1, 'y'));
    // The file is one byte over the limit and claims to have none, so the limit has to act on the
    // bytes read.
    files.report_size("/m/endless", 0);
    const auto endless = get(files, "/posix/m/endless");
    EXPECT_EQ(endless.status, 413);
    EXPECT_EQ(endless.body, "File too large to read without a known size");
    EXPECT_FALSE(endless.reader);
}

TEST(LocalfileScheme, ServesTheDiskThroughTheAppWiring) {
    testing::TempDir dir;
    const std::string content = thousand_bytes();
    // The name has Cyrillic letters and a space; the request below spells it as escaped UTF-8
    // bytes, where %D0%94 is the first letter.
    testing::write_text(dir / "Деталь 1.bin", content);
    ASSERT_EQ(::mkfifo((dir / "pipe.stl").c_str(), 0600), 0);

    testing::FakeShell shell;
    const std::string pack = write_asset_pack({{"index.html", "<p></p>"}});
    App app(shell, *AssetPack::open(pack), {});
    app.install();
    ASSERT_TRUE(shell.schemes.count("localfile"));
    // The handler answers through a callback, possibly later, so the main queue is run until the
    // callback has stored the reply.
    auto fetch = [&](const std::string& path, Headers headers = {}) {
        SchemeResponse out;
        bool answered = false;
        shell.schemes["localfile"]({"GET", "localfile://localhost" + path, kPage, std::move(headers), ""},
                                   [&](SchemeResponse r) {
                                       out = std::move(r);
                                       answered = true;
                                   });
        EXPECT_TRUE(shell.run_main_queue_until([&] { return answered; }));
        return out;
    };
    const std::string folder = "/posix" + dir.path().string();

    const auto part = fetch(folder + "/%D0%94%D0%B5%D1%82%D0%B0%D0%BB%D1%8C%201.bin", {{"Range", "bytes=10-19"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, content.substr(10, 10));
    EXPECT_EQ(header(part, "Content-Range"), "bytes 10-19/1000");

    // A FIFO is not served, and looking at it does not wait for a writer.
    EXPECT_EQ(fetch(folder + "/pipe.stl").status, 404);
    // A Windows path names nothing on this disk.
    EXPECT_EQ(fetch("/drive/C/Windows/win.ini").status, 404);
    // Files that report no size are read to their end.
    const auto status = fetch("/posix/proc/self/status");
    EXPECT_EQ(status.status, 200);
    // The content of this file differs from run to run, so just a fixed label is looked for.
    EXPECT_NE(status.body.find("Name:"), std::string::npos);
}

}  // namespace
}  // namespace kestrune
