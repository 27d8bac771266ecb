// Shared helpers of the host tests.

// A shell without a window, for tests: records what the core asks of it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "src/shell.hpp"

namespace kestrune::testing {

class FakeShell final : public Shell {
public:
    std::map<std::string, SchemeHandler> schemes;
    std::string title;
    bool fullscreen = false;
    std::optional<std::string> title_error;
    std::vector<FileDialogSpec> file_dialogs;
    std::string next_dialog_path;  // what the next file dialog answers
    bool next_message_ok = true;
    std::vector<MessageSpec> messages;
    std::vector<std::pair<std::string, std::string>> events;

    void register_scheme(const std::string& scheme, SchemeHandler handler) override {
        schemes[scheme] = std::move(handler);
    }
    std::optional<std::string> set_title(const std::string& t) override {
        if (title_error) return title_error;
        title = t;
        return std::nullopt;
    }
    std::optional<bool> is_fullscreen() override { return fullscreen; }
    std::optional<std::string> set_fullscreen(bool on) override {
        fullscreen = on;
        return std::nullopt;
    }
    void show_file_dialog(const FileDialogSpec& spec, std::function<void(std::string)> done) override {
        file_dialogs.push_back(spec);
        done(next_dialog_path);
    }
    void show_message(const MessageSpec& spec, std::function<void(bool)> done) override {
        messages.push_back(spec);
        done(next_message_ok);
    }
    void emit(const std::string& event, const std::string& payload) override {
        events.emplace_back(event, payload);
    }
    // Callable from worker threads, like the real shell's queue.
    void post_to_main(std::function<void()> fn) override {
        std::lock_guard lock(queue_mutex_);
        main_queue_.push_back(std::move(fn));
        queue_ready_.notify_all();
    }
    std::filesystem::path config_dir() override { return "/nonexistent/kestrune-test-config"; }

    // Runs what was posted so far, then keeps running posted work until done() holds
    // (waiting up to ten seconds for worker threads to post).
    bool run_main_queue_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            std::deque<std::function<void()>> ready;
            {
                std::unique_lock lock(queue_mutex_);
                queue_ready_.wait_until(lock, deadline, [&] { return !main_queue_.empty() || done(); });
                ready.swap(main_queue_);
            }
            for (auto& fn : ready) fn();
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
        }
    }

private:
    std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    std::deque<std::function<void()>> main_queue_;
};

// A temporary folder removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        auto base = std::filesystem::temp_directory_path() / "kestrune-test-XXXXXX";
        std::string pattern = base.string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace kestrune::testing
