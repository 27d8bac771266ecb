/*
 * Sorts command-line arguments into files, folders and missing names, then splits the result
 * between two holders that each give up their content once. The first file goes to the startup
 * holder and the rest to the extras holder, so both must be built from the same argv. Each holder
 * has its own mutex.
 */
#include "startup.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "text.hpp"

namespace kestrune {

std::string make_absolute_path(const std::string& path) {
    if (path.rfind("\\\\?\\", 0) == 0) return path;
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) return path;
    // Normalizing works on the text alone, so it also serves paths that don't exist:
    // "models/../a.stl" in /work becomes "/work/a.stl".
    return absolute.lexically_normal().string();
}

CommandLineModels read_command_line_models(const std::vector<std::string>& argv) {
    CommandLineModels models;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg.empty() || arg.front() == '-') continue;
        const std::filesystem::path path(arg);
        std::error_code ec;
        const auto shown = to_utf8_lossy(make_absolute_path(arg));
        // The disk is asked with the raw argument, since the lossy text may no longer name the
        // same file.
        if (std::filesystem::is_regular_file(path, ec)) {
            models.files.push_back(shown);
        } else if (std::filesystem::is_directory(path, ec)) {
            models.folders.push_back(shown);
        } else {
            models.missing.push_back(shown);
        }
    }
    return models;
}

std::optional<std::string> choose_startup_file(const std::vector<std::string>& argv) {
    auto models = read_command_line_models(argv);
    if (models.files.empty()) return std::nullopt;
    return std::move(models.files.front());
}

std::optional<std::string> StartupFileState::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(path_, std::nullopt);
}

StartupExtrasState::StartupExtrasState(CommandLineModels models) : extras_(std::move(models)) {
    // Drops the file that choose_startup_file returns, so it isn't opened twice.
    if (!extras_.files.empty()) extras_.files.erase(extras_.files.begin());
}

CommandLineModels StartupExtrasState::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(extras_, CommandLineModels{});
}

}  // namespace kestrune
