// Pool of worker threads for blocking command work (archive extraction, conversions).
// A job's outcome is delivered on the main thread through the shell's queue.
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

    BlockingPool(std::size_t threads, Post post_to_main);
    // Jobs still queued are cancelled: their replies get the cancellation text.
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Runs job on a worker. When it throws or is cancelled, the reply is
    // failure_prefix followed by the description of what happened.
    void submit(Job job, std::string failure_prefix, Reply reply);

private:
    struct Task {
        Job job;
        std::string failure_prefix;
        Reply reply;
    };
    void work();
    void deliver(Reply reply, CommandOutcome outcome);

    Post post_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

extern const char* const kJobCancelledText;

}  // namespace kestrune
