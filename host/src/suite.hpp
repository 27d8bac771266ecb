// The bridge to the sibling applications of the Pimbrook suite: which of the five are
// installed, starting one with a file on disk, and handing it bytes through the bridge folder.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc.hpp"
#include "process.hpp"

namespace kestrune {

struct SuiteApp {
    std::string_view id;    // "dunvey"
    std::string_view name;  // "Dunvey"
    bool suite_folder_first;  // whether the Pimbrook\ folder is tried before the app's own
};

// The five applications in the order of the suite record.
inline constexpr std::array<SuiteApp, 5> kSuiteApps = {{
    {"dunvey", "Dunvey", false},
    {"ravlin", "Ravlin", true},
    {"sollip", "Sollip", false},
    {"mirvane", "Mirvane", true},
    {"tesquor", "Tesquor", false},
}};

// The application of an id given by the viewer (matched after lower-casing), or nothing.
const SuiteApp* find_suite_app(std::string_view id);

// Windows candidates, in order: C:\Program Files\{App}\{app}.exe and
// C:\Program Files\Pimbrook\{App}\{app}.exe, in the order of the table.
std::vector<std::string> windows_suite_candidates(const SuiteApp& app);

// Where to look on this machine.
struct SuiteSearch {
    std::string base = "/opt";  // KESTRUNE_PIMBROOK_ROOT replaces it (and turns off the PATH search)
    std::optional<std::string> path_value;  // the PATH variable; nothing: no PATH search
};
SuiteSearch system_suite_search();

// Linux candidates: {base}/Pimbrook/{App}/{app}, {base}/{App}/{app}; then {app} on PATH.
std::vector<std::string> linux_suite_candidates(const SuiteApp& app, const std::string& base);
std::optional<std::string> find_suite_app_executable(const SuiteApp& app, const SuiteSearch& search);

// File name written for a hand-off: the stem cleaned (80 characters, "bridge_export" when
// empty), a dot, and the last extension reduced to ASCII letters and digits ("bin" when empty).
std::string bridge_file_name(const std::string& file_name);

class SuiteBridge {
public:
    SuiteBridge(std::filesystem::path bridge_folder, SuiteSearch search, ProcessRunner& processes);

    CommandOutcome detect() const;
    CommandOutcome open(const std::string& app_id, const std::string& file_path);
    CommandOutcome open_bytes(const CommandCall& call);

private:
    std::filesystem::path folder_;
    SuiteSearch search_;
    ProcessRunner& processes_;
};

}  // namespace kestrune
