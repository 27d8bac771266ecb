/*
 * Answers questions about files by their paths: what one file is, which models a folder holds, and
 * where a side file such as a texture or material library really lies. Both listings run through
 * model_files_in, and the material lookup ends in resolve_resource_path whether or not the OBJ
 * names a library. These work on the FileSystem handed to them, while get_file_meta asks
 * std::filesystem directly. Names are lower-cased for comparison only after a UTF-8 check.
 * register_file_query_commands ties the queries to the disk and turns their results into command
 * outcomes.
 */
#include "paths.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <system_error>

#include "file_snapshot.hpp"
#include "path_text.hpp"
#include "text.hpp"
#include "unicode_text.hpp"

namespace kestrune {

namespace {

// Folders beside a model (and beside its folder) searched for textures, in this order.
constexpr std::array<std::string_view, 8> kTextureFolders = {
    "textures", "Textures", "texture", "maps", "Maps", "images", "Images", "tex"};

// Bounds what check_sibling_mtl reads of an OBJ file, however much geometry follows.
constexpr std::size_t kMtlScanBytes = 64 * 1024;

bool is_utf8(std::string_view text) { return !find_utf8_error(text); }

// --- natural order -------------------------------------------------------------------

struct NameRun {
    // Tells which of the next two fields counts: value for a digit run, text for any other. The
    // unused one keeps its default.
    bool number = false;
    std::uint64_t value = 0;  // a digit run that overflows 64 bits counts as 0
    std::string text;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Cuts the file name, without its folder, into alternating runs: "Part10b.stl" gives "part", 10,
// "b.stl". A path without a name, or with one that is not UTF-8, gives no runs and so sorts before
// every name that has some.
std::vector<NameRun> name_runs(const std::string& path) {
    std::vector<NameRun> runs;
    const auto name = file_name_text(path);
    if (!name || !is_utf8(*name)) return runs;
    const std::string_view s = *name;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t j = i;
        // The byte at i sets the kind of the run, so j moves at least one step and the outer loop
        // ends. Bytes of a multi-byte character are not ASCII digits, so a cut cannot fall inside
        // one.
        const bool digits = is_digit(s[i]);
        while (j < s.size() && is_digit(s[j]) == digits) ++j;
        NameRun run;
        run.number = digits;
        if (digits) {
            bool overflow = false;
            for (std::size_t k = i; k < j; ++k) {
                const auto d = static_cast<std::uint64_t>(s[k] - '0');
                // Tests value * 10 + d against the 64-bit limit without computing it. With value
                // 1844674407370955161 a next digit 5 still fits, a 6 does not. The flag stays set
                // for the rest of the run, so later digits cannot build a new number on the 0.
                if (run.value > (UINT64_MAX - d) / 10) overflow = true;
                run.value = overflow ? 0 : run.value * 10 + d;
            }
        } else {
            run.text = unicode_lower(s.substr(i, j - i));
        }
        runs.push_back(std::move(run));
        i = j;
    }
    return runs;
}

// Compares run by run, and the first difference decides: "part2" comes before "part10" because 2 <
// 10, although "1" is the smaller character.
bool runs_less(const std::vector<NameRun>& a, const std::vector<NameRun>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const NameRun& x = a[i];
        const NameRun& y = b[i];
        if (x.number != y.number) return !x.number;  // text before number
        if (x.number) {
            if (x.value != y.value) return x.value < y.value;
        } else if (x.text != y.text) {
            return x.text < y.text;  // byte-wise on UTF-8
        }
    }
    // Names can be equal here without being identical, such as "a01" and "A1". Neither is less
    // than the other, and the stable sort leaves them in their incoming order.
    return a.size() < b.size();
}

// --- resolver ------------------------------------------------------------------------

// First regular file of dir, in listing order, whose lower-cased UTF-8 name is lname.
std::optional<std::string> find_in_any_case(const FileSystem& files, const std::string& dir,
                                            const std::string& lname) {
    // lname must already have gone through unicode_lower, as only the listed names are lowered
    // here. A folder that cannot be listed counts as one without a match.
    const auto names = files.list(dir);
    if (!names) return std::nullopt;
    for (const auto& name : *names) {
        if (!is_utf8(name) || unicode_lower(name) != lname) continue;
        std::string candidate = join_path_text(dir, name);
        // A folder or other entry with the matching name does not end the search; a later name may
        // still be a regular file.
        if (files.kind(candidate) == FileKind::regular) return candidate;
    }
    return std::nullopt;
}

// --- listings ------------------------------------------------------------------------

std::vector<std::string> model_files_in(const FileSystem& files, const std::string& dir,
                                        bool leave_out_packages) {
    std::vector<std::string> found;
    // A folder that cannot be listed gives an empty result, the same as a folder without models.
    const auto names = files.list(dir);
    if (!names) return found;
    for (const auto& name : *names) {
        const auto ext = file_extension(name);
        if (!ext || !is_utf8(*ext)) continue;
        const std::string lower = unicode_lower(*ext);
        if (std::find(MODEL_EXTENSIONS.begin(), MODEL_EXTENSIONS.end(), lower) == MODEL_EXTENSIONS.end()) {
            continue;
        }
        // Both package kinds are in MODEL_EXTENSIONS and have passed the test above, so they have
        // to be taken out separately.
        if (leave_out_packages) {
            const std::string ascii = ascii_lower(*ext);
            if (ascii == "zip" || ascii == "v3dproj") continue;
        }
        // The kind is asked for last, so only names with a model extension cost a file system
        // query. It drops folders called something like "old.stl".
        std::string full = join_path_text(dir, name);
        if (files.kind(full) == FileKind::regular) found.push_back(std::move(full));
    }
    natural_name_order(found);
    return found;
}

// --- material library ----------------------------------------------------------------

// The library named by the first "mtllib" statement when it is found; later statements
// are never tried.
std::optional<std::string> first_mtllib(const FileSystem& files, const std::string& dir,
                                                       const std::string& head) {
    std::size_t begin = 0;
    // The last line may lack a line feed: end is then head.size(), begin becomes one more than
    // that, and the loop stops.
    while (begin <= head.size()) {
        std::size_t end = head.find('\n', begin);
        if (end == std::string::npos) end = head.size();
        std::string_view line(head.data() + begin, end - begin);
        begin = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_white_space(line);
        // Seven characters for the keyword and its space, plus at least one of a name. The line is
        // already trimmed, so the eighth character onwards cannot be blank throughout.
        if (line.size() < 8 || ascii_lower(line.substr(0, 7)) != "mtllib ") continue;

        // The whole rest of the line is one name, so a file name with spaces works with or without
        // quotes.
        std::string_view name = trim_white_space(line.substr(7));
        while (!name.empty() && name.front() == '"') name.remove_prefix(1);
        while (!name.empty() && name.back() == '"') name.remove_suffix(1);
        // Walks the name from the OBJ file's folder, with either slash as separator. From "/m/a",
        // the name "..\lib\x.mtl" passes through "/m" and "/m/lib" to "/m/lib/x.mtl". A leading
        // slash only yields an empty piece, so such a name is still looked up below dir.
        std::string target = dir;
        std::size_t p = 0;
        while (p <= name.size()) {
            std::size_t q = name.find_first_of("/\\", p);
            if (q == std::string_view::npos) q = name.size();
            const std::string_view piece = name.substr(p, q - p);
            p = q + 1;
            if (piece.empty() || piece == ".") continue;
            if (piece == "..") {
                // At the top, where there is no parent, ".." leaves the target where it is.
                if (auto up = parent_path_text(target)) target = *up;
            } else {
                target = join_path_text(target, piece);
            }
        }
        return resolve_resource_path(files, target);
    }
    return std::nullopt;
}

// Paths may hold bytes that are not UTF-8, which JSON text cannot carry, hence the lossy
// conversion.
Json path_array(const std::vector<std::string>& paths) {
    Json out = Json::array();
    for (const auto& p : paths) out.push_back(to_utf8_lossy(p));
    return out;
}

}  // namespace

// Works out the runs of each name once and sorts indexes instead of the strings, because the
// comparison finds its keys by original position. The paths are moved out only after the sort.
void natural_name_order(std::vector<std::string>& paths) {
    std::vector<std::vector<NameRun>> keys;
    keys.reserve(paths.size());
    for (const auto& p : paths) keys.push_back(name_runs(p));
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return runs_less(keys[a], keys[b]); });
    std::vector<std::string> sorted;
    sorted.reserve(paths.size());
    for (const std::size_t i : order) sorted.push_back(std::move(paths[i]));
    paths = std::move(sorted);
}

std::optional<std::string> resolve_resource_path(const FileSystem& files, const std::string& path) {
    // An exact hit is returned before the name is examined, so a file whose name is not UTF-8 can
    // still be found by its own path.
    if (files.kind(path) == FileKind::regular) return path;
    const auto name = file_name_text(path);
    if (!name || !is_utf8(*name)) return std::nullopt;
    const auto dir = parent_path_text(path);
    if (!dir) return std::nullopt;
    const std::string lname = unicode_lower(*name);
    if (auto hit = find_in_any_case(files, *dir, lname)) return hit;

    // For "/m/car/wood.png" the search goes through "/m/car" and its texture folders, then "/m"
    // and its texture folders. The nearer folder wins when both hold the name.
    std::vector<std::string> bases{*dir};
    if (auto up = parent_path_text(*dir)) bases.push_back(std::move(*up));
    for (const auto& base : bases) {
        // Directly in a base folder only the exact spelling counts. The any-case search above
        // covered the file's own folder, and the parent does not get one.
        std::string direct = join_path_text(base, *name);
        if (files.kind(direct) == FileKind::regular) return direct;
        for (const auto sub : kTextureFolders) {
            const std::string folder = join_path_text(base, sub);
            if (files.kind(folder) != FileKind::directory) continue;
            // Inside a texture folder the exact spelling is preferred over a variant in another
            // letter case, whatever the listing order.
            std::string inside = join_path_text(folder, *name);
            if (files.kind(inside) == FileKind::regular) return inside;
            if (auto hit = find_in_any_case(files, folder, lname)) return hit;
        }
    }
    return std::nullopt;
}

CommandOutcome get_file_meta(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    // status follows links, so a link to a regular file is accepted. The error_code overloads
    // report failures as values, which become error outcomes here instead of exceptions.
    const auto status = fs::status(target, ec);
    if (ec || !fs::is_regular_file(status)) return CommandOutcome::error("Файл не найден: " + path);
    const auto size = fs::file_size(target, ec);
    if (ec) return CommandOutcome::error("Не удалось прочитать метаданные: " + ec.message());
    const auto written = fs::last_write_time(target, ec);
    if (ec) return CommandOutcome::error("Не удалось прочитать метаданные: " + ec.message());

    const auto raw_name = file_name_text(path);
    // A name that is not UTF-8 is replaced by a fixed word, since the record is JSON text.
    const std::string name = raw_name && is_utf8(*raw_name) ? *raw_name : "model";
    std::string stem = name;
    std::string ext;
    // Stem and extension are checked one by one, so an unreadable stem does not cost the record
    // its extension. For "Chair.STL" the stem is "Chair" and the extension "stl".
    if (raw_name) {
        const std::string_view raw_stem = file_stem(*raw_name);
        if (is_utf8(raw_stem)) stem = raw_stem;
        const auto raw_ext = file_extension(*raw_name);
        if (raw_ext && is_utf8(*raw_ext)) ext = unicode_lower(*raw_ext);
    }
    const auto dir = parent_path_text(path);

    // The ordered variant writes the fields in the order they are set below; plain nlohmann::json
    // would sort them by key.
    nlohmann::ordered_json record;
    record["path"] = path;
    record["name"] = name;
    record["stem"] = stem;
    record["ext"] = ext;
    record["size"] = static_cast<std::uint64_t>(size);
    record["modifiedMs"] = unix_millis(written);
    record["dir"] = dir ? to_utf8_lossy(*dir) : "";
    return CommandOutcome{true, record.dump()};
}

std::vector<std::string> list_sibling_models(const FileSystem& files, const std::string& path) {
    const auto dir = parent_path_text(path);
    if (!dir) return {};
    return model_files_in(files, *dir, false);
}

std::vector<std::string> list_folder_models(const FileSystem& files, const std::string& dir_path) {
    return model_files_in(files, dir_path, true);
}

std::optional<std::string> check_sibling_mtl(const FileSystem& files, const std::string& obj_path) {
    const auto dir = parent_path_text(obj_path);
    if (!dir) return std::nullopt;
    const OpenResult opened = files.open(obj_path);
    // An OBJ file that cannot be opened or read is not an error: the lookup goes on with the name
    // built from the stem.
    if (opened.file) {
        std::string head(kMtlScanBytes, '\0');
        std::string error;
        if (const auto got = read_fully_at(*opened.file, 0, head.data(), head.size(), error)) {
            // Drops the zero bytes left at the end of the buffer when the file is shorter than the
            // scan.
            head.resize(*got);
            if (auto named = first_mtllib(files, *dir, to_utf8_lossy(head))) return named;
        }
    }
    const auto name = file_name_text(obj_path);
    if (!name) return std::nullopt;
    const std::string_view stem = file_stem(*name);
    if (!is_utf8(stem)) return std::nullopt;
    // Goes through the tolerant lookup, so "CHAIR.obj" also finds "chair.MTL", or a match in a
    // texture folder nearby.
    return resolve_resource_path(files, join_path_text(*dir, std::string(stem) + ".mtl"));
}

void register_file_query_commands(CommandTable& table) {
    table.add("get_file_meta", [](const Args& args) { return get_file_meta(args.text("path")); });
    table.add("list_sibling_models", [](const Args& args) {
        return CommandOutcome::value(path_array(list_sibling_models(disk_file_system(), args.text("path"))));
    });
    table.add("list_folder_models", [](const Args& args) {
        return CommandOutcome::value(path_array(list_folder_models(disk_file_system(), args.text("dirPath"))));
    });
    table.add("check_sibling_mtl", [](const Args& args) {
        const auto found = check_sibling_mtl(disk_file_system(), args.text("objPath"));
        // Finding no library is a normal answer, null, and not a failed command.
        return found ? CommandOutcome::value(to_utf8_lossy(*found)) : CommandOutcome::null();
    });
}

}  // namespace kestrune
