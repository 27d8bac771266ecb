/*
 * Finds a Blender installation and uses it to convert models to GLB or to open them in its own
 * window. Each command searches for the program afresh, so an installation added or removed while
 * the application runs is noticed. Conversions are cached under a key made from the path, size and
 * modification time of the input, and are written to a temporary file before taking their final
 * name. The Python scripts Blender runs are written into the same cache folder, which must exist
 * before ensure_script is called. open_glb_bytes stores the received bytes there and hands the
 * file to open.
 */
#include "blender.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "blender_scripts.hpp"
#include "content_hash.hpp"
#include "file_snapshot.hpp"
#include "path_text.hpp"
#include "private_folder.hpp"
#include "program_search.hpp"
#include "safe_name.hpp"
#include "save.hpp"
#include "text.hpp"
#include "unicode_text.hpp"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

// Accepts both separators, so Windows paths can be compared on any system. Empty parts are
// dropped: "/opt//blender" gives "opt" and "blender".
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::string current;
    for (const char c : path) {
        if (c == '/' || c == '\\') {
            if (!current.empty()) parts.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before being filled
            // again.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

std::optional<std::string> read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool is_nonempty_regular(const fs::path& path) {
    std::error_code ec;
    // Links are refused, as symlink_status looks at the entry itself. file_size returns the
    // largest value on failure, which would pass as greater than zero, so ec is tested after it.
    return fs::is_regular_file(fs::symlink_status(path, ec)) && fs::file_size(path, ec) > 0 && !ec;
}

std::optional<std::string> absolute_regular_file(const std::string& path) {
    std::error_code ec;
    // Unlike the test for cache files above, status follows links, so a link to a model is
    // accepted as input.
    if (!fs::path(path).is_absolute() || !fs::is_regular_file(fs::status(path, ec))) return std::nullopt;
    return path;
}

}  // namespace

BlenderSearch system_blender_search() {
    BlenderSearch search;
    // A variable that is set but empty counts as not set.
    if (const char* override = std::getenv("KESTRUNE_BLENDER"); override && *override) {
        search.override_path = override;
    }
    if (const char* path = std::getenv("PATH")) search.path_value = path;
    return search;
}

// Compares folder by folder instead of character by character. In plain text
// "/opt/blender/blender" is greater than "/opt/blender-4.2/blender", because '/' sorts after '-';
// by components "blender-4.2" is greater than "blender" and wins.
std::optional<std::string> greatest_path(const std::vector<std::string>& paths) {
    if (paths.empty()) return std::nullopt;
    return *std::max_element(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return components(a) < components(b);
    });
}

std::optional<std::string> find_blender(const BlenderSearch& search) {
    // An override is final: if it isn't executable, nothing is found and the usual places are not
    // tried.
    if (search.override_path) {
        if (is_executable_file(*search.override_path)) return search.override_path;
        return std::nullopt;
    }
    if (auto on_path = find_on_path("blender", search.path_value)) return on_path;
    if (is_executable_file(search.usr_bin)) return search.usr_bin;
    std::vector<std::string> found;
    std::error_code ec;
    // Directory order is unspecified, so all candidates are gathered and greatest_path makes the
    // choice repeatable. A missing folder simply yields none.
    for (fs::directory_iterator it(search.opt_root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind("blender", 0) != 0) continue;
        const std::string candidate = (it->path() / "blender").string();
        if (is_executable_file(candidate)) found.push_back(candidate);
    }
    return greatest_path(found);
}

// The disk is reached only through is_file, and the folder names and search output are passed in,
// so the choice itself runs on any system. The fixed path comes first, then the greatest folder
// entry, then the first line of the search output.
std::optional<std::string> pick_windows_blender(const std::function<bool(const std::string&)>& is_file,
                                                const std::vector<std::string>& foundation_entries,
                                                const std::optional<std::string>& where_output) {
    if (is_file(kWindowsBlenderFixed)) return std::string(kWindowsBlenderFixed);
    std::vector<std::string> found;
    for (const auto& entry : foundation_entries) {
        const std::string candidate = std::string(kWindowsBlenderFoundation) + "\\" + entry + "\\blender.exe";
        if (is_file(candidate)) found.push_back(candidate);
    }
    if (auto best = greatest_path(found)) return best;
    if (where_output) {
        const auto lines = text_lines(to_utf8_lossy(*where_output));
        if (!lines.empty()) {
            // Trimming removes a carriage return left at the end of the line.
            const std::string first(trim_white_space(lines.front()));
            if (!first.empty() && is_file(first)) return first;
        }
    }
    return std::nullopt;
}

// Blender handles its arguments in order, so the exit code option stands before the script it
// applies to; it makes a Python exception end with code 1, which convert tests. What follows "--"
// is left for the script.
std::vector<std::string> blender_convert_arguments(const std::string& script, const std::string& input,
                                                   const std::string& output) {
    return {"--background", "--factory-startup", "--python-exit-code", "1", "--python", script, "--",
            input, output};
}

// A .blend file is opened directly, anything else through the import script: "/m/scene.BLEND"
// gives one argument, "/m/part.stl" four. open uses that count to tell whether the script is
// needed.
std::vector<std::string> blender_open_arguments(const std::string& import_script, const std::string& file) {
    const auto name = file_name_text(file);
    const auto ext = name ? file_extension(*name) : std::nullopt;
    if (ext && ascii_lower(*ext) == "blend") return {file};
    return {"--python", import_script, "--", file};
}

std::string blender_failure_details(const std::string& out, const std::string& err) {
    std::vector<std::string> lines = text_lines(to_utf8_lossy(err));
    for (auto& line : text_lines(to_utf8_lossy(out))) lines.push_back(std::move(line));
    // Keeps the last eight lines, with error output placed before standard output. Five lines of
    // each make ten, so first is 2 and three error lines remain before the five others.
    const std::size_t first = lines.size() > 8 ? lines.size() - 8 : 0;
    std::string details;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (i > first) details.push_back('\n');
        details += lines[i];
    }
    return details;
}

// A missing header and one that doesn't decode both give "model". The result becomes part of a
// file name in open_glb_bytes.
std::string glb_stem_from_header(const std::optional<std::string>& header) {
    if (!header) return "model";
    const DecodedText decoded = percent_decode_utf8(*header);
    if (!decoded.text) return "model";
    return clean_file_stem(*decoded.text, 64, "model");
}

BlenderBridge::BlenderBridge(fs::path cache, BlenderSearch search, ProcessRunner& processes)
    : cache_(std::move(cache)), search_(std::move(search)), processes_(processes) {}

// The process id separates processes that share the cache, the counter separates calls within one:
// "4711_0", then "4711_1".
std::string BlenderBridge::next_suffix() {
    return std::to_string(current_process_id()) + "_" + std::to_string(counter_.fetch_add(1));
}

// A missing Blender is an ordinary null value here, while convert and open report it as an error.
CommandOutcome BlenderBridge::detect() const {
    const auto found = find_blender(search_);
    return CommandOutcome::value(found ? Json(*found) : Json(nullptr));
}

// Returns nothing on success and an error text otherwise. The script is rewritten only when its
// content differs, which also replaces one left by a build with another script.
std::optional<std::string> BlenderBridge::ensure_script(const std::string& name, std::string_view content) {
    const fs::path target = cache_ / name;
    if (const auto current = read_whole(target); current && *current == content) return std::nullopt;
    return write_file_replacing(target.string(), content);
}

// Blender is looked up first, so even a cached result is returned only while Blender is installed.
CommandOutcome BlenderBridge::convert(const std::string& input_path) {
    const auto blender = find_blender(search_);
    if (!blender) return CommandOutcome::error("Blender не найден на этом компьютере.");
    if (!absolute_regular_file(input_path)) return CommandOutcome::error("Файл не найден: " + input_path);
    std::error_code ec;
    const auto size = fs::file_size(input_path, ec);
    if (ec) return CommandOutcome::error(ec.message());
    const auto time = fs::last_write_time(input_path, ec);
    if (ec) return CommandOutcome::error(ec.message());
    // Editing the input changes its size or time and thereby the key, so the old GLB is no longer
    // matched and stays until trim removes it.
    const std::string key = hash_hex(content_hash(input_path, size, unix_millis(time)));

    if (auto failure = ensure_private_folder(cache_)) return CommandOutcome::error(*failure);
    const fs::path final_path = cache_ / ("model_v3_" + key + ".glb");
    if (is_nonempty_regular(final_path)) return CommandOutcome::value(final_path.string());
    if (auto failure = ensure_script("convert_to_glb_v3.py", convert_script())) return CommandOutcome::error(*failure);

    // In the cache folder, so the rename normally stays on one file system; the "tmp_" prefix
    // keeps trim away from a conversion still running.
    const fs::path temp = cache_ / ("tmp_" + next_suffix() + ".glb");
    const RunResult run = processes_.run(
        *blender, blender_convert_arguments((cache_ / "convert_to_glb_v3.py").string(), input_path, temp.string()),
        kConversionLimit);
    if (!run.output) {
        fs::remove(temp, ec);
        return CommandOutcome::error(run.error);
    }
    // Exit code 0 alone isn't enough: the output must also exist and hold data before it may enter
    // the cache.
    if (run.output->exit_code != 0 || !is_nonempty_regular(temp)) {
        fs::remove(temp, ec);
        return CommandOutcome::error("Blender не смог сконвертировать файл:\n" +
                                     blender_failure_details(run.output->out, run.output->err));
    }
    std::error_code rename_error;
    fs::rename(temp, final_path, rename_error);
    if (rename_error) {
        // A usable file under the final name comes from the same key, so it is kept and the new
        // one is dropped.
        if (is_nonempty_regular(final_path)) {
            fs::remove(temp, ec);
        } else {
            std::error_code copy_error;
            // Copying is the last resort when the rename fails. The temporary file is removed
            // whether or not the copy succeeds.
            fs::copy_file(temp, final_path, fs::copy_options::overwrite_existing, copy_error);
            fs::remove(temp, ec);
            if (copy_error) {
                return CommandOutcome::error("Ошибка сохранения кэша GLB: " + copy_error.message() + " (" +
                                             rename_error.message() + ")");
            }
        }
    }
    trim();
    return CommandOutcome::value(final_path.string());
}

// Orders GLB files by modification time, which a cache hit in convert doesn't renew, so age since
// writing counts, not last use. The "live_export_" files of open_glb_bytes end in .glb and are
// counted too.
void BlenderBridge::trim() const {
    struct Item {
        fs::path path;
        fs::file_time_type time;
    };
    std::vector<Item> items;
    std::error_code ec;
    for (fs::directory_iterator it(cache_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto ext = file_extension(name);
        std::error_code entry_ec;
        if (!ext || ascii_lower(*ext) != "glb" || name.rfind("tmp_", 0) == 0) continue;
        if (!fs::is_regular_file(it->symlink_status(entry_ec))) continue;
        const auto time = fs::last_write_time(it->path(), entry_ec);
        // A file whose time can't be read is treated as the oldest.
        items.push_back({it->path(), entry_ec ? fs::file_time_type::min() : time});
    }
    if (items.size() <= kKeptConversions) return;
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.time > b.time; });
    for (std::size_t i = kKeptConversions; i < items.size(); ++i) fs::remove(items[i].path, ec);
}

CommandOutcome BlenderBridge::open(const std::string& file_path) {
    const auto blender = find_blender(search_);
    if (!blender) return CommandOutcome::error("Локальный Blender не найден на этом компьютере.");
    if (!absolute_regular_file(file_path)) return CommandOutcome::error("Файл не найден: " + file_path);
    // The script path is only text at this point; the script itself is written below, before
    // Blender starts.
    const auto args = blender_open_arguments((cache_ / "open_import_v1.py").string(), file_path);
    if (args.size() > 1) {
        if (auto failure = ensure_private_folder(cache_)) return CommandOutcome::error(*failure);
        if (auto failure = ensure_script("open_import_v1.py", import_script())) return CommandOutcome::error(*failure);
    }
    if (auto failure = processes_.start_detached(*blender, args)) {
        return CommandOutcome::error("Не удалось запустить Blender: " + *failure);
    }
    return CommandOutcome::null();
}

// A later call with the same stem replaces the earlier file. Blender is looked up only in open, so
// the GLB is already written when a missing installation is reported.
CommandOutcome BlenderBridge::open_glb_bytes(const CommandCall& call) {
    const std::string stem = glb_stem_from_header(header_value(call.headers, "x-stem"));
    if (!call.has_raw_body()) return CommandOutcome::error("Ожидались бинарные данные GLB");
    if (auto failure = ensure_private_folder(cache_)) return CommandOutcome::error(*failure);
    const fs::path target = cache_ / ("live_export_" + stem + ".glb");
    if (auto failure = write_file_replacing(target.string(), call.body)) {
        return CommandOutcome::error("Ошибка записи временного GLB: " + *failure);
    }
    // The name ends in .glb, so open takes the route through the import script.
    return open(target.string());
}

}  // namespace kestrune
