/*
 * Runs blocking work on a fixed set of threads and hands each result to the post function. A
 * queued task holds its work and a cancel callback, and exactly one of them is used. The mutex
 * guards the queue and the stopping flag, while work and posting happen outside it. Command jobs
 * are wrapped by submit so that exceptions become error outcomes.
 */
#include "jobs.hpp"

namespace kestrune {

const char* const kJobCancelledText = "задача отменена";

BlockingPool::BlockingPool(std::size_t threads, Post post_to_main) : post_(std::move(post_to_main)) {
    if (threads == 0) threads = 1;
    threads_.reserve(threads);
    // Threads start working at once, so the members they use must already be built; threads_ is
    // declared last for that reason.
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work_loop(); });
}

BlockingPool::~BlockingPool() {
    std::deque<Task> cancelled;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Taking the queue under the lock leaves workers nothing new to start. Work already
        // running is finished, because the joins below wait for it.
        cancelled.swap(queue_);
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    for (auto& task : cancelled) post_(std::move(task.on_cancel));
}

void BlockingPool::run(Work work, std::function<void()> on_cancel) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back(Task{std::move(work), std::move(on_cancel)});
            wake_.notify_one();
            return;
        }
    }
    // Reached only when the pool is stopping: the work is dropped and its cancel callback is
    // posted instead.
    post_(std::move(on_cancel));
}

void BlockingPool::submit(Job job, std::string failure_prefix, Reply reply) {
    auto cancel = [reply, failure_prefix] {
        reply(CommandOutcome::error(failure_prefix + kJobCancelledText));
    };
    run(
        [job = std::move(job), failure_prefix, reply]() -> std::function<void()> {
            CommandOutcome outcome;
            try {
                outcome = job();
            } catch (const std::exception& e) {
                outcome = CommandOutcome::error(failure_prefix + e.what());
            } catch (...) {
                outcome = CommandOutcome::error(failure_prefix + "неизвестная ошибка");
            }
            // The lambda is mutable so that the outcome can be moved into the reply when it runs.
            return [reply, outcome = std::move(outcome)]() mutable { reply(std::move(outcome)); };
        },
        std::move(cancel));
}

void BlockingPool::work_loop() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The wait ends with an empty queue only when stopping, so this is the worker's exit.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // The lock is released by now, so a long task does not hold up run or the other workers.
        post_(task.work());
    }
}

}  // namespace kestrune
