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
    return absolute.lexically_normal().string();
}

std::optional<std::string> choose_startup_file(const std::vector<std::string>& argv) {
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (!arg.empty() && arg.front() == '-') continue;
        std::error_code ec;
        if (arg.empty() || !std::filesystem::is_regular_file(std::filesystem::path(arg), ec)) {
            continue;
        }
        return to_utf8_lossy(make_absolute_path(arg));
    }
    return std::nullopt;
}

std::optional<std::string> StartupFileState::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(path_, std::nullopt);
}

}  // namespace kestrune
