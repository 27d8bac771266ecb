// A process runner for tests that records what would be started and answers as told.
#pragma once

#include <mutex>

#include "src/process.hpp"

namespace kestrune::testing {

// Both calls append the program and its arguments to a list under one lock and return a preset
// answer, so nothing is started and the timeout is ignored. The lists and answers are public and
// bypass the lock: set answers before the calls and read the lists once those are over.
class RecordingProcesses final : public ProcessRunner {
public:
    struct Call {
        std::string program;
        std::vector<std::string> args;
    };
    std::vector<Call> runs, starts;
    // Starts as a success: an output is present and the error is empty.
    RunResult next_run{ProcessOutput{}, {}};
    std::optional<std::string> next_start_error;

    RunResult run(const std::string& program, const std::vector<std::string>& args,
                  std::chrono::seconds) override {
        std::lock_guard lock(mutex_);
        runs.push_back({program, args});
        return next_run;
    }
    std::optional<std::string> start_detached(const std::string& program,
                                              const std::vector<std::string>& args) override {
        std::lock_guard lock(mutex_);
        starts.push_back({program, args});
        return next_start_error;
    }

private:
    std::mutex mutex_;
};

}  // namespace kestrune::testing
