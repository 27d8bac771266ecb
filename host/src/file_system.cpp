/*
 * Implements the file interfaces on POSIX calls. The disk object checks each path before it
 * reaches the system, then answers with a kind, a list of names or an opened file that owns its
 * descriptor. Such a file reports its own status and serves reads by offset, and read_fully_at
 * builds on those reads to fill a buffer. Failures come back as empty results, with the system's
 * text where the interface has an error string.
 */
#include "file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kestrune {
namespace {

std::string errno_text(int code) { return std::system_category().message(code); }

FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::directory;
    return FileKind::other;
}

// An absolute POSIX path without an embedded NUL (which would cut the C string short).
bool usable(const std::string& path) {
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos;
}

class DiskFile final : public OpenedFile {
public:
    explicit DiskFile(int fd) : fd_(fd) {}
    // The object owns the descriptor, and copying is deleted because a second owner would close
    // the same number twice.
    ~DiskFile() override { ::close(fd_); }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    std::optional<Status> status(std::string& error) const override {
        struct stat st {};
        // Asking the descriptor rather than the path keeps the answer about the opened file even
        // if the path has since been renamed or replaced.
        if (::fstat(fd_, &st) != 0) {
            error = errno_text(errno);
            return std::nullopt;
        }
        return Status{kind_of(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
    }

    std::optional<std::size_t> read_at(std::uint64_t offset, char* out, std::size_t count,
                                       std::string& error) const override {
        for (;;) {
            // pread leaves the descriptor's own position alone, which is what keeps reads
            // independent of each other. A call interrupted by a signal is repeated instead of
            // being reported as an error.
            const ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(offset));
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno == EINTR) continue;
            error = errno_text(errno);
            return std::nullopt;
        }
    }

private:
    int fd_;
};

class Disk final : public FileSystem {
public:
    FileKind kind(const std::string& path) const override {
        struct stat st {};
        if (!usable(path) || ::stat(path.c_str(), &st) != 0) return FileKind::missing;
        return kind_of(st.st_mode);
    }

    std::optional<std::vector<std::string>> list(const std::string& dir) const override {
        if (!usable(dir)) return std::nullopt;
        // The unique_ptr closes the directory on every way out, including an exception while names
        // are added.
        const std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), ::closedir);
        if (!handle) return std::nullopt;
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(handle.get())) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            names.emplace_back(entry->d_name);
        }
        return names;
    }

    OpenResult open(const std::string& path) const override {
        // An unusable path gets the same text as a file that does not exist, without a system
        // call.
        if (!usable(path)) return {nullptr, errno_text(ENOENT)};
        // O_NONBLOCK lets a FIFO with no writer open at once, O_NOCTTY keeps a terminal from
        // becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started
        // later.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return {nullptr, errno_text(errno)};
        return {std::make_unique<DiskFile>(fd), {}};
    }
};

}  // namespace

const FileSystem& disk_file_system() {
    static const Disk disk;
    return disk;
}

std::optional<std::size_t> read_fully_at(const OpenedFile& file, std::uint64_t offset, char* out,
                                         std::size_t count, std::string& error) {
    std::size_t filled = 0;
    while (filled < count) {
        // One read may return less than asked. For count 10 and a first read of 6, the next asks
        // for 4 bytes at offset + 6.
        const auto got = file.read_at(offset + filled, out + filled, count - filled, error);
        if (!got) return std::nullopt;
        // Zero bytes means the end of the file, so the result may be smaller than count and
        // callers have to compare the two.
        if (*got == 0) break;
        filled += *got;
    }
    return filled;
}

}  // namespace kestrune
