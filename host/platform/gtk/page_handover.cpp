#include "page_handover.hpp"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "page_handover_names.hpp"
#include "src/shell_menu.hpp"

namespace kestrune {

namespace {

// The page holds a file in one ArrayBuffer, which it caps at this length.
constexpr std::uint64_t kLargestFile = (std::uint64_t{1} << 31) - 1;

}  // namespace

void use_page_extension(WebKitWebContext* context) {
    const auto exe = own_executable_path();
    if (!exe) return;
    const auto folder = std::filesystem::path(*exe).parent_path() / page_handover::kExtensionFolder;
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

bool is_page_extension_ready(WebKitUserMessage* message) {
    return g_strcmp0(webkit_user_message_get_name(message), page_handover::kReadyMessage) == 0;
}

std::optional<std::string> send_file_to_page(WebKitWebView* view, const std::string& id, const std::string& path) {
    // Not blocking on open, so a named pipe in place of the file cannot hold the window.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::string("Open error: ") + std::strerror(errno);
    struct stat status {};
    // Checked on the opened file, so a path swapped after a lookup cannot hand over a device.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return std::string("Not a regular file: ") + path;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > kLargestFile) {
        close(fd);
        return std::string("File too large to hand over: ") + path;
    }
    GUnixFDList* descriptors = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
        page_handover::kFileMessage, g_variant_new("(st)", id.c_str(), static_cast<guint64>(size)), descriptors);
    g_object_unref(descriptors);
    webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
    return std::nullopt;
}

}  // namespace kestrune
