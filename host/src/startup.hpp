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

// argv as given (the first entry is the program): the first argument that is not an option
// and names an existing regular file, made absolute and converted to UTF-8.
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

}  // namespace kestrune
