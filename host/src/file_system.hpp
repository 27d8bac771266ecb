// The view of the file system that the resolver, the file queries and the localfile scheme
// work through: the disk of this machine, or an in-memory tree in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {

enum class FileKind { missing, regular, directory, other };

// A file opened for reading. Reads take an offset, so no call depends on an earlier one.
class OpenedFile {
public:
    virtual ~OpenedFile() = default;

    struct Status {
        FileKind kind = FileKind::missing;
        std::uint64_t size = 0;
    };
    // Metadata of the opened file itself; the error is the system's text.
    virtual std::optional<Status> status(std::string& error) const = 0;
    // Reads up to count bytes at offset; 0 at the end of the file.
    virtual std::optional<std::size_t> read_at(std::uint64_t offset, char* out, std::size_t count,
                                               std::string& error) const = 0;
};

struct OpenResult {
    std::unique_ptr<OpenedFile> file;
    std::string error;  // the system's text when file is null
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // What a path names, following links; missing when its metadata cannot be read.
    virtual FileKind kind(const std::string& path) const = 0;
    // Entry names of a folder in listing order; nothing when it cannot be listed.
    virtual std::optional<std::vector<std::string>> list(const std::string& dir) const = 0;
    // Opens for reading without blocking on special files (a FIFO opens at once).
    virtual OpenResult open(const std::string& path) const = 0;
};

// The disk of this machine. Only absolute paths of this platform name anything: a relative
// path would depend on the host's working folder, and a Windows path means nothing here.
const FileSystem& disk_file_system();

// Reads from offset until count bytes or the end of the file; nothing on a read error.
std::optional<std::size_t> read_fully_at(const OpenedFile& file, std::uint64_t offset, char* out,
                                         std::size_t count, std::string& error);

}  // namespace kestrune
