// save_binary_file: writes bytes from the viewer to a path the user picked in this
// process's own save dialog, replacing the target only once the new content is complete.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ipc.hpp"

namespace kestrune {

// Paths the user confirmed in the save dialog; the only paths the save command writes to.
// One confirmation allows one save: the save that follows the dialog takes it.
class SaveTargets {
public:
    void confirm(const std::string& path);
    bool is_confirmed(const std::string& path) const;
    // True when the path was confirmed, and uses the confirmation up.
    bool take(const std::string& path);

private:
    static std::string key(const std::string& path);
    mutable std::mutex mutex_;
    std::multiset<std::string> paths_;
};

// A write past the process's file-size limit raises SIGXFSZ, which ends the process; ignored,
// the write fails with EFBIG instead and the save reports it. Called once at start-up.
void ignore_file_size_signal();

// Writes through a temporary file in the target's folder renamed over the target, so a
// failed write leaves an existing file untouched. Returns the system's error text on failure.
std::optional<std::string> write_file_replacing(const std::string& path, std::string_view bytes);

CommandOutcome save_binary_file(const CommandCall& call, SaveTargets& targets);

}  // namespace kestrune
