/*
 * Checks how BlockingPool hands outcomes back, with the test's own thread playing the main thread.
 * Jobs run on the pool's workers, the pool posts their callbacks to a MainQueue, and run_when
 * executes them here, so the callbacks can fill plain locals without a lock. The queue is declared
 * before the pool because the pool still posts while it is being destroyed.
 */
#include "src/jobs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>

namespace kestrune {
namespace {

// Collects what the pool posts to the "main thread" and runs it on the test's thread.
struct MainQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::function<void()>> posted;

    // The returned function keeps a bare pointer to this queue, so the queue must outlive the
    // pool.
    BlockingPool::Post poster() {
        return [this](std::function<void()> fn) {
            std::lock_guard lock(mutex);
            posted.push_back(std::move(fn));
            ready.notify_all();
        };
    }
    // Waits up to ten seconds for the posts, takes them out and runs them unlocked, so a callback
    // could post again without a deadlock. A failed wait leaves only this function; the caller
    // carries on.
    void run_when(std::size_t count) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(ready.wait_for(lock, std::chrono::seconds(10), [&] { return posted.size() >= count; }));
        auto fns = std::move(posted);
        posted.clear();
        lock.unlock();
        for (auto& fn : fns) fn();
    }
};

TEST(BlockingPool, DeliversResultsAndFailuresOnTheMainQueue) {
    MainQueue main;
    std::map<std::string, CommandOutcome> got;
    const auto main_thread = std::this_thread::get_id();
    std::atomic<bool> ran_elsewhere{false};
    {
        BlockingPool pool(2, main.poster());
        pool.submit([&] {
            ran_elsewhere = std::this_thread::get_id() != main_thread;
            return CommandOutcome::value(std::vector<std::string>{"/tmp/a.stl"});
        }, "Внутренняя ошибка распаковки: ", [&](CommandOutcome o) { got["ok"] = o; });
        pool.submit([]() -> CommandOutcome { throw std::runtime_error("нет места"); },
                    "Внутренняя ошибка задачи: ", [&](CommandOutcome o) { got["throws"] = o; });
        // An int is not a std::exception and has no message, so the prefix is followed by a fixed
        // text for unknown errors.
        pool.submit([]() -> CommandOutcome { throw 7; }, "Внутренняя ошибка задачи: ",
                    [&](CommandOutcome o) { got["odd"] = o; });
        main.run_when(3);
    }
    EXPECT_TRUE(ran_elsewhere);
    EXPECT_TRUE(got["ok"].ok);
    EXPECT_EQ(got["ok"].text, R"(["/tmp/a.stl"])");
    EXPECT_FALSE(got["throws"].ok);
    EXPECT_EQ(got["throws"].text, "Внутренняя ошибка задачи: нет места");
    EXPECT_EQ(got["odd"].text, "Внутренняя ошибка задачи: неизвестная ошибка");
}

TEST(BlockingPool, QueuedJobsAreCancelledWhenThePoolStops) {
    MainQueue main;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> started;
    std::vector<CommandOutcome> got;
    std::thread opener;
    {
        // With one worker held at the gate, the second job is certain to be still queued when the
        // pool stops.
        BlockingPool pool(1, main.poster());
        pool.submit([&] {
            started.set_value();
            gate.wait();
            return CommandOutcome::null();
        }, "Внутренняя ошибка распаковки: ", [&](CommandOutcome o) { got.push_back(o); });
        // Without this wait the pool could stop before the first job began, and that job would be
        // cancelled too.
        started.get_future().wait();
        pool.submit([] { return CommandOutcome::null(); }, "Внутренняя ошибка распаковки: ",
                    [&](CommandOutcome o) { got.push_back(o); });
        // Lets the running job finish only after the pool has begun to stop.
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            release.set_value();
        });
    }
    opener.join();
    // The pool is gone by now, yet both outcomes are here: the finished job's was posted first,
    // then the cancelled one's.
    main.run_when(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].ok);  // the running job finishes
    EXPECT_FALSE(got[1].ok);
    EXPECT_EQ(got[1].text, std::string("Внутренняя ошибка распаковки: ") + kJobCancelledText);
}

}  // namespace
}  // namespace kestrune
