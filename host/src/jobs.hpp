// Pool of worker threads for blocking work (archive extraction, conversions, file reads).
// Results are delivered on the main thread through the shell's queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc.hpp"

namespace kestrune {

class BlockingPool {
public:
    using Post = std::function<void(std::function<void()>)>;
    using Job = std::function<CommandOutcome()>;
    // Work done on a worker; what it returns is then run on the main thread.
    using Work = std::function<std::function<void()>()>;

    BlockingPool(std::size_t threads, Post post_to_main);
    // Work still queued is cancelled: its on_cancel runs on the main thread.
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Runs a command job. When it throws or is cancelled, the reply is failure_prefix
    // followed by the description of what happened.
    void submit(Job job, std::string failure_prefix, Reply reply);

    // Runs work on a worker; work must not throw (it is where errors become results).
    void run(Work work, std::function<void()> on_cancel);

private:
    struct Task {
        Work work;
        std::function<void()> on_cancel;
    };
    void work_loop();

    Post post_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

extern const char* const kJobCancelledText;

}  // namespace kestrune
