// Child processes as the core sees them: an argument vector (never a shell line), no
// standard input, no inherited descriptors. A batch run is waited for with a limit that
// kills the child's whole process group; an interactive start runs in its own session and
// is reaped in the background. host/platform/posix implements it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {

struct ProcessOutput {
    int exit_code = 0;  // 128 + the signal number when the child was killed by one
    std::string out;    // standard output (its last 8 MiB when longer)
    std::string err;    // error output (the same)
};

// Result of a batch run: the output, or one Russian error text.
struct RunResult {
    std::optional<ProcessOutput> output;
    std::string error;
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // run_with_timeout: runs program (an absolute path, or a bare name searched on PATH)
    // with args and both outputs captured. Errors: "Ошибка запуска процесса: {error}",
    // "Превышено время ожидания конвертации ({seconds} с)", "Ошибка ожидания процесса: {error}".
    virtual RunResult run(const std::string& program, const std::vector<std::string>& args,
                          std::chrono::seconds limit) = 0;

    // Starts program with args in a session of its own, with standard input and both outputs
    // on /dev/null, and does not wait for it. Returns the system's error text on failure.
    virtual std::optional<std::string> start_detached(const std::string& program,
                                                      const std::vector<std::string>& args) = 0;
};

// The runner of this operating system.
ProcessRunner& system_process_runner();

// This process's id, as used in the names of work files.
unsigned long current_process_id();

// Texts of run_with_timeout, shared by every implementation.
std::string process_start_error_text(const std::string& error);
std::string process_timeout_text(std::chrono::seconds limit);
std::string process_wait_error_text(const std::string& error);

// Lines of text as written: split at "\n", a "\r" before it dropped, no empty line after a
// final line feed.
std::vector<std::string> text_lines(const std::string& text);

}  // namespace kestrune
