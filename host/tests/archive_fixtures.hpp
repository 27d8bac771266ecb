// Archives made by the tests: ZIP or gzip-compressed tar files with the entries given,
// hostile ones included (names leading out, links, devices).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrune::testing {

// An aggregate, so a test can write just {name, data} and add the kind for anything but a regular
// file. Folders and devices ignore data.
struct FixtureEntry {
    enum class Kind { file, folder, symlink, hardlink, char_device };
    std::string name;
    std::string data;  // file content, or the target of a link
    Kind kind = Kind::file;
};

enum class ArchiveFormat { zip, tar_gz };

// Stores the entries in the given order with their names unaltered, and throws when the file
// cannot be opened or a header is not accepted.
inline void write_archive(const std::filesystem::path& out, const std::vector<FixtureEntry>& entries,
                          ArchiveFormat format = ArchiveFormat::zip) {
    archive* a = archive_write_new();
    if (format == ArchiveFormat::zip) {
        archive_write_set_format_zip(a);
    } else {
        // Tar has no compression of its own, so gzip is added as a filter around it. Format and
        // filter must be set before the archive is opened.
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    if (archive_write_open_filename(a, out.c_str()) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, 0644);
        switch (e.kind) {
            case FixtureEntry::Kind::file:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The size belongs to the header, which is written ahead of the content.
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
                break;
            case FixtureEntry::Kind::folder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case FixtureEntry::Kind::symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.data.c_str());
                break;
            case FixtureEntry::Kind::hardlink:
                // A hard link is a regular entry that names its target and carries no content.
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.data.c_str());
                break;
            case FixtureEntry::Kind::char_device:
                archive_entry_set_filetype(entry, AE_IFCHR);
                archive_entry_set_rdevmajor(entry, 1);
                archive_entry_set_rdevminor(entry, 3);
                break;
        }
        if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
        // For links data is the target, which has already gone out with the header.
        if (e.kind == FixtureEntry::Kind::file && !e.data.empty()) {
            archive_write_data(a, e.data.data(), e.data.size());
        }
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive, such as the ZIP directory, without which readers
    // could not open it properly.
    archive_write_close(a);
    archive_write_free(a);
}

}  // namespace kestrune::testing
