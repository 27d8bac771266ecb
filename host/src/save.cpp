/*
 * Writes a request's bytes to a path confirmed beforehand. SaveTargets holds the confirmations
 * under a mutex; save_binary_file uses one up and passes the body to write_file_replacing, which
 * fills a temporary sibling, flushes it and renames it over the target. Low-level failures travel
 * as errno values and become text only on return.
 */
#include "save.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#if defined(__unix__)
#include <unistd.h>
#endif

#include "text.hpp"

namespace kestrune {

namespace fs = std::filesystem;

// Makes spellings of one path compare equal without touching the disk: "/a/./b/../c.stl" becomes
// "/a/c.stl". Links are not resolved.
std::string SaveTargets::key(const std::string& path) {
    return fs::path(path).lexically_normal().string();
}

void SaveTargets::confirm(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.insert(key(path));
}

bool SaveTargets::is_confirmed(const std::string& path) const {
    const std::string k = key(path);
    std::lock_guard lock(mutex_);
    return paths_.count(k) != 0;
}

bool SaveTargets::take(const std::string& path) {
    const std::string k = key(path);
    std::lock_guard lock(mutex_);
    const auto found = paths_.find(k);
    if (found == paths_.end()) return false;
    // Erasing by iterator drops a single confirmation; erasing by key would drop every equal entry
    // of the multiset.
    paths_.erase(found);
    return true;
}

void ignore_file_size_signal() {
#if defined(SIGXFSZ)
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

namespace {

std::string errno_text(int code) { return std::system_category().message(code); }

// The name stays in the target's folder so that the rename does not cross file systems:
// "/d/part.stl" gives "/d/.part.stl.", 16 hex digits and ".part". The generator is per thread and
// so needs no lock.
fs::path temporary_sibling(const fs::path& target) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
    return target.parent_path() / ("." + target.filename().string() + "." + suffix + ".part");
}

// Writes all bytes and flushes them to the disk; returns an errno value or 0.
int write_all(std::FILE* file, std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        return errno ? errno : EIO;
    }
    if (std::fflush(file) != 0) return errno ? errno : EIO;
#if defined(__unix__)
    if (::fsync(::fileno(file)) != 0) return errno;
#endif
    return 0;
}

}  // namespace

std::optional<std::string> write_file_replacing(const std::string& path, std::string_view bytes) {
    fs::path target(path);
    std::error_code ec;
    if (fs::is_directory(target, ec)) return errno_text(EISDIR);
    // Saving over a link replaces the file it points at, not the link.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }

    const fs::path temp = temporary_sibling(target);
    errno = 0;
    // The "x" makes fopen fail if the name already exists, so another file is never overwritten.
    std::FILE* file = std::fopen(temp.c_str(), "wbx");
    if (!file) return errno_text(errno ? errno : EIO);

    int error = write_all(file, bytes);
    // The file is closed even after a failed write, but an earlier error is kept because it is the
    // cause.
    if (std::fclose(file) != 0 && error == 0) error = errno ? errno : EIO;
    if (error == 0) {
        // Keep the permissions of a file being replaced.
        const auto status = fs::status(target, ec);
        // A failure to set permissions does not stop the save: the rename overwrites ec with its
        // own result.
        if (!ec && fs::is_regular_file(status)) fs::permissions(temp, status.permissions(), ec);
        fs::rename(temp, target, ec);
        if (ec) error = ec.value();
    }
    if (error != 0) {
        fs::remove(temp, ec);
        return errno_text(error);
    }
    return std::nullopt;
}

CommandOutcome save_binary_file(const CommandCall& call, SaveTargets& targets) {
    const auto header = header_value(call.headers, "x-file-path");
    if (!header) return CommandOutcome::error("Не указан путь сохранения (x-file-path)");
    const DecodedText decoded = percent_decode_utf8(*header);
    if (!decoded.text) return CommandOutcome::error("Некорректный путь: " + decoded.error);
    if (!call.has_raw_body()) return CommandOutcome::error("Ожидались бинарные данные");
    // Taken after the header and body checks, so a malformed request leaves the confirmation in
    // place, but before the write, so a failed write has used it up.
    if (!targets.take(*decoded.text)) {
        return CommandOutcome::error("Некорректный путь: путь не выбран в диалоге сохранения");
    }
    if (auto error = write_file_replacing(*decoded.text, call.body)) {
        return CommandOutcome::error("Ошибка записи файла: " + *error);
    }
    return CommandOutcome::null();
}

}  // namespace kestrune
