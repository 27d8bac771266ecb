// The model named on the command line, chosen before the shell sees the arguments and
// handed to the viewer once.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {

// A path already in the Windows verbatim form ("\\?\…") stays as it is; any other path is
// made absolute against the current folder (kept as given when that fails).
std::string make_absolute_path(const std::string& path);

// The model arguments of the command line (options, beginning with "-", are not): the existing
// regular files in order, and the arguments that name nothing or a folder, each made absolute
// and converted to UTF-8.
struct CommandLineModels {
    std::vector<std::string> files;
    std::vector<std::string> missing;
    std::vector<std::string> folders;
};

// argv as given (the first entry is the program).
CommandLineModels read_command_line_models(const std::vector<std::string>& argv);

// The first of the files: the one model the viewer asks for at start.
std::optional<std::string> choose_startup_file(const std::vector<std::string>& argv);

class StartupFileState {
public:
    explicit StartupFileState(std::optional<std::string> path) : path_(std::move(path)) {}
    // The path on the first call, nothing afterwards.
    std::optional<std::string> take();

private:
    std::mutex mutex_;
    std::optional<std::string> path_;
};

// What the command line holds besides the startup file: the further files, opened in tabs of
// their own, and the refused arguments the viewer reports. Delivered once, like the startup file.
class StartupExtrasState {
public:
    explicit StartupExtrasState(CommandLineModels models);
    // { "files": [...], "missing": [...], "folders": [...] } on the first call; empty lists later.
    CommandLineModels take();

private:
    std::mutex mutex_;
    CommandLineModels extras_;
};

}  // namespace kestrune
