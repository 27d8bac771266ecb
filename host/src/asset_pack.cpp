/*
 * Builds the packed form of the viewer's files and serves single files out of it. write_asset_pack
 * compresses each file on its own, and AssetPack::open only indexes the result, keeping views into
 * the caller's bytes. A file is decompressed when read asks for it, which serve_asset does for
 * each GET or HEAD request. The writer and open must agree on the order and width of the fields.
 */
#include "asset_pack.hpp"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "text.hpp"
#include "uri.hpp"

namespace kestrune {
namespace {

constexpr std::string_view kMagic = "KSTPACK1";

// Shifts make the byte order independent of the machine: 258 is written as 02 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool get_u32(std::string_view bytes, std::size_t& at, std::uint32_t& v) {
    // The first test keeps the subtraction from wrapping. On failure neither at nor v is changed.
    if (at > bytes.size() || bytes.size() - at < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
        // Without the cast to unsigned char, a byte of 0xFF could be sign-extended and set the
        // higher bits as well.
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    at += 4;
    return true;
}

std::string compress(std::string_view raw) {
    // size goes in as the capacity, an upper bound for the compressed data, and comes back as the
    // length used, to which out is then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib compression failed");
    }
    out.resize(size);
    return out;
}

}  // namespace

std::string write_asset_pack(const std::vector<AssetFile>& files) {
    std::string out(kMagic);
    // Counts and lengths are stored in 32 bits, so each must stay below 4 GiB.
    put_u32(out, static_cast<std::uint32_t>(files.size()));
    for (const auto& f : files) {
        const std::string stored = compress(f.content);
        put_u32(out, static_cast<std::uint32_t>(f.path.size()));
        out += f.path;
        put_u32(out, static_cast<std::uint32_t>(f.content.size()));
        put_u32(out, static_cast<std::uint32_t>(stored.size()));
        out += stored;
    }
    return out;
}

// Checks the structure only: a damaged zlib stream is noticed later, in read. Bytes after the last
// file are ignored.
std::optional<AssetPack> AssetPack::open(std::string_view bytes) {
    if (bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    std::size_t at = kMagic.size();
    std::uint32_t count = 0;
    if (!get_u32(bytes, at, count)) return std::nullopt;
    AssetPack pack;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t path_size = 0, raw_size = 0, stored_size = 0;
        // get_u32 leaves at within the bytes, so the subtraction can't wrap.
        if (!get_u32(bytes, at, path_size) || bytes.size() - at < path_size) return std::nullopt;
        std::string path(bytes.substr(at, path_size));
        at += path_size;
        if (!get_u32(bytes, at, raw_size) || !get_u32(bytes, at, stored_size)) return std::nullopt;
        if (bytes.size() - at < stored_size) return std::nullopt;
        // A path that occurs twice keeps its last entry.
        pack.entries_[std::move(path)] = Entry{raw_size, bytes.substr(at, stored_size)};
        at += stored_size;
    }
    return pack;
}

std::optional<std::string> AssetPack::read(std::string_view path) const {
    const auto it = entries_.find(path);
    if (it == entries_.end()) return std::nullopt;
    const Entry& e = it->second;
    std::string raw(e.raw_size, '\0');
    uLongf size = e.raw_size;
    // A stream longer than raw_size makes uncompress fail, while a shorter one succeeds and is
    // caught by comparing the sizes.
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                   reinterpret_cast<const Bytef*>(e.stored.data()),
                   static_cast<uLong>(e.stored.size())) != Z_OK ||
        size != e.raw_size) {
        return std::nullopt;
    }
    return raw;
}

std::string asset_content_type(std::string_view path) {
    // Text after the last dot decides, so "v1.2/readme" yields "2/readme", which matches nothing
    // and gets the general binary type.
    const auto dot = path.rfind('.');
    const std::string ext = dot == std::string_view::npos ? "" : ascii_lower(path.substr(dot + 1));
    static const std::map<std::string, std::string, std::less<>> types = {
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json; charset=utf-8"},
        {"wasm", "application/wasm"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"hdr", "application/octet-stream"},
        {"txt", "text/plain; charset=utf-8"},
        {"woff2", "font/woff2"},
    };
    const auto it = types.find(ext);
    return it == types.end() ? "application/octet-stream" : it->second;
}

SchemeResponse serve_asset(const AssetPack& pack, const SchemeRequest& request) {
    std::string path = uri_relative_path(request.uri);
    if (path.empty()) path = "index.html";

    SchemeResponse r;
    if (request.method != "GET" && request.method != "HEAD") {
        r.status = 405;
        r.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
        r.body = "Метод не поддерживается";
        return r;
    }
    auto content = pack.read(path);
    if (!content) {
        r.status = 404;
        r.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
        r.body = "Файл приложения не найден: " + path;
        return r;
    }
    r.status = 200;
    // The length is taken before the content is moved into the body, so HEAD answers with the same
    // headers as GET.
    r.headers = {{"Content-Type", asset_content_type(path)},
                 {"Content-Length", std::to_string(content->size())},
                 {"Cache-Control", "no-cache"}};
    if (request.method == "GET") r.body = std::move(*content);
    return r;
}

}  // namespace kestrune
