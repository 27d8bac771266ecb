/*
 * Tests the file watch from the arming command to the reported event. Arming stores a path and a
 * baseline of size and last-write time in the shared state; the loop then compares the file with
 * that baseline, looks again after a short settle delay and reports a change that held still. Most
 * tests run the loop on a virtual clock, which makes event times exact and needs no waiting. The
 * last two use real threads to check waking, stopping and delivery.
 */
#include "src/watcher.hpp"

#include <gtest/gtest.h>

#include <map>

#include "test_support.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::TempDir;
using testing::write_text;

constexpr std::uint64_t kT0 = 1'700'000'000'000;  // a last-write time in ms, as files get them

// Writes content and gives the file the exact last-write time modified_ms.
void save(const fs::path& path, const std::string& content, std::uint64_t modified_ms) {
    // Writing updates the last-write time, so the exact time has to be set afterwards.
    write_text(path, content);
    const std::chrono::sys_time<milliseconds> when{milliseconds(modified_ms)};
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

// A null known value means the caller does not know it, and the baseline is then read from disk.
Json arm_args(const fs::path& path, Json known_size = nullptr, Json known_modified = nullptr) {
    return {{"path", path.string()}, {"enabled", true}, {"knownSize", known_size},
            {"knownModifiedMs", known_modified}};
}

// The returned text tells whether a file is being watched after the call.
std::string call_set(FileWatcherState& state, const Json& args) {
    return set_watched_file(state, Args(args)).text;
}

// Built by hand to pin the field order and spacing. The path is not escaped, so it must contain no
// quotes or backslashes.
std::string payload(const fs::path& path, std::uint64_t size, std::uint64_t modified_ms) {
    return R"({"path":")" + path.string() + R"(","size":)" + std::to_string(size) +
           R"(,"modifiedMs":)" + std::to_string(modified_ms) + "}";
}

// Runs the watcher loop on virtual time: each pause advances the clock, first running the
// file changes the test scheduled inside it, and the loop ends once the clock passes `end`.
class WatchLoop : public ::testing::Test {
protected:
    struct Event {
        milliseconds at;
        std::string payload;
    };

    TempDir dir;
    FileWatcherState state;
    milliseconds now{0};
    // Changes are sorted by due time, and those due at the same time run in the order they were
    // added.
    std::multimap<milliseconds, std::function<void()>> script;
    std::vector<milliseconds> observations;
    std::vector<Event> events;

    void at(int ms, std::function<void()> change) { script.emplace(milliseconds(ms), std::move(change)); }

    void run_until(int end_ms) {
        const milliseconds end(end_ms);
        const WatchSleeper sleep = [&](milliseconds d) {
            // Every change due within the pause runs with the clock set to its own time. It is
            // taken out of the script first, so it runs once.
            const milliseconds until = now + d;
            while (!script.empty() && script.begin()->first <= until) {
                auto step = script.extract(script.begin());
                now = step.key();
                step.mapped()();
            }
            now = until;
            // False tells the loop to stop, so a pause that ends after the limit is the last one.
            return now <= end;
        };
        // Records the time of each look at the file, then reads the real file.
        const WatchObserver observe = [&](const fs::path& p) {
            observations.push_back(now);
            return file_snapshot(p);
        };
        run_watch_loop(state, sleep, observe, [&](std::string p) { events.push_back({now, std::move(p)}); });
    }
};

TEST_F(WatchLoop, OneSaveGivesOneEventAfterTheSettleDelayAndMovesTheBaseline) {
    const fs::path file = dir / "Деталь 1.stl";
    save(file, "solid a", kT0);
    ASSERT_EQ(call_set(state, arm_args(file)), "true");
    at(100, [&] { save(file, "solid ab", kT0 + 5000); });
    run_until(3000);

    ASSERT_EQ(events.size(), 1u);
    // The save at 100 ms is first seen at 650 ms, and the second look 220 ms later finds the same
    // values, so the event comes at 870 ms. The next pass starts 650 ms after that, at 1520 ms.
    EXPECT_EQ(events[0].at, milliseconds(870));
    EXPECT_EQ(events[0].payload, payload(file, 8, kT0 + 5000));
    // The reported values become the new baseline; otherwise later passes would report the same
    // save again.
    EXPECT_EQ(state.copy()->last, (FileSnapshot{8, kT0 + 5000}));
    // One observation per pass, two on the pass that saw the change.
    const std::vector<milliseconds> expected{milliseconds(650), milliseconds(870), milliseconds(1520),
                                             milliseconds(2170), milliseconds(2820)};
    EXPECT_EQ(observations, expected);
}

TEST_F(WatchLoop, AWriterStillWritingGivesOneEventOnlyAfterItStops) {
    const fs::path file = dir / "part.step";
    save(file, "", kT0);
    ASSERT_EQ(call_set(state, arm_args(file)), "true");
    for (int i = 1; i <= 30; ++i) {
        // The index is captured by value because the change runs after this loop has ended. With a
        // save every 100 ms, two looks 220 ms apart always differ until the writer stops at 3000
        // ms.
        at(i * 100, [&, i] { save(file, std::string(static_cast<std::size_t>(i), 'x'), kT0 + 10 * i); });
    }
    run_until(6000);

    ASSERT_EQ(events.size(), 1u);
    EXPECT_GT(events[0].at, milliseconds(3000));
    EXPECT_EQ(events[0].payload, payload(file, 30, kT0 + 300));
}

// The viewer changes the watch between the first observation (650 ms) and the second (870 ms).
TEST_F(WatchLoop, ChangingTheWatchDuringTheSettleDelaySuppressesTheEvent) {
    const fs::path watched = dir / "a.stl";
    const fs::path other = dir / "b.stl";
    // This file does not change after the watch moves to it, so the new watch has nothing of its
    // own to report.
    save(other, "b", kT0);
    const std::vector<std::pair<const char*, Json>> rearms{
        {"another file", arm_args(other)},
        {"the same file with the values it now has", arm_args(watched, 2, kT0 + 1000)},
        {"switched off", {{"path", watched.string()}, {"enabled", false}}},
    };
    for (const auto& [name, rearm] : rearms) {
        SCOPED_TRACE(name);
        save(watched, "a", kT0);
        ASSERT_EQ(call_set(state, arm_args(watched)), "true");
        // Every round starts at time zero again. The script is already empty, since the previous
        // round ran past both of its changes.
        now = milliseconds(0);
        events.clear();
        at(100, [&] { save(watched, "a2", kT0 + 1000); });
        at(700, [&, args = rearm] { call_set(state, args); });
        run_until(3000);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(WatchLoop, SameContentWithANewTimeIsAChangeButATouchIsNot) {
    const fs::path file = dir / "model.obj";
    save(file, "v 0 0 0", kT0);
    ASSERT_EQ(call_set(state, arm_args(file)), "true");
    // Size 7 and time kT0 equal the baseline, so this rewrite looks like no save at all. The later
    // one differs only in its time, and that is enough.
    at(100, [&] { save(file, "v 0 0 0", kT0); });
    at(2000, [&] { save(file, "v 0 0 0", kT0 + 1000); });
    run_until(4000);

    ASSERT_EQ(events.size(), 1u);
    EXPECT_GT(events[0].at, milliseconds(2000));
    EXPECT_EQ(events[0].payload, payload(file, 7, kT0 + 1000));
}

TEST_F(WatchLoop, AFileReplacedByAFolderGivesNoEventUntilAFileReturns) {
    const fs::path file = dir / "model.3mf";
    save(file, "zip", kT0);
    ASSERT_EQ(call_set(state, arm_args(file)), "true");
    // Removal and creation happen in one step, so no look falls between them. The folder then
    // stays in place for several passes without an event.
    at(100, [&] {
        fs::remove(file);
        fs::create_directory(file);
    });
    at(3000, [&] {
        fs::remove(file);
        save(file, "zip2", kT0 + 2000);
    });
    run_until(5000);

    ASSERT_EQ(events.size(), 1u);
    EXPECT_GT(events[0].at, milliseconds(3000));
    EXPECT_EQ(events[0].payload, payload(file, 4, kT0 + 2000));
}

TEST_F(WatchLoop, ADisabledWatchObservesNothing) {
    const fs::path file = dir / "a.stl";
    save(file, "a", kT0);
    ASSERT_EQ(call_set(state, arm_args(file)), "true");
    // The known values do not matter when switching off.
    const Json off = {{"path", file.string()}, {"enabled", false}, {"knownSize", nullptr},
                      {"knownModifiedMs", nullptr}};
    ASSERT_EQ(call_set(state, off), "false");
    at(100, [&] { save(file, "changed", kT0 + 1000); });
    run_until(3000);

    // A watch that is off does not even read the file, so the later change goes unseen.
    EXPECT_TRUE(observations.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(get_watch_status(state).text, "false");
}

// The viewer arms with the size and time it saw when opening; the file may have changed since.
TEST_F(WatchLoop, KnownValuesAreTheBaselineUnlessIncompleteOrOfSizeZero) {
    struct Case {
        const char* name;
        std::string on_disk;
        Json known_size;
        Json known_modified;
        bool reported;
    };
    // In the first row the baseline of 5 bytes at kT0 differs from the 13 bytes on disk, so an
    // event follows. In the second, taking size 0 literally would report the newer time, kT0 +
    // 4000; reading the file again gives a matching baseline instead. One missing value is enough
    // to discard the other as well.
    const std::vector<Case> cases{
        {"stale known values", "solid changed", 5, kT0, true},
        {"size 0 re-reads an empty file", "", 0, kT0, false},
        {"unknown size", "solid changed", nullptr, kT0, false},
        {"unknown time", "solid changed", 5, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state and clock for each row keep one baseline from leaking into the next.
        FileWatcherState fresh;
        const fs::path file = dir / (std::string(c.name) + ".stl");
        save(file, c.on_disk, kT0 + 4000);
        ASSERT_EQ(call_set(fresh, arm_args(file, c.known_size, c.known_modified)), "true");
        std::vector<std::string> got;
        milliseconds clock{0};
        run_watch_loop(
            fresh, [&](milliseconds d) { return (clock += d) < milliseconds(2000); }, file_snapshot,
            [&](std::string p) { got.push_back(std::move(p)); });
        EXPECT_EQ(got.size(), c.reported ? 1u : 0u);
    }
}

TEST(WatchCommands, ArmingAndSwitchingOffFollowTheStateRules) {
    TempDir dir;
    FileWatcherState state;
    EXPECT_EQ(get_watch_status(state).text, "false");

    const fs::path missing = dir / "missing.stl";
    EXPECT_EQ(call_set(state, arm_args(missing)), "true");
    EXPECT_EQ(get_watch_status(state).text, "true");
    // A missing file can be armed too; its baseline is the default snapshot.
    EXPECT_EQ(state.copy()->last, FileSnapshot{});

    const fs::path file = dir / "a.stl";
    save(file, "abc", kT0);
    // The file has 3 bytes, yet the given 99 and 1 are stored unchecked, so a file changed since
    // opening can be noticed.
    EXPECT_EQ(call_set(state, arm_args(file, 99, 1)), "true");
    EXPECT_EQ(state.copy()->last, (FileSnapshot{99, 1}));

    // Enabled with no path switches off and forgets the path.
    EXPECT_EQ(call_set(state, {{"path", nullptr}, {"enabled", true}}), "false");
    EXPECT_EQ(get_watch_status(state).text, "false");
    EXPECT_EQ(state.copy()->path, std::nullopt);

    // Disabled keeps the given path but watches nothing.
    EXPECT_EQ(call_set(state, {{"path", file.string()}, {"enabled", false}}), "false");
    EXPECT_EQ(state.copy()->path, file.string());
    EXPECT_EQ(get_watch_status(state).text, "false");
}

TEST(StopSignal, StopCutsALongPauseShortAndEndsLaterOnes) {
    StopSignal signal;
    bool woke_running = true;
    std::thread sleeper([&] { woke_running = signal.sleep_for(std::chrono::hours(1)); });
    // Gives the thread time to enter its pause. If it starts late, the result is the same, because
    // a stop stays in force.
    std::this_thread::sleep_for(milliseconds(20));
    signal.stop();
    // Joining first makes it valid to read woke_running without a lock.
    sleeper.join();
    EXPECT_FALSE(woke_running);
    // Must return at once; if the stop were forgotten, the test would hang for an hour.
    EXPECT_FALSE(signal.sleep_for(std::chrono::hours(1)));
}

TEST(FileWatcherThread, ReportsASaveFromItsOwnThreadAndStopsOnDestruction) {
    TempDir dir;
    const fs::path file = dir / "a.stl";
    save(file, "a", kT0);
    FileWatcherState state;
    ASSERT_EQ(call_set(state, arm_args(file)), "true");

    // Declared outside the inner block so that they outlive the watcher, whose callback uses them
    // from its own thread.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> got;
    {
        FileWatcherThread watcher(state, [&](std::string p) {
            std::lock_guard held(mutex);
            got.push_back(std::move(p));
            arrived.notify_all();
        });
        save(file, "abcd", kT0 + 1000);
        // The wait releases the mutex so the callback can add its payload. On leaving the block
        // this lock goes before the watcher does, so a callback still waiting for the mutex can
        // finish.
        std::unique_lock held(mutex);
        ASSERT_TRUE(arrived.wait_for(held, std::chrono::seconds(10), [&] { return !got.empty(); }));
    }
    // Read without the lock because the watcher is gone by now. The single entry also shows that
    // the save was reported once.
    EXPECT_EQ(got, std::vector<std::string>{payload(file, 4, kT0 + 1000)});
}

}  // namespace
}  // namespace kestrune
