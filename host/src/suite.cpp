/*
 * Finds the suite's applications on this machine and starts them with a file. An id from the
 * viewer is resolved to a table entry, then to an executable, and then passed with one path to the
 * process runner. Bytes take the same route after being written into the bridge folder under a
 * cleaned name. Failures detected along the way come back as error outcomes with a text for the
 * user.
 */
#include "suite.hpp"

#include <cstdlib>
#include <system_error>

#include "path_text.hpp"
#include "private_folder.hpp"
#include "program_search.hpp"
#include "safe_name.hpp"
#include "save.hpp"
#include "text.hpp"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

std::string not_found_text(std::string_view id) {
    return "Приложение " + std::string(id) + " не найдено на этом ПК.";
}

std::string start_failed_text(std::string_view id, const std::string& error) {
    return "Не удалось запустить " + std::string(id) + ": " + error;
}

// The last component of a name in either separator form.
std::string_view last_component(std::string_view name) {
    const std::size_t cut = name.find_last_of("/\\");
    // A name ending in a separator gives an empty view, which bridge_file_name treats as having no
    // stem and no extension.
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

const SuiteApp* find_suite_app(std::string_view id) {
    const std::string lower = ascii_lower(id);
    for (const auto& app : kSuiteApps) {
        // The table ids are lower case already, so only the query is folded. The pointer refers to
        // the constant table and stays valid for the whole run.
        if (app.id == lower) return &app;
    }
    return nullptr;
}

std::vector<std::string> windows_suite_candidates(const SuiteApp& app) {
    const std::string exe = std::string(app.id) + ".exe";
    const std::string own = "C:\\Program Files\\" + std::string(app.name) + "\\" + exe;
    const std::string suite = "C:\\Program Files\\Pimbrook\\" + std::string(app.name) + "\\" + exe;
    // The order is the preference: Ravlin gives the Pimbrook path first, Dunvey its own folder
    // first.
    if (app.suite_folder_first) return {suite, own};
    return {own, suite};
}

SuiteSearch system_suite_search() {
    SuiteSearch search;
    // A variable that is set but empty counts as unset. Returning here leaves path_value without a
    // value, which is what keeps find_suite_app_executable from searching PATH.
    if (const char* root = std::getenv("KESTRUNE_PIMBROOK_ROOT"); root && *root) {
        search.base = root;
        return search;
    }
    const char* path = std::getenv("PATH");
    search.path_value = path ? path : "";
    return search;
}

std::vector<std::string> linux_suite_candidates(const SuiteApp& app, const std::string& base) {
    const std::string exe(app.id), name(app.name);
    return {base + "/Pimbrook/" + name + "/" + exe, base + "/" + name + "/" + exe};
}

std::optional<std::string> find_suite_app_executable(const SuiteApp& app, const SuiteSearch& search) {
    // Fixed folders win over PATH, and the first candidate that is an executable file ends the
    // search.
    for (const auto& candidate : linux_suite_candidates(app, search.base)) {
        if (is_executable_file(candidate)) return candidate;
    }
    if (search.path_value) return find_on_path(app.id, *search.path_value);
    return std::nullopt;
}

std::string bridge_file_name(const std::string& file_name) {
    // Only the last component is used, so "x/y.stl" and "x\y.stl" both count as "y.stl" and
    // folders in the given name have no effect on where the file lands.
    const std::string_view name = last_component(file_name);
    const bool special = name.empty() || name == "." || name == "..";
    const std::string_view stem = special ? std::string_view() : file_stem(name);
    const auto ext = special ? std::nullopt : file_extension(name);
    std::string clean_ext;
    if (ext) {
        for (const char c : *ext) {
            // Explicit ranges make the result independent of the locale. An extension of "st-l"
            // becomes "stl", and one with no letter or digit left becomes "bin".
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) clean_ext.push_back(c);
        }
    }
    return clean_file_stem(stem, 80, "bridge_export") + "." + (clean_ext.empty() ? "bin" : clean_ext);
}

// The process runner is held by reference and must outlive the bridge.
SuiteBridge::SuiteBridge(fs::path bridge_folder, SuiteSearch search, ProcessRunner& processes)
    : folder_(std::move(bridge_folder)), search_(std::move(search)), processes_(processes) {}

CommandOutcome SuiteBridge::detect() const {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();  // keys in table order
    for (const auto& app : kSuiteApps) {
        const auto found = find_suite_app_executable(app, search_);
        // An application that isn't found is recorded as null, so the record has a key for each
        // table entry. Both branches are wrapped to give the conditional a single type.
        record[std::string(app.id)] = found ? nlohmann::ordered_json(*found) : nlohmann::ordered_json(nullptr);
    }
    return {true, record.dump()};
}

CommandOutcome SuiteBridge::open(const std::string& app_id, const std::string& file_path) {
    const SuiteApp* app = find_suite_app(app_id);
    // An unknown id and an application that isn't installed end in the same message.
    const auto exe = app ? find_suite_app_executable(*app, search_) : std::nullopt;
    if (!exe) return CommandOutcome::error(not_found_text(app_id));
    std::error_code ec;
    // Relative paths are refused even if they would resolve from the current folder. Symbolic
    // links are followed, and a failed status query reads as "not a regular file" instead of
    // throwing.
    if (!fs::path(file_path).is_absolute() || !fs::is_regular_file(fs::status(file_path, ec))) {
        return CommandOutcome::error("Файл не найден: " + file_path);
    }
    if (auto failure = processes_.start_detached(*exe, {file_path})) {
        return CommandOutcome::error(start_failed_text(app_id, *failure));
    }
    return CommandOutcome::null();
}

CommandOutcome SuiteBridge::open_bytes(const CommandCall& call) {
    const std::string id = header_value(call.headers, "x-app").value_or("");
    const SuiteApp* app = find_suite_app(id);
    const auto exe = app ? find_suite_app_executable(*app, search_) : std::nullopt;
    if (!exe) return CommandOutcome::error(not_found_text(id));

    std::string file_name = "export.bin";
    if (const auto header = header_value(call.headers, "x-filename")) {
        const DecodedText decoded = percent_decode_utf8(*header);
        // A header that doesn't decode to valid UTF-8 is ignored, and the default name stays.
        if (decoded.text) file_name = *decoded.text;
    }
    const std::string dry = ascii_lower(header_value(call.headers, "x-dry-run").value_or(""));
    const bool dry_run = dry == "1" || dry == "true";
    // The application and the body are checked before the folder is touched, so a refused call
    // writes nothing.
    if (!call.has_raw_body()) return CommandOutcome::error("Ожидались бинарные данные");

    if (auto failure = ensure_private_folder(folder_)) return CommandOutcome::error(*failure);
    // The name was percent-decoded before cleaning, so an escaped separator is cut as well:
    // "x%2Fy.stl" ends up as "y.stl". Calls whose names clean to the same text share one target
    // path.
    const fs::path target = folder_ / bridge_file_name(file_name);
    if (auto failure = write_file_replacing(target.string(), call.body)) {
        return CommandOutcome::error("Ошибка записи файла для моста: " + *failure);
    }
    // A dry run still needs an installed application and still writes the file; it skips only the
    // start and returns the same path.
    if (!dry_run) {
        if (auto failure = processes_.start_detached(*exe, {target.string()})) {
            return CommandOutcome::error(start_failed_text(id, *failure));
        }
    }
    return CommandOutcome::value(target.string());
}

}  // namespace kestrune
