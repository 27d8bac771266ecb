// Creation and checking of the private cache folder with POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "src/private_folder.hpp"

namespace kestrune {

std::optional<std::string> ensure_private_folder(const std::filesystem::path& dir) {
    // Parents first, each created private when missing (an existing parent is left as it is).
    std::filesystem::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
    }
    // The folder itself is checked through a descriptor opened without following a link.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::string(dir.string()) + ": " + std::strerror(errno);
    struct stat st {};
    std::optional<std::string> error;
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
    } else if (st.st_uid != ::geteuid()) {
        error = dir.string() + ": папка принадлежит другому пользователю";
    } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        error = std::strerror(errno);
    }
    ::close(fd);
    return error;
}

}  // namespace kestrune
