// The web-view shell as the portable core sees it: one window, custom URL schemes,
// events to the page, window control, the main loop and the per-user folders.
// host/platform/gtk implements it; tests use a small fake.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrune {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct SchemeRequest {
    std::string method;    // "GET", "POST", …
    std::string uri;       // the full request URI
    std::string page_uri;  // URI of the page that made the request (empty when unknown)
    Headers headers;
    std::string body;
};

// A response body that is read piece by piece while the web view consumes it, so a large file
// is never held in memory whole. Reads come one at a time, from any thread.
class BodyReader {
public:
    virtual ~BodyReader() = default;
    // Up to count bytes into out; 0 once the body is complete; nothing on a failure, with
    // the reason in error.
    virtual std::optional<std::size_t> read(char* out, std::size_t count, std::string& error) = 0;
};

struct SchemeResponse {
    int status = 200;
    Headers headers;
    std::string body;                    // the body, unless a reader gives it
    std::shared_ptr<BodyReader> reader = nullptr;  // when set, the body is reader_length bytes from it
    std::uint64_t reader_length = 0;
};

using SchemeResponder = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(const SchemeRequest&, SchemeResponder)>;

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" matches every file
};

struct FileDialogSpec {
    enum class Kind { open, folder, save };
    Kind kind = Kind::open;
    std::string title;
    std::vector<FileFilter> filters;
    std::string default_path;  // save: suggested name or full path
};

struct MessageSpec {
    std::string title;
    std::string message;
    std::string kind;      // "info", "warning" or "error"
    bool confirm = false;  // OK and Cancel instead of OK alone
};

class Shell {
public:
    virtual ~Shell() = default;

    // Scheme handlers are called on the main thread; the responder may be called later,
    // but only on the main thread.
    virtual void register_scheme(const std::string& scheme, SchemeHandler handler) = 0;

    // Window control of the `main` window. A returned text is the shell's error.
    virtual std::optional<std::string> set_title(const std::string& title) = 0;
    virtual std::optional<bool> is_fullscreen() = 0;
    virtual std::optional<std::string> set_fullscreen(bool on) = 0;

    // Native dialogs, modal to the window. The callback gets the chosen path (empty when
    // cancelled) or, for messages, whether OK was pressed.
    virtual void show_file_dialog(const FileDialogSpec& spec,
                                  std::function<void(std::string)> done) = 0;
    virtual void show_message(const MessageSpec& spec, std::function<void(bool)> done) = 0;

    // Sends an event with a JSON payload to every page.
    virtual void emit(const std::string& event, const std::string& payload_json) = 0;

    // Queues a function to run on the main thread; callable from any thread.
    virtual void post_to_main(std::function<void()> fn) = 0;

    // Per-user configuration folder of the application (not created here); empty when it
    // cannot be determined.
    virtual std::filesystem::path config_dir() = 0;

    // Opens the regular file at `path` and hands it to the page, which receives its bytes under
    // `id`; the text is why it could not (shells without such a way say so, and the page reads
    // through the local-file scheme instead).
    virtual std::optional<std::string> hand_file_to_page(const std::string& id, const std::string& path) {
        (void)id;
        (void)path;
        return std::string("Handing files to the page is not available");
    }
};

}  // namespace kestrune
