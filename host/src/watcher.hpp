// The watched file: the state the viewer arms, its two commands, and the polling thread
// that reports a change once the file has stopped changing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "file_snapshot.hpp"
#include "ipc.hpp"

namespace kestrune {

inline constexpr const char* kWatchedFileChangedEvent = "watched-file-changed";
inline constexpr std::chrono::milliseconds kWatchPollInterval{650};
// Pause between the two observations that must agree before a change is reported.
inline constexpr std::chrono::milliseconds kWatchSettleDelay{220};

struct WatchedFile {
    std::optional<std::string> path;
    bool enabled = false;
    FileSnapshot last;  // size and time at the last accepted observation
};

// Guarded by one mutex, held only while fields are copied in or out. Every method reports
// a lock that cannot be taken as failure (nothing or false).
class FileWatcherState {
public:
    std::optional<WatchedFile> copy() const;
    bool arm(std::string path, FileSnapshot baseline);
    // Switches watching off and stores path as the watched one; the baseline stays.
    bool disable(std::optional<std::string> path);
    // Moves the baseline from seen to now only while the watch is still on, on path, with
    // baseline seen; true when moved. A watch re-armed meanwhile is left as it is.
    bool advance(const std::string& path, FileSnapshot seen, FileSnapshot now);

private:
    std::optional<std::unique_lock<std::mutex>> lock() const;

    mutable std::mutex mutex_;
    WatchedFile fields_;
};

extern const char* const kWatchSyncErrorText;

// path: text or null; enabled; knownSize, knownModifiedMs: the values the viewer already
// knows, or null. Result: whether a file is now watched.
CommandOutcome set_watched_file(FileWatcherState& state, const Args& args);
// The enabled flag; false when the state cannot be locked.
CommandOutcome get_watch_status(const FileWatcherState& state);

using WatchObserver = std::function<std::optional<FileSnapshot>(const std::filesystem::path&)>;
// Pauses for the duration; false when the loop must end.
using WatchSleeper = std::function<bool(std::chrono::milliseconds)>;
// Receives the event payload {path, size, modifiedMs} as JSON text, on the watcher thread.
using WatchChangeSink = std::function<void(std::string)>;

// The watcher's polling loop; returns when sleep says to stop.
void run_watch_loop(FileWatcherState& state, const WatchSleeper& sleep, const WatchObserver& observe,
                    const WatchChangeSink& on_change);

// A pause that stop() cuts short, from any thread.
class StopSignal {
public:
    // False, at once or when woken, once stop() has been called.
    bool sleep_for(std::chrono::milliseconds duration);
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
};

// Runs the polling loop on its own thread from construction until destruction.
class FileWatcherThread {
public:
    FileWatcherThread(FileWatcherState& state, WatchChangeSink on_change,
                      WatchObserver observe = file_snapshot);
    // Wakes the thread from any pause and joins it.
    ~FileWatcherThread();
    FileWatcherThread(const FileWatcherThread&) = delete;
    FileWatcherThread& operator=(const FileWatcherThread&) = delete;

private:
    StopSignal stop_;
    std::thread thread_;
};

}  // namespace kestrune
