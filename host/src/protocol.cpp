/*
 * Serves local files to the application's own page through a URI scheme. answer_localfile takes a
 * request through a fixed order of checks: method, origin, path, lookup, opening, and the status
 * of the opened file. It then answers with headers only, a byte range, a streamed body or a body
 * read into memory. One OpenedFile gives both the status and the bytes; for a streamed answer it
 * moves into a FileSpanReader that the response keeps.
 */
#include "protocol.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "byte_range.hpp"
#include "ipc.hpp"
#include "ipc_scheme.hpp"
#include "localfile_path.hpp"
#include "path_text.hpp"
#include "paths.hpp"
#include "text.hpp"

namespace kestrune {
namespace {

// This cap and the next are starting sizes for the buffer of read_span, not limits on how much it
// reads.
constexpr std::uint64_t kRangeBufferCap = 16ull << 20;
constexpr std::uint64_t kWholeBufferCap = 64ull << 20;
constexpr std::size_t kTailChunk = 64 * 1024;
// Bodies above this size are streamed from the file as the web view reads them.
constexpr std::uint64_t kStreamAbove = 1ull << 20;
// A file read into memory (small, or reporting no size like those under /proc) stops here.
constexpr std::uint64_t kUnsizedCap = 16ull << 20;
// Scripts can read headers such as Content-Range on a cross-origin answer only when they are
// listed as exposed.
constexpr const char* kExposed = "Content-Length, Content-Range, Accept-Ranges";

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kXml = "application/xml; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";
// Keys are in lower case because the extension is lowered before the lookup.
constexpr std::array<std::pair<std::string_view, const char*>, 30> kContentTypes = {{
    {"glb", "model/gltf-binary"}, {"gltf", "model/gltf+json"}, {"png", "image/png"},
    {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"bmp", "image/bmp"},
    {"webp", "image/webp"}, {"svg", "image/svg+xml"},
    {"mtl", kText}, {"obj", kText}, {"off", kText}, {"xyz", kText}, {"pts", kText}, {"stp", kText},
    {"igs", kText}, {"wrl", kText}, {"dxf", kText}, {"step", kText}, {"iges", kText}, {"brep", kText},
    {"usda", kText}, {"vrml", kText}, {"gcode", kText},
    {"dae", kXml}, {"amf", kXml}, {"x3d", kXml}, {"xml", kXml},
    {"json", kJson}, {"v3dproj", kJson},
}};

// The allow-origin header is sent on failures too; without it the page would see a bare network
// error instead of the status and text.
SchemeResponse error_response(int status, const std::string& origin, std::string body) {
    return {status, {{"Access-Control-Allow-Origin", origin}}, std::move(body)};
}

SchemeResponse preflight(const std::string& origin) {
    return {204,
            {{"Access-Control-Allow-Origin", origin},
             {"Access-Control-Allow-Methods", "GET, HEAD, OPTIONS"},
             {"Access-Control-Allow-Headers", "*"},
             {"Access-Control-Expose-Headers", kExposed}},
            {}};
}

// The length is passed separately because HEAD and streamed answers have an empty body here but
// still announce the full size. A null content_range leaves that header out.
SchemeResponse content_response(int status, const std::string& origin, const std::string& type,
                                std::uint64_t length, const std::string* content_range,
                                std::string body) {
    SchemeResponse r{status, {}, std::move(body)};
    r.headers = {{"Access-Control-Allow-Origin", origin},
                 {"Access-Control-Expose-Headers", kExposed},
                 {"Content-Type", type},
                 {"Content-Length", std::to_string(length)}};
    if (content_range) r.headers.emplace_back("Content-Range", *content_range);
    r.headers.emplace_back("Accept-Ranges", "bytes");
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

// The page address must match, and so must the Origin header if there is one. Its absence is
// accepted, because browsers leave it out of many plain GET requests. The header is lowered before
// comparison, so app_origin has to be in lower case.
bool from_app_page(const SchemeRequest& request, const std::string& app_origin) {
    if (uri_origin(request.page_uri) != app_origin) return false;
    const auto origin = header_value(request.headers, "origin");
    return !origin || ascii_lower(*origin) == app_origin;
}

// Reads `wanted` bytes from offset into a buffer that starts at min(wanted, cap) bytes and
// doubles up to `wanted`. Fewer bytes come back when the file ends first.
std::optional<std::string> read_span(const OpenedFile& file, std::uint64_t offset, std::uint64_t wanted,
                                     std::uint64_t cap, std::string& error) {
    // The cap keeps a huge reported size from being allocated before any byte has arrived. With
    // 100 MiB wanted and a cap of 64 MiB, the buffer starts at 64 and grows to 100, not 128. The
    // cap must be above 0, as doubling nothing never grows.
    std::string buffer(static_cast<std::size_t>(std::min(wanted, cap)), '\0');
    std::size_t filled = 0;
    while (filled < wanted) {
        if (filled == buffer.size()) {
            buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, 2 * static_cast<std::uint64_t>(filled))));
        }
        const auto got = file.read_at(offset + filled, buffer.data() + filled, buffer.size() - filled, error);
        if (!got) return std::nullopt;
        // Zero bytes mean the end of the file; any other short read just goes round again.
        if (*got == 0) break;
        filled += *got;
    }
    buffer.resize(filled);
    return buffer;
}

// The whole file from its first byte, including bytes beyond the size its metadata gave
// (a file still growing, or one that reports no size), up to `cap` bytes in all: a longer
// file gives nothing, with `too_long` set.
std::optional<std::string> read_whole(const OpenedFile& file, std::uint64_t size, std::uint64_t cap,
                                      std::string& error, bool& too_long) {
    auto bytes = read_span(file, 0, size, kWholeBufferCap, error);
    if (!bytes) return std::nullopt;
    char chunk[kTailChunk];
    for (;;) {
        // Continues where the bytes so far really end, so a reported size of 0 is no problem: the
        // whole content then arrives through this loop.
        const auto got = file.read_at(bytes->size(), chunk, sizeof chunk, error);
        if (!got) return std::nullopt;
        if (*got == 0) return bytes;
        // Checked before appending, so what the loop adds never takes the result past the cap.
        if (bytes->size() + *got > cap) {
            too_long = true;
            return std::nullopt;
        }
        bytes->append(chunk, *got);
    }
}

// `length` bytes of an opened file from `offset`, read as they are asked for. A file that
// ends early fails the body instead of cutting it short without a word.
class FileSpanReader final : public BodyReader {
public:
    // Takes over the file. end_ is exclusive: offset 100 and length 50 cover bytes 100 to 149.
    FileSpanReader(std::unique_ptr<OpenedFile> file, std::uint64_t offset, std::uint64_t length)
        : file_(std::move(file)), next_(offset), end_(offset + length) {}

    // Returns 0 once the span is done and nothing, with error set, on failure. count must be above
    // 0, because a read of no bytes inside the span is taken for an early end.
    std::optional<std::size_t> read(char* out, std::size_t count, std::string& error) override {
        if (next_ >= end_) return 0;
        // Stops at the end of the span even if the file has grown, so the body cannot exceed the
        // announced Content-Length.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - next_));
        const auto got = read_fully_at(*file_, next_, out, wanted, error);
        if (!got) return std::nullopt;
        // A short read that still brought bytes is handed on; the next call then finds none and
        // fails the body.
        if (*got == 0) {
            error = "the file ended before its size";
            return std::nullopt;
        }
        next_ += *got;
        return got;
    }

private:
    std::unique_ptr<OpenedFile> file_;
    std::uint64_t next_;
    std::uint64_t end_;
};

// head must already announce the same length in its Content-Length header, as only the reader is
// attached here.
SchemeResponse streamed(SchemeResponse head, std::unique_ptr<OpenedFile> file, std::uint64_t offset,
                        std::uint64_t length) {
    head.reader = std::make_shared<FileSpanReader>(std::move(file), offset, length);
    head.reader_length = length;
    return head;
}

}  // namespace

std::string localfile_content_type(std::string_view path) {
    const auto name = file_name_text(path);
    const auto ext = name ? file_extension(*name) : std::nullopt;
    if (ext && !find_utf8_error(*ext)) {
        const std::string lower = ascii_lower(*ext);
        for (const auto& [key, type] : kContentTypes) {
            if (key == lower) return type;
        }
    }
    return "application/octet-stream";
}

SchemeResponse answer_localfile(const SchemeRequest& request, const std::string& origin,
                                const FileSystem& files) {
    // A preflight is answered before the origin check and touches no file. Its allow-origin header
    // names only the application's origin, so a browser does not accept it for another page.
    if (request.method == "OPTIONS") return preflight(origin);
    if (!from_app_page(request, origin)) return error_response(403, origin, kForeignOriginText);

    const auto target = localfile_target(uri_path(request.uri));
    if (!target) return error_response(400, origin, "Invalid localfile path");
    // From here on the file may have another name or folder than the one asked for. The content
    // type follows the file found, while the error texts name the requested target.
    const auto resolved = resolve_resource_path(files, *target);
    if (!resolved) return error_response(404, origin, "File not found: " + *target);

    OpenResult opened = files.open(*resolved);
    if (!opened.file) return error_response(500, origin, "Read error: " + opened.error);
    std::string error;
    const auto status = opened.file->status(error);
    if (!status) return error_response(500, origin, "Metadata error: " + error);
    // Checked on the opened file, so a path swapped after the lookup cannot serve a device.
    if (status->kind != FileKind::regular) return error_response(404, origin, "File not found: " + *target);
    const std::uint64_t size = status->size;
    const std::string type = localfile_content_type(*resolved);

    // HEAD reports the full size and does not look at a Range header.
    if (request.method == "HEAD") return content_response(200, origin, type, size, nullptr, {});

    // The bodies are allocated inside this block, so running out of memory, or a size no string
    // can hold, becomes a 500 answer instead of ending the request with an exception.
    try {
        if (const auto range = header_value(request.headers, "range")) {
            // Only two outcomes are handled below; any other leaves the header without effect and
            // the whole file is sent.
            const RangeChoice choice = interpret_range(*range, size);
            if (choice.kind == RangeChoice::Kind::unsatisfiable) {
                return {416,
                        {{"Access-Control-Allow-Origin", origin},
                         {"Content-Range", "bytes */" + std::to_string(size)}},
                        {}};
            }
            if (choice.kind == RangeChoice::Kind::satisfiable) {
                // Both ends are inclusive: bytes 0 to 499 of a 2000-byte file give length 500 and
                // "bytes 0-499/2000".
                const std::uint64_t length = choice.end - choice.start + 1;
                const std::string content_range = "bytes " + std::to_string(choice.start) + "-" +
                                                  std::to_string(choice.end) + "/" + std::to_string(size);
                if (length > kStreamAbove) {
                    return streamed(content_response(206, origin, type, length, &content_range, {}),
                                    std::move(opened.file), choice.start, length);
                }
                // Separate from error, so the text of a failed range read cannot turn up in the
                // answer to the whole-file read that follows.
                std::string range_error;
                auto bytes = read_span(*opened.file, choice.start, length, kRangeBufferCap, range_error);
                // A failed or short read falls back to the whole file.
                if (bytes && bytes->size() == length) {
                    return content_response(206, origin, type, length, &content_range, std::move(*bytes));
                }
            }
        }
        // Reached without a usable range, or after a range read that failed. Files up to
        // kStreamAbove by their reported size go on to the read into memory.
        if (size > kStreamAbove) {
            return streamed(content_response(200, origin, type, size, nullptr, {}), std::move(opened.file), 0, size);
        }
        bool too_long = false;
        auto whole = read_whole(*opened.file, size, kUnsizedCap, error, too_long);
        // Has to come before the next test: read_whole returns nothing in both cases, and only the
        // flag tells a long file from a read error.
        if (too_long) return error_response(413, origin, "File too large to read without a known size");
        if (!whole) return error_response(500, origin, "Read error: " + error);
        // Counts the bytes actually read, which may differ from the reported size. It is taken
        // before the call because argument order is unspecified and the string is moved in the
        // same call.
        const std::uint64_t length = whole->size();
        return content_response(200, origin, type, length, nullptr, std::move(*whole));
    } catch (const std::bad_alloc&) {
        return error_response(500, origin, "Read error: " + std::system_category().message(ENOMEM));
    } catch (const std::length_error&) {
        return error_response(500, origin, "Read error: " + std::system_category().message(ENOMEM));
    }
}

}  // namespace kestrune
