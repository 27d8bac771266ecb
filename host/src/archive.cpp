/*
 * Unpacks an archive into a cache folder and reports the model files found there.
 * ArchiveCache::extract derives a key from the archive's path, size and modification time, and
 * under a lock chosen by that key reuses the matching package or has a new one made. A new package
 * is written by unpack_archive into a separate work folder, searched for models, and only then
 * renamed to its final name, so a half-written folder does not appear under a package name. Once
 * the lock is released, trim deletes the oldest packages beyond the limit. Failures travel upwards
 * as error texts and become a CommandOutcome in extract.
 */
#include "archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <map>
#include <memory>
#include <system_error>

#include "content_hash.hpp"
#include "file_snapshot.hpp"
#include "path_text.hpp"
#include "paths.hpp"
#include "private_folder.hpp"
#include "process.hpp"
#include "text.hpp"
#include "unicode_text.hpp"

namespace kestrune {

namespace fs = std::filesystem;

const char* const kNoModelsInArchiveText = "В ZIP-архиве не найдено поддерживаемых 3D или CAD моделей.";

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

std::string unpack_error_text(const std::string& details) {
    return "Не удалось распаковать архив: " + std::string(trim_white_space(details));
}

// Whole MiB, rounded down: a limit of 268435456 bytes is shown as 256, and one below 1 MiB as 0.
std::string too_large_text(std::uint64_t max_bytes) {
    return "Архив слишком велик после распаковки (больше " + std::to_string(max_bytes / kMiB) +
           " МБ): распаковка остановлена.";
}

std::string too_many_entries_text(std::uint64_t max_entries) {
    return "В архиве слишком много файлов (больше " + std::to_string(max_entries) +
           "): распаковка остановлена.";
}

// Owns a read handle, so the many early returns of unpack_archive need no clean-up of their own.
struct ReadArchive {
    archive* a = archive_read_new();
    ~ReadArchive() { archive_read_free(a); }
};

struct DiskWriter {
    archive* a = archive_write_disk_new();
    ~DiskWriter() { archive_write_free(a); }
};

struct Entry {
    archive_entry* e = archive_entry_new();
    ~Entry() { archive_entry_free(e); }
};

// The library returns null when it has recorded no text for the handle, and a std::string must not
// be built from null.
std::string error_of(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "неизвестная ошибка";
}

// Only decompressors built into the library: one that would run an external program
// (the library's fallback when it lacks the code) is not enabled.
void enable_in_process_filters(archive* a) {
    using Enable = int (*)(archive*);
    const Enable filters[] = {archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
                              archive_read_support_filter_xz,   archive_read_support_filter_lzma,
                              archive_read_support_filter_zstd, archive_read_support_filter_lz4,
                              archive_read_support_filter_compress};
    // Each filter is first tried on a throwaway reader, because the call registers the filter even
    // when it answers ARCHIVE_WARN for an external program. Only a filter that answers ARCHIVE_OK
    // is then enabled on the real reader.
    for (const Enable enable : filters) {
        ReadArchive probe;
        if (enable(probe.a) == ARCHIVE_OK) enable(a);
    }
}

// Container formats of packed files. Not mtree: its entries name files on this disk.
void enable_formats(archive* a) {
    archive_read_support_format_zip(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_cpio(a);
    archive_read_support_format_iso9660(a);
    archive_read_support_format_xar(a);
    archive_read_support_format_cab(a);
    archive_read_support_format_lha(a);
}

// Entry names are converted through the thread's character set: a UTF-8 one is set for the
// extraction, since in the "C" locale every non-ASCII name would be lost.
class Utf8ThreadLocale {
public:
    // uselocale changes the calling thread only, so other threads keep their character set. If the
    // locale can't be created, utf8_ stays null and both the constructor and the destructor leave
    // the thread as it was.
    Utf8ThreadLocale() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        if (utf8_) previous_ = uselocale(utf8_);
    }
    ~Utf8ThreadLocale() {
        if (!utf8_) return;
        // The previous locale goes back first: freeing a locale that the thread still uses is
        // undefined.
        uselocale(previous_);
        freelocale(utf8_);
    }
    // A copy would restore and free the same locale twice.
    Utf8ThreadLocale(const Utf8ThreadLocale&) = delete;
    Utf8ThreadLocale& operator=(const Utf8ThreadLocale&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = nullptr;
};

// Falls back to the stored bytes when the name can't be given as UTF-8. The result may still be
// null, which unpack_archive checks before using it.
const char* entry_name(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
    return archive_entry_pathname(entry);
}

// collect applies this to files as well as folders, so ".part.stl" is skipped just like the
// contents of ".git".
bool is_skipped_folder_name(const std::string& name) {
    return name.empty() || name.front() == '.' || ascii_lower(name) == "__macosx";
}

bool is_archive_model(const std::string& name) {
    const auto ext = file_extension(name);
    // The extension is checked as UTF-8 before unicode_lower sees it, since names on disk can hold
    // arbitrary bytes.
    if (!ext || find_utf8_error(*ext)) return false;
    const std::string lower = unicode_lower(*ext);
    if (lower == "zip" || lower == "v3dproj") return false;
    return std::find(MODEL_EXTENSIONS.begin(), MODEL_EXTENSIONS.end(), lower) != MODEL_EXTENSIONS.end();
}

// Groups model paths by their depth below the starting folder, which has depth 0. The map keeps
// its keys sorted, and collect_archive_models relies on that for its shallowest-first order. A
// folder that can't be opened adds nothing, and an error while stepping ends the walk of that
// folder but keeps what was found.
void collect(const fs::path& dir, int depth, std::map<int, std::vector<std::string>>& found) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (is_skipped_folder_name(name)) continue;
        // symlink_status describes a link itself, so a link is neither a directory nor a regular
        // file here and is passed over.
        const auto status = it->symlink_status(ec);
        if (ec) {
            // The loop condition tests the same ec, so it is cleared to let one unreadable entry
            // be skipped without ending the walk.
            ec.clear();
            continue;
        }
        if (fs::is_directory(status)) {
            collect(it->path(), depth + 1, found);
        } else if (fs::is_regular_file(status) && is_archive_model(name)) {
            found[depth].push_back(it->path().string());
        }
    }
}

// Turns an empty list into nothing, so a missing folder and one without models both count as "no
// package". Callers may therefore use front() on a returned list.
std::optional<std::vector<std::string>> models_or_nothing(const fs::path& folder) {
    auto models = collect_archive_models(folder);
    if (models.empty()) return std::nullopt;
    return models;
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace

ArchiveLimits default_archive_limits(std::uint64_t archive_size) {
    const std::uint64_t floor = 256 * kMiB, ceiling = 4096 * kMiB;
    // Dividing the ceiling avoids an overflow in the multiplication. An archive of 10 MiB scales
    // to 200 MiB and is raised to 256, one of 100 MiB gets 2000 MiB, and one of 300 MiB is over
    // the 204.8 MiB threshold and gets 4096.
    const std::uint64_t scaled = archive_size > ceiling / 20 ? ceiling : archive_size * 20;
    return {std::clamp(scaled, floor, ceiling), 20000};
}

// Rebuilds the name from its components, dropping empty ones and ".": "docs//x.stl" becomes
// "docs/x.stl". A ".." is refused rather than resolved, so "a/../b" gives nothing, and so does
// "./", which has no component left. Only '/' separates; a backslash stays part of a name.
std::optional<std::string> safe_entry_path(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::string out;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") {
            if (!out.empty()) out.push_back('/');
            out.append(part);
        }
        start = end + 1;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::string> unpack_archive(const std::string& archive_path, const fs::path& dest,
                                          const ArchiveLimits& limits) {
    // Must live until the function returns, as entry names are converted throughout the loop.
    const Utf8ThreadLocale utf8;
    ReadArchive reader;
    enable_in_process_filters(reader.a);
    enable_formats(reader.a);
    if (archive_read_open_filename(reader.a, archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return unpack_error_text(error_of(reader.a));
    }
    DiskWriter writer;
    // Names are checked before they get here and no link is ever written, so nothing inside
    // the fresh work folder can lead out of it; the library refuses ".." as well.
    archive_write_disk_set_options(writer.a, ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    // total holds the bytes of finished entries; the entry being written is tracked apart in
    // extent and added when it is complete.
    std::uint64_t entries = 0, total = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(reader.a, &entry);
        if (r == ARCHIVE_EOF) break;
        // Libarchive's codes fall with severity, so a result of ARCHIVE_WARN still yields a usable
        // entry and only lower ones stop the unpacking.
        if (r < ARCHIVE_WARN) return unpack_error_text(error_of(reader.a));
        // Counted before any entry is skipped, so an archive full of links also reaches the limit.
        // With a limit of 20000, entry 20001 stops it.
        if (++entries > limits.max_entries) return too_many_entries_text(limits.max_entries);

        const auto type = archive_entry_filetype(entry);
        const bool is_dir = type == AE_IFDIR;
        // A hard link can carry the type of a regular file, so it needs its own test. The next
        // header call skips the data of an entry passed over here.
        if ((type != AE_IFREG && !is_dir) || archive_entry_hardlink(entry) != nullptr) continue;
        const char* raw_name = entry_name(entry);
        // Names that are not UTF-8 (an old code page) are stored with U+FFFD, so every path
        // handed to the viewer is text.
        const auto relative = raw_name ? safe_entry_path(to_utf8_lossy(raw_name)) : std::nullopt;
        if (!relative) continue;
        // Refuses by the declared size before a file is created. That size may be absent or too
        // small, so the data loop below checks again; the test for a positive value keeps a
        // negative one from becoming huge in the cast.
        if (!is_dir && archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 &&
            total + static_cast<std::uint64_t>(archive_entry_size(entry)) > limits.max_bytes) {
            return too_large_text(limits.max_bytes);
        }

        // A new entry is built instead of passing on the archive's own, so its owner, times,
        // permissions and other attributes don't reach the disk.
        Entry out;
        archive_entry_copy_pathname(out.e, (dest / *relative).c_str());
        archive_entry_set_filetype(out.e, is_dir ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(out.e, is_dir ? 0700 : 0600);
        if (!is_dir && archive_entry_size_is_set(entry)) archive_entry_set_size(out.e, archive_entry_size(entry));
        const int w = archive_write_header(writer.a, out.e);
        if (w == ARCHIVE_FATAL) return unpack_error_text(error_of(writer.a));
        if (w < ARCHIVE_WARN || is_dir) continue;  // an entry the disk refuses is left out

        std::uint64_t extent = 0;
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int d = archive_read_data_block(reader.a, &block, &size, &offset);
            if (d == ARCHIVE_EOF) break;
            if (d < ARCHIVE_WARN) return unpack_error_text(error_of(reader.a));
            // Measured by the furthest end, not by the bytes delivered, so holes in a sparse file
            // count too: 10 bytes at offset 1000000 give 1000010.
            const std::uint64_t end = static_cast<std::uint64_t>(offset < 0 ? 0 : offset) + size;
            extent = std::max(extent, end);
            // Checked before the block is written, so the excess doesn't reach the disk.
            if (total + extent > limits.max_bytes) return too_large_text(limits.max_bytes);
            if (archive_write_data_block(writer.a, block, size, offset) < ARCHIVE_WARN) {
                return unpack_error_text(error_of(writer.a));
            }
        }
        total += extent;
        if (archive_write_finish_entry(writer.a) < ARCHIVE_WARN) return unpack_error_text(error_of(writer.a));
    }
    // Closed explicitly to learn of errors in the final work, since the destructor discards its
    // result. After any failure, dest keeps what was written, and the caller removes it.
    if (archive_write_close(writer.a) < ARCHIVE_WARN) return unpack_error_text(error_of(writer.a));
    return std::nullopt;
}

std::vector<std::string> collect_archive_models(const fs::path& folder) {
    std::map<int, std::vector<std::string>> found;
    collect(folder, 0, found);
    std::vector<std::string> ordered;
    // Sorting is done within one depth only, so "z.stl" at the top comes before "parts/a.stl".
    for (auto& [depth, paths] : found) {
        natural_name_order(paths);
        ordered.insert(ordered.end(), paths.begin(), paths.end());
    }
    return ordered;
}

ArchiveCache::ArchiveCache(fs::path root, std::optional<ArchiveLimits> limits)
    : root_(std::move(root)), limits_(limits) {}

// Expects the root to exist and the key's lock to be held; extract sees to both. Returns model
// paths, or nothing with error filled in.
std::optional<std::vector<std::string>> ArchiveCache::unpack_into_package(
    const std::string& archive_path, const fs::path& package, std::uint64_t size, std::string& error) {
    // Process id and counter keep work folders of parallel extractions apart. The folder lies
    // beside the package, so the rename moves it without copying.
    const fs::path work = root_ / ("pkg_tmp_" + std::to_string(current_process_id()) + "_" +
                                   std::to_string(counter_.fetch_add(1)));
    // An earlier process with the same id may have left a folder of this name.
    remove_quietly(work);
    std::error_code ec;
    if (!fs::create_directory(work, ec)) {
        // create_directory also returns false without an error code when the folder already
        // exists.
        error = ec ? ec.message() : "папка уже существует: " + work.string();
        return std::nullopt;
    }
    if (auto failure = unpack_archive(archive_path, work, limits_.value_or(default_archive_limits(size)))) {
        remove_quietly(work);
        error = *failure;
        return std::nullopt;
    }
    auto models = models_or_nothing(work);
    if (!models) {
        remove_quietly(work);
        error = kNoModelsInArchiveText;
        return std::nullopt;
    }
    // Another process may have finished the same package meanwhile: theirs is kept, since
    // its files may already be open.
    if (auto existing = models_or_nothing(package)) {
        remove_quietly(work);
        return existing;
    }
    // Whatever is here holds no models, and a rename onto a folder that isn't empty would fail.
    remove_quietly(package);
    fs::rename(work, package, ec);
    if (!ec) {
        // Listed again, because the paths in models still point into the work folder.
        if (auto moved = models_or_nothing(package)) return moved;
        return models;
    }
    if (auto existing = models_or_nothing(package)) {
        remove_quietly(work);
        return existing;
    }
    return models;  // the work folder stays in place under its own name
}

CommandOutcome ArchiveCache::extract(const std::string& archive_path) {
    std::error_code ec;
    const fs::path source(archive_path);
    if (!source.is_absolute() || !fs::is_regular_file(fs::status(source, ec))) {
        return CommandOutcome::error("Архив не найден: " + archive_path);
    }
    const auto size = fs::file_size(source, ec);
    if (ec) return CommandOutcome::error(ec.message());
    const auto time = fs::last_write_time(source, ec);
    if (ec) return CommandOutcome::error(ec.message());
    const std::uint64_t key = content_hash(archive_path, size, unix_millis(time));
    if (auto failure = ensure_private_folder(root_)) return CommandOutcome::error(*failure);

    const fs::path package = root_ / ("pkg_" + hash_hex(key));
    std::optional<std::vector<std::string>> models;
    fs::path kept = package;
    {
        // Sixteen mutexes serve all keys: key 35 takes number 3. Different archives may share one
        // and then merely wait for each other.
        std::lock_guard lock(key_locks_[key % key_locks_.size()]);
        // symlink_status keeps a link standing in the package's place from being reused as a
        // package.
        if (fs::is_directory(fs::symlink_status(package, ec))) models = models_or_nothing(package);
        if (!models) {
            std::string error;
            models = unpack_into_package(archive_path, package, size, error);
            if (!models) return CommandOutcome::error(error);
            // The models may have stayed in the work folder, so the folder to keep is found from a
            // path: "pkg_tmp_7_0/a/b.stl" climbs from "a" to "pkg_tmp_7_0", the child of the root.
            kept = fs::path(models->front()).parent_path();
            while (kept.has_parent_path() && kept.parent_path() != root_) kept = kept.parent_path();
        }
        // The package in use is the newest one, so a trim elsewhere keeps it too.
        fs::last_write_time(kept, fs::file_time_type::clock::now(), ec);
    }
    trim(kept);
    return CommandOutcome::value(Json(*models));
}

// Keeps the given folder plus the nine newest others. Folders count whatever their name, apart
// from work folders, so the root must hold nothing else of value.
void ArchiveCache::trim(const fs::path& keep) const {
    struct Folder {
        fs::path path;
        fs::file_time_type time;
    };
    std::vector<Folder> folders;
    std::error_code ec;
    fs::directory_iterator it(root_, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A work folder may belong to an extraction still running in another thread or process.
        if (name.rfind("pkg_tmp_", 0) == 0 || it->path() == keep) continue;
        std::error_code entry_ec;
        if (!fs::is_directory(it->symlink_status(entry_ec))) continue;
        const auto time = fs::last_write_time(it->path(), entry_ec);
        // A folder whose time can't be read counts as the oldest and goes first.
        folders.push_back({it->path(), entry_ec ? fs::file_time_type::min() : time});
    }
    if (folders.size() + 1 <= kKeptPackages) return;
    std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) { return a.time > b.time; });
    // With 12 other folders, indexes 9 to 11 are removed; nine remain beside the kept one.
    for (std::size_t i = kKeptPackages - 1; i < folders.size(); ++i) remove_quietly(folders[i].path);
}

}  // namespace kestrune
