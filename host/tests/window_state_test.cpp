/*
 * Exercises how window geometry is stored, restored and recorded, with no real window involved.
 * The fake window holds its properties in public fields and passes events to a handler, which the
 * fixture routes to a managed state working on a file in a temporary folder. Restore and event
 * tests follow one order: create the state, usually restore it, change the fake's fields directly,
 * report an event, then compare the file or the in-memory record. The order matters because events
 * that arrive before or during the restore must leave the file alone.
 */
#include "src/window_state.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace kestrune {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A window that records what is asked of it. Like a real one, it reports resizes, moves
// and state changes made through it to the registered handler right away.
class FakeWindow final : public WindowControl {
public:
    // The defaults describe a normal, unscaled 1440 x 900 window on a single 1920 x 1080 monitor.
    // Resetting one of these optionals plays a property that cannot be read.
    std::optional<double> scale = 1.0;
    std::optional<bool> maximized = false;
    std::optional<bool> minimized = false;
    std::optional<bool> fullscreen = false;
    std::optional<PhysicalPosition> position = PhysicalPosition{100, 50};
    std::optional<PhysicalSize> size = PhysicalSize{1440, 900};
    std::optional<std::vector<MonitorInfo>> monitor_list =
        std::vector<MonitorInfo>{{{0, 0}, {1920, 1080}}};
    std::optional<MonitorInfo> monitor = MonitorInfo{{0, 0}, {1920, 1080}};

    // Filled only by the setters below. Tests that assign position or size directly leave these
    // lists alone, so the lists show just what the code under test asked for.
    std::vector<PhysicalSize> resizes;
    std::vector<PhysicalPosition> moves;
    int centered = 0;
    int maximize_calls = 0;
    int fullscreen_calls = 0;
    bool shown = false;
    WindowEventHandler handler;

    std::optional<double> scale_factor() override { return scale; }
    std::optional<bool> is_maximized() override { return maximized; }
    std::optional<bool> is_minimized() override { return minimized; }
    std::optional<bool> is_fullscreen() override { return fullscreen; }
    std::optional<PhysicalPosition> outer_position() override { return position; }
    std::optional<PhysicalSize> inner_size() override { return size; }
    std::optional<std::vector<MonitorInfo>> monitors() override { return monitor_list; }
    std::optional<MonitorInfo> current_monitor() override { return monitor; }

    void set_inner_size(PhysicalSize s) override {
        resizes.push_back(s);
        // Stored before the event goes out, because the handler runs inside report() and reads the
        // window back; the other order would show it the old size.
        size = s;
        report(WindowEvent::resized);
    }
    void set_outer_position(PhysicalPosition p) override {
        moves.push_back(p);
        position = p;
        report(WindowEvent::moved);
    }
    void center() override {
        // Only counts the call and reports a move; position keeps its old value, so tests check
        // the counter and not the coordinates.
        ++centered;
        report(WindowEvent::moved);
    }
    void maximize() override {
        ++maximize_calls;
        // Only the flag changes. Tests that need the larger geometry of a maximized window set
        // size themselves.
        maximized = true;
        report(WindowEvent::resized);
    }
    std::optional<std::string> set_fullscreen(bool on) override {
        ++fullscreen_calls;
        fullscreen = on;
        report(WindowEvent::resized);
        return std::nullopt;
    }
    void show_and_focus() override { shown = true; }
    void set_window_event_handler(WindowEventHandler h) override { handler = std::move(h); }

    void report(WindowEvent event) {
        // Does nothing until a handler is set. The label is fixed to "main", so a test for another
        // window has to call handle_event directly.
        if (handler) handler("main", event);
    }
};

// The state file in a fresh folder, with the fake window's events routed to the state.
struct Fixture {
    // Must stay above file, whose initializer uses it: members are initialized in the order of
    // declaration.
    TempDir dir;
    std::filesystem::path file = dir / "cfg/window-state.json";
    FakeWindow window;

    // Null until manage() runs; the event handler dereferences it without a check.
    std::unique_ptr<ManagedWindowState> state;

    // Puts the file in place before the state object exists, so the content is there whenever the
    // state reads it. With no content neither the cfg folder nor the file is created, which lets
    // tests take the file's existence as proof of a save.
    ManagedWindowState& manage(const std::optional<std::string>& content) {
        if (content) {
            std::filesystem::create_directories(file.parent_path());
            write_text(file, *content);
        }
        state = std::make_unique<ManagedWindowState>(file);
        // The handler captures this fixture's address, so a fixture must not be copied or moved
        // once it is managed.
        window.set_window_event_handler([this](const std::string& label, WindowEvent e) {
            state->handle_event(window, label, e);
        });
        return *state;
    }
    // An unparsable file makes value() throw, which fails the test instead of comparing against a
    // default state.
    SavedWindowState on_disk() const { return parse_window_state(read_text(file)).value(); }
};

// Builds the file text by hand. The coordinates are strings so that a test can leave a key out,
// write null or pass a number; "0" and "" give {"x": 0, "width": ...} without y. The result is a
// single line, unlike the indented output of the serializer, so a text comparison also reveals a
// rewrite with equal values.
std::string state_json(const std::string& x, const std::string& y, int w, int h, bool max = false,
                       bool full = false) {
    std::string text = "{";
    if (!x.empty()) text += "\"x\": " + x + ", ";
    if (!y.empty()) text += "\"y\": " + y + ", ";
    text += "\"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h) +
            ", \"maximized\": " + (max ? "true" : "false") +
            ", \"fullscreen\": " + (full ? "true" : "false") + "}";
    return text;
}

// The text is compared exactly, down to the missing newline at the end. The round trip then covers
// a negative coordinate and both integer limits.
TEST(WindowStateFormat, SixKeysInOrderWithTwoSpaceIndent) {
    SavedWindowState state;
    EXPECT_EQ(serialize_window_state(state),
              "{\n  \"x\": null,\n  \"y\": null,\n  \"width\": 1440,\n  \"height\": 900,\n"
              "  \"maximized\": false,\n  \"fullscreen\": false\n}");
    state.x = -8;
    // The largest signed 32-bit value, followed by the largest unsigned one for the width; passing
    // either through a narrower type, or the width through a signed int, would break the equality
    // below.
    state.y = 2147483647;
    state.width = 4294967295u;
    state.maximized = true;
    EXPECT_EQ(parse_window_state(serialize_window_state(state)), state);
}

// A missing coordinate must come back as unset and not as 0, which would be a real position. The
// last check shows that a null x is accepted as well and does not affect y.
TEST(WindowStateFormat, ReadsOptionalPositionAndIgnoresUnknownKeys) {
    const auto state = parse_window_state(
        R"({"width": 1200, "height": 700, "maximized": true, "fullscreen": false, "note": 1})");
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->x);
    EXPECT_FALSE(state->y);
    EXPECT_EQ(state->width, 1200u);
    EXPECT_TRUE(state->maximized);
    EXPECT_EQ(parse_window_state(state_json("null", "-20", 1000, 700))->y, -20);
}

// One bad field is enough to reject everything, so no half-read state can reach the window. The
// cases include a missing flag, a negative, quoted or fractional size, a number in place of a
// boolean, and an x of 3000000000, which is above the signed 32-bit limit of 2147483647.
TEST(WindowStateFormat, RejectsBrokenFilesAsAWhole) {
    const char* cases[] = {
        "",
        "{\"x\": 10, \"y\": 20, \"width\": 1200, \"hei",  // truncated
        "не json",
        "[1440, 900, false, false]",
        R"({"x": 1, "y": 2, "width": 1200, "height": 700, "maximized": false})",
        R"({"width": -5, "height": 700, "maximized": false, "fullscreen": false})",
        R"({"width": "1200", "height": 700, "maximized": false, "fullscreen": false})",
        R"({"width": 1200.5, "height": 700, "maximized": false, "fullscreen": false})",
        R"({"width": 1200, "height": 700, "maximized": 1, "fullscreen": false})",
        R"({"x": 3000000000, "width": 1200, "height": 700, "maximized": false, "fullscreen": false})",
    };
    for (const char* text : cases) EXPECT_FALSE(parse_window_state(text)) << text;
}

TEST(WindowStateFile, LivesInTheConfigFolderOrTheTemporaryFolder) {
    EXPECT_EQ(window_state_file("/home/u/.config/com.quenlor.viewer3d.kestrune"),
              "/home/u/.config/com.quenlor.viewer3d.kestrune/window-state.json");
    // Without a config folder the path moves below the system's temporary folder, still inside a
    // subfolder with the application's own name.
    const auto fallback = window_state_file({});
    EXPECT_EQ(fallback.filename(), "window-state.json");
    EXPECT_EQ(fallback.parent_path().filename(), "com.quenlor.viewer3d.kestrune");
    EXPECT_EQ(fallback.parent_path().parent_path(), std::filesystem::temp_directory_path());
}

// The first save has to create two missing folder levels; the second has to replace an existing
// file.
TEST(WindowStateSave, CreatesTheFolderAndReplacesTheFileByRename) {
    TempDir dir;
    const auto file = dir / "a/b/window-state.json";
    SavedWindowState state;
    save_window_state(file, state);
    EXPECT_EQ(read_text(file), serialize_window_state(state));

    // A second name of the old file keeps the old content: the file was replaced, not
    // rewritten in place.
    std::filesystem::create_hard_link(file, dir / "old-link");
    state.x = 10;
    state.y = 20;
    save_window_state(file, state);
    EXPECT_EQ(read_text(file), serialize_window_state(state));
    EXPECT_EQ(read_text(dir / "old-link"), serialize_window_state(SavedWindowState{}));
    // The temporary file is written beside its target and must be gone after the rename.
    EXPECT_FALSE(std::filesystem::exists(dir / "a/b/window-state.json.tmp"));
}

TEST(WindowStateSave, FallsBackToADirectWriteAndIgnoresUnwritableFolders) {
    TempDir dir;
    // A directory in the way of the temporary file makes that write fail.
    std::filesystem::create_directories(dir / "window-state.json.tmp");
    // The file inside keeps the blocking directory from being empty, so a plain remove cannot
    // clear it away and the save has to take the direct route.
    write_text(dir / "window-state.json.tmp/keep", "x");
    SavedWindowState state;
    state.width = 1000;
    save_window_state(dir / "window-state.json", state);
    EXPECT_EQ(read_text(dir / "window-state.json"), serialize_window_state(state));

    // A regular file stands where a folder is needed, so the folder cannot be created. The save
    // must return quietly, since an exception would fail this test.
    write_text(dir / "plain-file", "x");
    save_window_state(dir / "plain-file/sub/window-state.json", state);
    EXPECT_FALSE(std::filesystem::exists(dir / "plain-file/sub"));
}

// With nothing saved, the restore must leave size and position alone but still show the window and
// mark itself as done. It must not write a file either.
TEST(WindowStateRestore, NoFileOpensAtTheDefaultSizeShownAndFocused) {
    Fixture f;
    auto& state = f.manage(std::nullopt);
    state.restore(f.window);
    EXPECT_TRUE(f.window.resizes.empty());
    EXPECT_TRUE(f.window.moves.empty());
    EXPECT_EQ(f.window.centered, 0);
    EXPECT_TRUE(f.window.shown);
    EXPECT_TRUE(state.restored());
    EXPECT_FALSE(std::filesystem::exists(f.file));
}

// The expected numbers follow from a minimum of 960 x 620 times the scale, with the scale held
// between 1 and 4 and an unknown scale taken as 1. At 1.5 the minimum is 1440 x 930, so 500 x 700
// grows to exactly that, while a height of 931 stays. The upper limit turns a width of 20000 into
// 16384.
TEST(WindowStateRestore, SizeRespectsScaledMinimumsAndTheUpperLimit) {
    struct Case {
        std::optional<double> scale;
        std::string file;
        // Empty when no resize may be requested at all.
        std::optional<std::pair<std::uint32_t, std::uint32_t>> resize;
    };
    const Case cases[] = {
        {1.5, state_json("", "", 500, 700), std::pair{1440u, 930u}},
        {1.5, state_json("", "", 500, 931), std::pair{1440u, 931u}},
        {std::nullopt, state_json("", "", 20000, 300), std::pair{16384u, 620u}},
        {10.0, state_json("", "", 1440, 901), std::pair{3840u, 2480u}},  // scale clamped to 4
        {0.5, state_json("", "", 950, 900), std::pair{960u, 900u}},      // scale clamped to 1
        {1.0, state_json("", "", 1440, 900), std::nullopt},              // no x: nothing to do
        {1.0, state_json("0", "", 1440, 900), std::pair{1440u, 900u}},   // x alone asks a resize
    };
    for (const auto& c : cases) {
        Fixture f;
        f.window.scale = c.scale;
        f.manage(c.file).restore(f.window);
        if (c.resize) {
            ASSERT_EQ(f.window.resizes.size(), 1u) << c.file;
            EXPECT_EQ(f.window.resizes[0].width, c.resize->first) << c.file;
            EXPECT_EQ(f.window.resizes[0].height, c.resize->second) << c.file;
        } else {
            EXPECT_TRUE(f.window.resizes.empty()) << c.file;
        }
        EXPECT_TRUE(f.window.moves.empty()) << c.file;  // never without both x and y
    }
}

// A saved position counts when the window overlaps some monitor by at least 120 x 80. The window
// is 1200 x 700, so x = -1080 leaves 120 columns on the first monitor and y = 1000 leaves 80 rows
// above its lower edge at 1080; one pixel further in either direction fails. The second monitor
// ends at 1920 + 1280 = 3200, so x = 3500 is off screen.
TEST(WindowStateRestore, PositionIsUsedOnlyWhenWellVisibleOnSomeMonitor) {
    const std::vector<MonitorInfo> two{{{0, 0}, {1920, 1080}}, {{1920, 0}, {1280, 1024}}};
    struct Case {
        const char* what;
        std::string x, y;
        // Empty means the list cannot be read; the saved position is then used without a check.
        std::optional<std::vector<MonitorInfo>> monitors;
        bool positioned;
    };
    // In the saturation case the right edge would be 2147483000 + 1200, past the 32-bit limit of
    // 2147483647. Capped there, the window still overlaps by 647 columns; a wrapped, negative edge
    // would make it look invisible.
    const Case cases[] = {
        {"on the second monitor", "2000", "100", two, true},
        {"on a detached monitor", "3500", "200", two, false},
        {"overlap exactly 120 x 80", "-1080", "1000", two, true},
        {"overlap 119 wide", "-1081", "1000", two, false},
        {"overlap 79 high", "-1080", "1001", two, false},
        {"monitor list unavailable", "90000", "90000", std::nullopt, true},
        {"sums saturate at the 32-bit limit", "2147483000", "0",
         std::vector<MonitorInfo>{{{2147483000, 0}, {4000000000u, 1000}}}, true},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.window.monitor_list = c.monitors;
        f.manage(state_json(c.x, c.y, 1200, 700)).restore(f.window);
        if (c.positioned) {
            ASSERT_EQ(f.window.moves.size(), 1u) << c.what;
            EXPECT_EQ(f.window.moves[0].x, std::stoi(c.x)) << c.what;
            EXPECT_EQ(f.window.centered, 0) << c.what;
        } else {
            // A rejected position is replaced by centering the window exactly once, and the window
            // is shown all the same.
            EXPECT_TRUE(f.window.moves.empty()) << c.what;
            EXPECT_EQ(f.window.centered, 1) << c.what;
        }
        EXPECT_TRUE(f.window.shown) << c.what;
    }
}

// With both flags saved, only the full-screen call may be made. The second fixture shows that the
// maximized flag works when it stands alone.
TEST(WindowStateRestore, FullScreenTakesPrecedenceOverMaximized) {
    Fixture both;
    both.manage(state_json("10", "10", 1200, 700, true, true)).restore(both.window);
    EXPECT_EQ(both.window.fullscreen_calls, 1);
    EXPECT_EQ(both.window.maximize_calls, 0);

    Fixture maximized;
    maximized.manage(state_json("10", "10", 1200, 700, true, false)).restore(maximized.window);
    EXPECT_EQ(maximized.window.fullscreen_calls, 0);
    EXPECT_EQ(maximized.window.maximize_calls, 1);
}

TEST(WindowStateEvents, RestoreOwnEventsAndEarlierMovesNeverSave) {
    Fixture f;
    f.manage(std::nullopt);
    // After a restore this change of state would be saved; before it, the events must be ignored,
    // or the window's start-up values could overwrite the saved ones.
    f.window.maximized = true;
    f.window.report(WindowEvent::moved);
    f.window.report(WindowEvent::resized);
    EXPECT_FALSE(std::filesystem::exists(f.file));

    Fixture g;
    // Restoring maximizes and resizes, and the fake reports both on the spot.
    g.manage(state_json("10", "10", 1200, 700, true)).restore(g.window);
    EXPECT_EQ(g.window.maximize_calls, 1);
    // The file still has the single-line layout of state_json, so even a save of identical values
    // would fail here.
    EXPECT_EQ(read_text(g.file), state_json("10", "10", 1200, 700, true));
}

// A move or resize of a normal window updates only the record in memory. The file is written once
// the maximized flag differs from the recorded one, and it then carries the geometry remembered
// from before.
TEST(WindowStateEvents, AfterRestoreOnlyStateChangesSaveButGeometryIsKept) {
    Fixture f;
    auto& state = f.manage(std::nullopt);
    state.restore(f.window);

    f.window.position = PhysicalPosition{300, 200};
    f.window.size = PhysicalSize{1000, 700};
    f.window.report(WindowEvent::moved);
    EXPECT_FALSE(std::filesystem::exists(f.file));
    // The reported event was a move, yet the new width is recorded too: position and size are read
    // together.
    EXPECT_EQ(state.record().width, 1000u);

    f.window.maximized = true;
    // The size of the maximized window must not replace the 1000 x 700 recorded above, which is
    // what the window should return to.
    f.window.size = PhysicalSize{1920, 1050};
    f.window.report(WindowEvent::resized);
    const auto saved = f.on_disk();
    EXPECT_TRUE(saved.maximized);
    EXPECT_EQ(saved.x, 300);
    EXPECT_EQ(saved.width, 1000u);
}

// Closing saves the new flag but keeps the restored 1100 x 700 at 40, 30, although the window now
// reports the full work area at 0, 0.
TEST(WindowStateEvents, CloseWhileMaximizedKeepsTheNormalGeometry) {
    Fixture f;
    auto& state = f.manage(state_json("40", "30", 1100, 700));
    state.restore(f.window);
    f.window.maximized = true;
    f.window.position = PhysicalPosition{0, 0};
    f.window.size = PhysicalSize{1920, 1050};
    f.window.report(WindowEvent::close_requested);
    const auto saved = f.on_disk();
    EXPECT_TRUE(saved.maximized);
    EXPECT_EQ(saved.x, 40);
    EXPECT_EQ(saved.y, 30);
    EXPECT_EQ(saved.width, 1100u);
    EXPECT_EQ(saved.height, 700u);
}

TEST(WindowStateEvents, CloseWhileMinimizedChangesNothing) {
    Fixture f;
    // Written in the serializer's own format, so the comparison at the end is about content: it
    // fails if the cleared maximized flag or the tiny off-screen geometry gets saved.
    const std::string before = serialize_window_state({40, 30, 1100, 700, true, false});
    auto& state = f.manage(before);
    state.restore(f.window);
    f.window.minimized = true;
    f.window.maximized = false;
    f.window.position = PhysicalPosition{-32000, -32000};
    f.window.size = PhysicalSize{160, 28};
    f.window.report(WindowEvent::close_requested);
    EXPECT_EQ(read_text(f.file), before);
}

// Geometry is taken over whole or not at all. The cases accept 640 x 480 and refuse a height of
// 479, and they accept a coordinate of -15999 but refuse -16000. A window above and to the left of
// its monitor's origin must also be more than 16 narrower than the monitor: with 1280 columns,
// 1264 is refused and 1263 is recorded.
TEST(WindowStateEvents, CloseRecordsOnlyPlausibleNormalGeometry) {
    const MonitorInfo second{{1920, 0}, {1280, 1024}};
    struct Case {
        const char* what;
        PhysicalPosition pos;
        PhysicalSize size;
        std::optional<MonitorInfo> monitor;
        bool recorded;
    };
    // In the case of the 10 wide monitor, an unsigned 10 - 16 would wrap to a huge number and let
    // the window pass. The last case is only left of the origin and not above it, so the width
    // rule does not apply.
    const Case cases[] = {
        {"ordinary", {200, 100}, {1000, 700}, second, true},
        {"width 630", {200, 100}, {630, 700}, second, false},
        {"height 479", {200, 100}, {1000, 479}, second, false},
        {"smallest recordable", {-15999, -15999}, {640, 480}, std::nullopt, true},
        {"far off to the left", {-16000, 100}, {1000, 700}, std::nullopt, false},
        {"above-left of its monitor, not 16 narrower", {1900, -8}, {1264, 700}, second, false},
        {"above-left of its monitor, 17 narrower", {1910, -5}, {1263, 700}, second, true},
        {"above-left of a monitor narrower than 16", {-5, -5}, {1000, 700}, MonitorInfo{{0, 0}, {10, 10}}, false},
        {"left of its monitor but not above", {1900, 5}, {1270, 700}, second, true},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto& state = f.manage(state_json("40", "30", 1100, 750));
        state.restore(f.window);
        // Assigned directly, without events, so the close request is the first time the state sees
        // this geometry.
        f.window.position = c.pos;
        f.window.size = c.size;
        f.window.monitor = c.monitor;
        f.window.report(WindowEvent::close_requested);
        const auto saved = f.on_disk();
        if (c.recorded) {
            EXPECT_EQ(saved.x, c.pos.x) << c.what;
            EXPECT_EQ(saved.y, c.pos.y) << c.what;
            EXPECT_EQ(saved.width, c.size.width) << c.what;
            EXPECT_EQ(saved.height, c.size.height) << c.what;
        } else {
            // Refused geometry leaves the restored values, which differ from those of the cases.
            // The extra parentheses keep the macro from splitting the braced value at its commas.
            EXPECT_EQ(saved, (SavedWindowState{40, 30, 1100, 750, false, false})) << c.what;
        }
    }
}

TEST(WindowStateEvents, UnreadableWindowPropertiesKeepTheRecordedValues) {
    Fixture maximized;
    maximized.manage(state_json("40", "30", 1100, 700, true)).restore(maximized.window);
    // With the flags unreadable, the recorded maximized state stands, so the position 0, 0 must
    // not be taken for normal geometry.
    maximized.window.minimized.reset();
    maximized.window.maximized.reset();
    maximized.window.fullscreen.reset();
    maximized.window.position = PhysicalPosition{0, 0};
    maximized.window.report(WindowEvent::close_requested);
    EXPECT_EQ(maximized.on_disk(), (SavedWindowState{40, 30, 1100, 700, true, false}));

    Fixture normal;
    normal.manage(state_json("40", "30", 1100, 700)).restore(normal.window);
    // A size without a position is not recorded alone; otherwise the file would mix the old
    // position with the new 1300 x 800.
    normal.window.position.reset();
    normal.window.size = PhysicalSize{1300, 800};
    normal.window.report(WindowEvent::close_requested);
    EXPECT_EQ(normal.on_disk(), (SavedWindowState{40, 30, 1100, 700, false, false}));
}

// The truncated text yields the default record, not the x and y that could still be read from it.
// The next close then writes a complete file.
TEST(WindowStateEvents, CorruptFileIsIgnoredAndReplacedAtTheFirstSave) {
    Fixture f;
    auto& state = f.manage("{\"x\": 10, \"y\": 20, \"width\": 12");
    EXPECT_EQ(state.record(), SavedWindowState{});
    state.restore(f.window);
    EXPECT_TRUE(f.window.resizes.empty());
    f.window.position = PhysicalPosition{70, 60};
    f.window.size = PhysicalSize{1300, 800};
    f.window.report(WindowEvent::close_requested);
    EXPECT_EQ(f.on_disk(), (SavedWindowState{70, 60, 1300, 800, false, false}));
}

TEST(WindowStateEvents, OnlyTheMainWindowCounts) {
    Fixture f;
    auto& state = f.manage(std::nullopt);
    state.restore(f.window);
    // Goes past the fake's report(), which knows only the "main" label. The second call shows that
    // closing the main window saves even when nothing has changed since the restore.
    state.handle_event(f.window, "other", WindowEvent::close_requested);
    EXPECT_FALSE(std::filesystem::exists(f.file));
    state.handle_event(f.window, "main", WindowEvent::close_requested);
    EXPECT_TRUE(std::filesystem::exists(f.file));
}

}  // namespace
}  // namespace kestrune
