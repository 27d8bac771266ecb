/*
 * Polls one file for changes and reports each settled change. Commands arm or disable the shared
 * state, while the loop works on copies of it, so the mutex isn't held during disk access or
 * callbacks. A change is reported only if it looks the same after a pause and the state hasn't
 * moved on meanwhile. A stop signal interrupts the sleeps and ends the thread.
 */
#include "watcher.hpp"

#include <system_error>
#include <utility>

#include "text.hpp"

namespace kestrune {

const char* const kWatchSyncErrorText = "Ошибка синхронизации наблюдателя файла";

// Turns a failed lock into an empty result. The mutex stays held while the returned value lives,
// so callers must keep it in a named variable.
std::optional<std::unique_lock<std::mutex>> FileWatcherState::lock() const {
    try {
        return std::unique_lock(mutex_);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

std::optional<WatchedFile> FileWatcherState::copy() const {
    const auto held = lock();
    if (!held) return std::nullopt;
    return fields_;
}

bool FileWatcherState::arm(std::string path, FileSnapshot baseline) {
    const auto held = lock();
    if (!held) return false;
    fields_.path = std::move(path);
    fields_.enabled = true;
    fields_.last = baseline;
    return true;
}

bool FileWatcherState::disable(std::optional<std::string> path) {
    const auto held = lock();
    if (!held) return false;
    fields_.path = std::move(path);
    fields_.enabled = false;
    return true;
}

// Compare-and-set: the baseline moves only if the path, the enabled flag and the last snapshot
// still match what the loop copied. A command that arrived during the pause therefore wins, and
// the outdated change is dropped.
bool FileWatcherState::advance(const std::string& path, FileSnapshot seen, FileSnapshot now) {
    const auto held = lock();
    if (!held || !fields_.enabled || fields_.path != path || fields_.last != seen) return false;
    fields_.last = now;
    return true;
}

CommandOutcome set_watched_file(FileWatcherState& state, const Args& args) {
    auto path = args.optional_text("path");
    const bool enabled = args.boolean("enabled");
    const auto known_size = args.optional_u64("knownSize");
    const auto known_modified = args.optional_u64("knownModifiedMs");

    // Enabling without a path counts as disabling.
    if (!enabled || !path) {
        if (!state.disable(std::move(path))) return CommandOutcome::error(kWatchSyncErrorText);
        return CommandOutcome::value(false);
    }
    // A size of 0 may be a placeholder, so an empty file's baseline comes from the disk too.
    // The file is observed before the lock is taken.
    FileSnapshot baseline;
    if (known_size && known_modified && *known_size != 0) {
        baseline = {*known_size, *known_modified};
    } else {
        // A file that can't be observed is still armed, with a default snapshot, so the loop keeps
        // polling its path.
        baseline = file_snapshot(std::filesystem::path(*path)).value_or(FileSnapshot{});
    }
    if (!state.arm(std::move(*path), baseline)) return CommandOutcome::error(kWatchSyncErrorText);
    return CommandOutcome::value(true);
}

CommandOutcome get_watch_status(const FileWatcherState& state) {
    const auto fields = state.copy();
    return CommandOutcome::value(fields && fields->enabled);
}

namespace {

std::string change_payload(const std::string& path, FileSnapshot now) {
    nlohmann::ordered_json payload;
    // JSON text must be UTF-8, and dump() throws on other bytes, which a POSIX file name may
    // contain.
    payload["path"] = to_utf8_lossy(path);
    payload["size"] = now.size;
    payload["modifiedMs"] = now.modified_ms;
    return payload.dump();
}

}  // namespace

void run_watch_loop(FileWatcherState& state, const WatchSleeper& sleep, const WatchObserver& observe,
                    const WatchChangeSink& on_change) {
    while (sleep(kWatchPollInterval)) {
        const auto watched = state.copy();
        if (!watched || !watched->enabled || !watched->path) continue;
        const std::filesystem::path file(*watched->path);
        const auto first = observe(file);
        // A file that is gone leaves the baseline alone, so it is compared with the old snapshot
        // when it returns.
        if (!first || *first == watched->last) continue;
        // A writer still at work shows a different observation after the pause; the change
        // is picked up again on a later pass.
        if (!sleep(kWatchSettleDelay)) return;
        const auto second = observe(file);
        // With a baseline of 100 bytes, readings of 150 and then 200 report nothing and keep 100.
        // Once two readings agree on 200, a single change is reported.
        if (!second || *second != *first) continue;
        if (state.advance(*watched->path, watched->last, *first)) {
            on_change(change_payload(*watched->path, *first));
        }
    }
}

bool StopSignal::sleep_for(std::chrono::milliseconds duration) {
    std::unique_lock held(mutex_);
    // True means the full time passed. A stop gives false, at once if it came before the call; the
    // predicate also absorbs spurious wake-ups.
    return !wake_.wait_for(held, duration, [this] { return stopped_; });
}

void StopSignal::stop() {
    {
        // Setting the flag under the mutex prevents a waiter from testing it, missing the
        // notification and sleeping on.
        std::lock_guard held(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
}

// The state is captured by reference and must outlive this object. The change callback runs on the
// new thread.
FileWatcherThread::FileWatcherThread(FileWatcherState& state, WatchChangeSink on_change,
                                     WatchObserver observe)
    : thread_([this, &state, on_change = std::move(on_change), observe = std::move(observe)] {
          run_watch_loop(state, [this](std::chrono::milliseconds d) { return stop_.sleep_for(d); },
                         observe, on_change);
      }) {}

FileWatcherThread::~FileWatcherThread() {
    // Must precede join, which would otherwise wait for a loop that doesn't end. A callback in
    // progress is waited for, so this object must not be destroyed from inside one.
    stop_.stop();
    thread_.join();
}

}  // namespace kestrune
