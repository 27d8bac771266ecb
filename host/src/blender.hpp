// The Blender bridge: finding a local Blender, converting the formats only Blender reads
// to GLB in a batch run (cached by content_hash), and opening a file or GLB bytes in an
// interactive Blender.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ipc.hpp"
#include "process.hpp"

namespace kestrune {

// Where to look for Blender on this machine.
struct BlenderSearch {
    std::optional<std::string> override_path;  // KESTRUNE_BLENDER: this one or none at all
    std::string path_value;                    // the PATH variable
    std::string usr_bin = "/usr/bin/blender";
    std::string opt_root = "/opt";             // holds blender*/blender
};
BlenderSearch system_blender_search();

// The override when set; else blender on PATH, then /usr/bin/blender, then the greatest
// {opt_root}/blender*/blender by path.
std::optional<std::string> find_blender(const BlenderSearch& search);

// Paths compared component by component with plain text order; the greatest, or nothing.
std::optional<std::string> greatest_path(const std::vector<std::string>& paths);

// The Windows lookup, for the Windows build: the fixed 5.3 install when it is a file, else
// the greatest "{foundation}\{entry}\blender.exe" that is a file, else the first line of
// the output of `where blender.exe` (trimmed) when it is a file.
inline constexpr const char* kWindowsBlenderFixed =
    "C:\\Program Files\\Blender Foundation\\Blender 5.3\\blender.exe";
inline constexpr const char* kWindowsBlenderFoundation = "C:\\Program Files\\Blender Foundation";
std::optional<std::string> pick_windows_blender(const std::function<bool(const std::string&)>& is_file,
                                                const std::vector<std::string>& foundation_entries,
                                                const std::optional<std::string>& where_output);

// Batch arguments of a conversion.
std::vector<std::string> blender_convert_arguments(const std::string& script, const std::string& input,
                                                   const std::string& output);
// Arguments of an interactive start: the .blend itself, or the import script with the file.
std::vector<std::string> blender_open_arguments(const std::string& import_script, const std::string& file);

// What a failed conversion reports: the last eight lines of the error output followed by
// the standard output, joined with line feeds.
std::string blender_failure_details(const std::string& out, const std::string& err);

// The GLB stem from the x-stem header (percent-encoded UTF-8): cleaned, 64 characters at
// most, "model" when missing, undecodable or empty.
std::string glb_stem_from_header(const std::optional<std::string>& header);

class BlenderBridge {
public:
    static constexpr std::chrono::seconds kConversionLimit{120};
    static constexpr std::size_t kKeptConversions = 24;

    BlenderBridge(std::filesystem::path cache, BlenderSearch search, ProcessRunner& processes);

    CommandOutcome detect() const;
    CommandOutcome convert(const std::string& input_path);
    CommandOutcome open(const std::string& file_path);
    CommandOutcome open_glb_bytes(const CommandCall& call);

private:
    std::optional<std::string> ensure_script(const std::string& name, std::string_view content);
    std::string next_suffix();
    void trim() const;

    std::filesystem::path cache_;
    BlenderSearch search_;
    ProcessRunner& processes_;
    std::atomic<std::uint64_t> counter_{0};
};

}  // namespace kestrune
