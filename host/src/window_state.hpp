// Window-state persistence: where the main window was, how large, and whether it was
// maximized or full screen, kept in window-state.json and restored at the next start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "window.hpp"

namespace kestrune {

// All geometry in physical pixels.
struct SavedWindowState {
    std::optional<std::int32_t> x;       // outer left edge
    std::optional<std::int32_t> y;       // outer top edge
    std::uint32_t width = 1440;          // client width
    std::uint32_t height = 900;          // client height
    bool maximized = false;
    bool fullscreen = false;

    bool operator==(const SavedWindowState&) const = default;
};

// The six keys in order, two-space indentation; x and y are null when unknown.
std::string serialize_window_state(const SavedWindowState& state);
// Nothing for text that does not parse, is not an object, lacks width, height, maximized
// or fullscreen, or holds a value of the wrong type or range.
std::optional<SavedWindowState> parse_window_state(std::string_view text);

// window-state.json in config_dir, or in the temporary folder's identifier folder when
// config_dir is empty (the per-user folder could not be determined).
std::filesystem::path window_state_file(const std::filesystem::path& config_dir);

// Writes through window-state.json.tmp renamed over the file, falling back to a direct
// write; every error is ignored.
void save_window_state(const std::filesystem::path& file, const SavedWindowState& state);

// Copies the window's current state into the record. A minimized window changes nothing;
// geometry is recorded only in the normal state and only when plausible. Returns whether
// the maximized or full-screen state changed.
bool capture_window_state(WindowControl& window, SavedWindowState& record);

// The record under management for the life of the process.
class ManagedWindowState {
public:
    // Reads the file; any failure leaves the defaults.
    explicit ManagedWindowState(std::filesystem::path file);

    // Applies the record to the window, shows and focuses it, then marks it restored.
    void restore(WindowControl& window);
    // Only Resized, Moved and CloseRequested of the `main` window matter: moves and
    // resizes save when the maximized or full-screen state changed (once restored), a
    // close request always saves.
    void handle_event(WindowControl& window, std::string_view label, WindowEvent event);

    const std::filesystem::path& file() const { return file_; }
    SavedWindowState record() const;
    bool restored() const;

private:
    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    SavedWindowState record_;
    bool restored_ = false;
};

}  // namespace kestrune
