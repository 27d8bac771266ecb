#include "jobs.hpp"

namespace kestrune {

const char* const kJobCancelledText = "задача отменена";

BlockingPool::BlockingPool(std::size_t threads, Post post_to_main) : post_(std::move(post_to_main)) {
    if (threads == 0) threads = 1;
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

BlockingPool::~BlockingPool() {
    std::deque<Task> cancelled;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        cancelled.swap(queue_);
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    for (auto& task : cancelled) {
        deliver(std::move(task.reply), CommandOutcome::error(task.failure_prefix + kJobCancelledText));
    }
}

void BlockingPool::submit(Job job, std::string failure_prefix, Reply reply) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back(Task{std::move(job), std::move(failure_prefix), std::move(reply)});
            wake_.notify_one();
            return;
        }
    }
    deliver(std::move(reply), CommandOutcome::error(failure_prefix + kJobCancelledText));
}

void BlockingPool::deliver(Reply reply, CommandOutcome outcome) {
    post_([reply = std::move(reply), outcome = std::move(outcome)]() mutable {
        reply(std::move(outcome));
    });
}

void BlockingPool::work() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        CommandOutcome outcome;
        try {
            outcome = task.job();
        } catch (const std::exception& e) {
            outcome = CommandOutcome::error(task.failure_prefix + e.what());
        } catch (...) {
            outcome = CommandOutcome::error(task.failure_prefix + "неизвестная ошибка");
        }
        deliver(std::move(task.reply), std::move(outcome));
    }
}

}  // namespace kestrune
