/*
 * Decides between software and hardware drawing from two signals: the environment value, and the
 * GPU nodes in the device folder. The value is tested first, so a true one skips the disk.
 */
#include "software_rendering.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace kestrune {
namespace {

// Mesa's reading of a boolean environment variable.
bool is_true(const char* value) {
    // getenv gives null for an unset variable, and a std::string can't be built from null.
    if (!value) return false;
    const std::string text = value;
    return text == "1" || text == "true" || text == "y" || text == "yes";
}

bool has_gpu_node(const std::filesystem::path& devices) {
    std::error_code error;
    if (std::filesystem::exists(devices / "nvidia0", error)) return true;
    // A missing or unreadable dri folder ends the loop at once and counts as no GPU.
    for (std::filesystem::directory_iterator it(devices / "dri", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("renderD") || name.starts_with("card")) return true;
    }
    return false;
}

}  // namespace

bool renders_in_software(const char* always_software, const std::filesystem::path& devices) {
    return is_true(always_software) || !has_gpu_node(devices);
}

bool renders_in_software() { return renders_in_software(std::getenv("LIBGL_ALWAYS_SOFTWARE"), "/dev"); }

}  // namespace kestrune
