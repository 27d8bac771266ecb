// Control of the `main` window as the window-state logic needs it: geometry in physical
// pixels, window states, monitors and the window events. Kept apart from Shell so that a
// fake of either one stays small.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct MonitorInfo {
    PhysicalPosition position;
    PhysicalSize size;
};

enum class WindowEvent { resized, moved, close_requested };

// Gets the label of the window and the event. A close request is delivered before the
// window goes away.
using WindowEventHandler = std::function<void(const std::string& label, WindowEvent event)>;

class WindowControl {
public:
    virtual ~WindowControl() = default;

    // Reads that can fail give nothing.
    virtual std::optional<double> scale_factor() = 0;
    virtual std::optional<bool> is_maximized() = 0;
    virtual std::optional<bool> is_minimized() = 0;
    // Same signature as Shell's, so one implementation serves both interfaces.
    virtual std::optional<bool> is_fullscreen() = 0;
    // Top-left corner of the window including its frame.
    virtual std::optional<PhysicalPosition> outer_position() = 0;
    // Client area without the frame.
    virtual std::optional<PhysicalSize> inner_size() = 0;
    // Every monitor, or nothing when the list cannot be obtained.
    virtual std::optional<std::vector<MonitorInfo>> monitors() = 0;
    // The monitor the window is on, when known.
    virtual std::optional<MonitorInfo> current_monitor() = 0;

    virtual void set_inner_size(PhysicalSize size) = 0;
    virtual void set_outer_position(PhysicalPosition position) = 0;
    virtual void center() = 0;
    virtual void maximize() = 0;
    // A returned text is the shell's error.
    virtual std::optional<std::string> set_fullscreen(bool on) = 0;
    virtual void show_and_focus() = 0;

    // Replaces the handler of the window events (resized, moved, close requested).
    virtual void set_window_event_handler(WindowEventHandler handler) = 0;
};

}  // namespace kestrune
