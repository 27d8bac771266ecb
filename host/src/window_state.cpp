/*
 * Loads a saved window record from JSON, applies it to the window and keeps it current from window
 * events. ManagedWindowState owns the record: its constructor reads the file, restore() applies a
 * copy and then sets restored_, and handle_event() refreshes the record through
 * capture_window_state() and writes it with save_window_state(). Moves and resizes are ignored
 * until restore() has finished, so events it causes do not overwrite the saved geometry. One mutex
 * guards the record and the flag.
 */
#include "window_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "app_identity.hpp"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMaxSide = 16384;
constexpr double kMinLogicalWidth = 960;
constexpr double kMinLogicalHeight = 620;
// Both minimums must be met on one and the same monitor; overlaps with several monitors are not
// added up.
constexpr std::int64_t kMinOverlapWidth = 120;
constexpr std::int64_t kMinOverlapHeight = 80;
constexpr std::uint32_t kMinRecordedWidth = 640;
constexpr std::uint32_t kMinRecordedHeight = 480;
// Inclusive: -15999 is still recorded, -16000 is not.
constexpr std::int32_t kMinRecordedCoordinate = -15999;

// The parser stores non-negative integers as unsigned and negative ones as signed, and
// is_number_integer() is true for both, so the unsigned case comes first. Fractions such as 100.0,
// and values T cannot hold, give nothing.
template <class T>
std::optional<T> integer_in_range(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (std::in_range<T>(v)) return static_cast<T>(v);
    } else if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (std::in_range<T>(v)) return static_cast<T>(v);
    }
    return std::nullopt;
}

// Coordinate sums clamp at the 32-bit limits instead of wrapping.
std::int64_t saturating_end(std::int32_t start, std::uint32_t length) {
    // Summed in 64 bits: 2147483000 + 1440 is 2147484440, which comes back as 2147483647.
    const std::int64_t end = std::int64_t{start} + std::int64_t{length};
    return std::min<std::int64_t>(end, std::numeric_limits<std::int32_t>::max());
}

// Intersects the two rectangles; disjoint ones give a negative extent and fail. On a monitor
// spanning 0 to 1920, a 1440 wide window at x = 1800 shows exactly 120 pixels and passes, at 1801
// it fails.
bool overlaps_enough(PhysicalPosition origin, PhysicalSize size, const MonitorInfo& monitor) {
    const std::int64_t left = std::max<std::int64_t>(origin.x, monitor.position.x);
    const std::int64_t top = std::max<std::int64_t>(origin.y, monitor.position.y);
    const std::int64_t right = std::min(saturating_end(origin.x, size.width),
                                        saturating_end(monitor.position.x, monitor.size.width));
    const std::int64_t bottom = std::min(saturating_end(origin.y, size.height),
                                         saturating_end(monitor.position.y, monitor.size.height));
    return right - left >= kMinOverlapWidth && bottom - top >= kMinOverlapHeight;
}

double clamped_scale(std::optional<double> scale) {
    const double s = scale.value_or(1.0);
    // std::clamp would hand a NaN straight through to the rounding in restore().
    if (!std::isfinite(s)) return 1.0;
    return std::clamp(s, 1.0, 4.0);
}

// Whether a normal-state geometry is worth remembering. A window whose corner lies above
// and to the left of its monitor is only kept when it is also narrower than that monitor,
// which leaves out the off-screen placement some systems give maximized windows.
bool geometry_is_recordable(PhysicalPosition pos, PhysicalSize size,
                            const std::optional<MonitorInfo>& monitor) {
    const bool plausible = size.width >= kMinRecordedWidth && size.height >= kMinRecordedHeight &&
                           pos.x >= kMinRecordedCoordinate && pos.y >= kMinRecordedCoordinate;
    if (monitor && pos.x < monitor->position.x && pos.y < monitor->position.y) {
        // Guards the unsigned subtraction against wrapping; with a limit of 0 no width passes. On
        // a 1920 wide monitor at 0,0 a window at -8,-8 must be narrower than 1904, while one at
        // -8,0 skips this test.
        const std::uint32_t limit = monitor->size.width < 16 ? 0 : monitor->size.width - 16;
        return plausible && size.width < limit;
    }
    return plausible;
}

bool write_whole_file(const fs::path& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The calls stand left of && so that flushing and closing happen even after a short write; any
    // failed step makes the result false.
    ok = std::fflush(file) == 0 && ok;
    return std::fclose(file) == 0 && ok;
}

// A missing file and rejected text both end as the defaults; a single bad value discards the whole
// record.
SavedWindowState load_window_state(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parse_window_state(text).value_or(SavedWindowState{});
}

}  // namespace

std::string serialize_window_state(const SavedWindowState& state) {
    // The ordered variant keeps insertion order; plain nlohmann::json would sort the keys.
    nlohmann::ordered_json json;
    json["x"] = state.x ? nlohmann::ordered_json(*state.x) : nlohmann::ordered_json(nullptr);
    json["y"] = state.y ? nlohmann::ordered_json(*state.y) : nlohmann::ordered_json(nullptr);
    json["width"] = state.width;
    json["height"] = state.height;
    json["maximized"] = state.maximized;
    json["fullscreen"] = state.fullscreen;
    return json.dump(2);
}

std::optional<SavedWindowState> parse_window_state(std::string_view text) {
    // The last argument turns exceptions off, so malformed text yields a discarded value instead.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    SavedWindowState state;
    // Each coordinate may be absent or null and then stays unset, but one present with a wrong
    // type or range rejects the whole text.
    for (const auto& [key, field] : {std::pair{"x", &state.x}, std::pair{"y", &state.y}}) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null()) continue;
        *field = integer_in_range<std::int32_t>(*it);
        if (!*field) return std::nullopt;
    }
    const auto width = json.find("width");
    const auto height = json.find("height");
    const auto maximized = json.find("maximized");
    const auto fullscreen = json.find("fullscreen");
    if (width == json.end() || height == json.end() || maximized == json.end() ||
        fullscreen == json.end() || !maximized->is_boolean() || !fullscreen->is_boolean()) {
        return std::nullopt;
    }
    // Negative sizes are refused here; zero passes and is raised to the minimum in restore().
    const auto w = integer_in_range<std::uint32_t>(*width);
    const auto h = integer_in_range<std::uint32_t>(*height);
    if (!w || !h) return std::nullopt;
    state.width = *w;
    state.height = *h;
    state.maximized = maximized->get<bool>();
    state.fullscreen = fullscreen->get<bool>();
    return state;
}

fs::path window_state_file(const fs::path& config_dir) {
    if (!config_dir.empty()) return config_dir / "window-state.json";
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty()) temp = "/tmp";
    return temp / identity::kAppIdentifier / "window-state.json";
}

void save_window_state(const fs::path& file, const SavedWindowState& state) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const std::string text = serialize_window_state(state);
    fs::path temp = file;
    // Gives window-state.json.tmp beside the target, so the rename stays within one folder.
    temp.replace_extension("json.tmp");
    if (write_whole_file(temp, text)) {
        fs::rename(temp, file, ec);
        if (!ec) return;
    }
    // Reached when the temporary file could not be written or renamed.
    fs::remove(temp, ec);
    write_whole_file(file, text);
}

bool capture_window_state(WindowControl& window, SavedWindowState& record) {
    if (window.is_minimized().value_or(false)) return false;

    // A failed read keeps the recorded value, so it never counts as a change.
    const bool maximized = window.is_maximized().value_or(record.maximized);
    const bool fullscreen = window.is_fullscreen().value_or(record.fullscreen);
    const bool changed = maximized != record.maximized || fullscreen != record.fullscreen;
    record.maximized = maximized;
    record.fullscreen = fullscreen;
    // The normal-state geometry stays for the return from maximized or full screen.
    if (maximized || fullscreen) return changed;

    const auto position = window.outer_position();
    const auto size = window.inner_size();
    if (!position || !size) return changed;
    // New geometry does not affect the result: a plain move updates the record in memory and
    // reaches the disk with the next mode change or close request.
    if (geometry_is_recordable(*position, *size, window.current_monitor())) {
        record.x = position->x;
        record.y = position->y;
        record.width = size->width;
        record.height = size->height;
    }
    return changed;
}

// file_ is declared before record_ and so initialized first, which the load relies on.
ManagedWindowState::ManagedWindowState(fs::path file)
    : file_(std::move(file)), record_(load_window_state(file_)) {}

SavedWindowState ManagedWindowState::record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

bool ManagedWindowState::restored() const {
    std::lock_guard lock(mutex_);
    return restored_;
}

// Works on a copy and takes the lock again only to set the flag, so the window calls run unlocked
// and an event handled during them can take the non-recursive mutex.
void ManagedWindowState::restore(WindowControl& window) {
    const SavedWindowState saved = record();
    const double scale = clamped_scale(window.scale_factor());
    // At scale 1.25 the minimum is 1200 by 775. The scale is at most 4, giving 3840 by 2480, so
    // the lower bound stays below kMaxSide as std::clamp requires.
    const auto min_width = static_cast<std::uint32_t>(std::lround(kMinLogicalWidth * scale));
    const auto min_height = static_cast<std::uint32_t>(std::lround(kMinLogicalHeight * scale));
    const PhysicalSize size{std::clamp(saved.width, min_width, kMaxSide),
                            std::clamp(saved.height, min_height, kMaxSide)};

    const SavedWindowState defaults;
    // A record equal to the defaults leaves the window at the size it already has.
    if (saved.x || saved.width != defaults.width || saved.height != defaults.height) {
        window.set_inner_size(size);
    }
    if (saved.x && saved.y) {
        const PhysicalPosition position{*saved.x, *saved.y};
        const auto monitors = window.monitors();
        // Without a monitor list the position cannot be checked and is used as saved. An empty
        // list matches nothing and centers the window.
        if (!monitors) {
            window.set_outer_position(position);
        } else if (std::any_of(monitors->begin(), monitors->end(), [&](const MonitorInfo& m) {
                       return overlaps_enough(position, size, m);
                   })) {
            window.set_outer_position(position);
        } else {
            window.center();
        }
    }
    // Full screen wins when both flags are set. It follows the sizing so that the normal geometry
    // is in place first.
    if (saved.fullscreen) {
        window.set_fullscreen(true);
    } else if (saved.maximized) {
        window.maximize();
    }
    window.show_and_focus();
    std::lock_guard lock(mutex_);
    restored_ = true;
}

void ManagedWindowState::handle_event(WindowControl& window, std::string_view label,
                                      WindowEvent event) {
    if (label != identity::kWindowLabel) return;
    std::lock_guard lock(mutex_);
    // Saved even before restore() has run and whether or not anything changed.
    if (event == WindowEvent::close_requested) {
        capture_window_state(window, record_);
        save_window_state(file_, record_);
    } else if (restored_ && capture_window_state(window, record_)) {
        save_window_state(file_, record_);
    }
}

}  // namespace kestrune
