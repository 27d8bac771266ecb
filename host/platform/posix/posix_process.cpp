// The POSIX process runner: posix_spawn with an argument vector, standard input from
// /dev/null, every descriptor above 2 closed in the child, default signal dispositions,
// and the child as the leader of its own process group (batch) or session (interactive).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "src/process.hpp"
#include "src/program_search.hpp"

extern char** environ;

namespace kestrune {
namespace {

using Clock = std::chrono::steady_clock;
// Used by keep_tail: an output may grow to 16 MiB before it is cut back to its last 8 MiB, so the
// erase does not run on every read.
constexpr std::size_t kKeptOutput = 8u << 20;
// Longest pause between two looks at the child, as its exit does not wake poll() by itself.
constexpr auto kPollStep = std::chrono::milliseconds(80);

std::string errno_text(int code) { return std::strerror(code); }

// Ties the init and destroy calls together, so the action list is released when spawn() returns.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&attr_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Can be repeated without harm: -1 marks the descriptor as closed. run() also reads a negative
    // value as "this output has ended".
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // For storing a new descriptor in place. It does not close the one held before, so use it on
    // an empty Fd.
    int* out() { return &fd_; }

private:
    int fd_ = -1;
};

// Spawns program; the outputs go to out_fd/err_fd, or /dev/null when they are -1.
int spawn(const std::string& program, const std::vector<std::string>& args, int out_fd, int err_fd,
          bool own_session, pid_t& pid) {
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    // File actions run in the child in the order they are added. The pipe ends must be duplicated
    // onto 1 and 2 before the closefrom below closes the originals.
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(actions.get(), out_fd, 1);
    } else {
        posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    }
    if (err_fd >= 0) {
        posix_spawn_file_actions_adddup2(actions.get(), err_fd, 2);
    } else {
        posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);

    SpawnAttributes attr;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the signal mask survive exec, so without these two the program would
    // inherit whatever the host ignores or blocks.
    posix_spawnattr_setsigdefault(attr.get(), &all);
    posix_spawnattr_setsigmask(attr.get(), &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_session) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means a new group whose id is the child's own pid, which is what lets run()
        // signal the whole group with kill(-pid).
        posix_spawnattr_setpgroup(attr.get(), 0);
    }
    // The attributes set above take effect only for the flags named here.
    posix_spawnattr_setflags(attr.get(), flags);

    std::vector<char*> argv;
    // The array borrows the strings of `program` and `args`, which must stay unchanged until
    // posix_spawn returns. It starts with the program's own path and ends with a null pointer.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return posix_spawn(&pid, program.c_str(), actions.get(), attr.get(), argv.data(), environ);
}

// The absolute program to start: a bare name is looked up on PATH.
std::optional<std::string> resolve_program(const std::string& program) {
    // Anything with a slash is passed on as given, even a relative path, and a wrong one shows up
    // only as an error from posix_spawn.
    if (program.find('/') != std::string::npos) return program;
    return find_on_system_path(program);
}

void keep_tail(std::string& text) {
    if (text.size() > 2 * kKeptOutput) text.erase(0, text.size() - kKeptOutput);
}

// Follows the shell convention for a child ended by a signal: SIGKILL (9) gives 137, while a
// normal exit gives its own code.
int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Reaps pid, retrying on interruption; returns the status or -1 with errno set.
int reap(pid_t pid, int& status) {
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid) return 0;
        if (r < 0 && errno == EINTR) continue;
        return -1;
    }
}

class PosixProcessRunner final : public ProcessRunner {
public:
    // Runs the program to its end and collects both outputs, polling in one thread so that a child
    // filling one pipe is not stuck while the other is read. Success needs both the child's exit
    // and the end of both pipes. On a timeout or a wait error the group is killed, the child
    // reaped and only an error text returned, without the output gathered so far.
    RunResult run(const std::string& program, const std::vector<std::string>& args,
                  std::chrono::seconds limit) override {
        const auto resolved = resolve_program(program);
        if (!resolved) return {std::nullopt, process_start_error_text(errno_text(ENOENT))};
        Fd out_read, out_write, err_read, err_write;
        int out_pipe[2], err_pipe[2];
        // O_CLOEXEC keeps these ends out of programs spawned from other threads; the copies dup2
        // makes on 1 and 2 do not carry the flag.
        if (::pipe2(out_pipe, O_CLOEXEC) != 0) return {std::nullopt, process_start_error_text(errno_text(errno))};
        *out_read.out() = out_pipe[0];
        *out_write.out() = out_pipe[1];
        if (::pipe2(err_pipe, O_CLOEXEC) != 0) return {std::nullopt, process_start_error_text(errno_text(errno))};
        *err_read.out() = err_pipe[0];
        *err_write.out() = err_pipe[1];

        pid_t pid = 0;
        const int spawn_error = spawn(*resolved, args, out_write.get(), err_write.get(), false, pid);
        // The parent's write ends must go before reading starts, or the pipes would never report
        // their end. This is done on a failed spawn too.
        out_write.reset();
        err_write.reset();
        if (spawn_error != 0) return {std::nullopt, process_start_error_text(errno_text(spawn_error))};

        ProcessOutput output;
        const auto deadline = Clock::now() + limit;
        bool exited = false;
        for (;;) {
            if (!exited) {
                // Seen without reaping, so the group id cannot be reused before the kill below.
                siginfo_t info{};
                // With WNOHANG the call also succeeds when the child is still running, and then
                // si_pid stays 0; that is why the pid is compared below.
                if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
                    errno != EINTR) {
                    const int code = errno;
                    ::kill(-pid, SIGKILL);
                    int status = 0;
                    reap(pid, status);
                    return {std::nullopt, process_wait_error_text(errno_text(code))};
                }
                if (info.si_pid == pid) {
                    exited = true;
                    ::kill(-pid, SIGKILL);  // what the child left running in its group
                }
            }
            // Output can still sit in the pipes after the exit, so the loop goes on until both are
            // drained. The deadline keeps applying meanwhile.
            if (exited && out_read.get() < 0 && err_read.get() < 0) break;

            const auto now = Clock::now();
            if (now >= deadline) {
                ::kill(-pid, SIGKILL);
                int status = 0;
                reap(pid, status);
                return {std::nullopt, process_timeout_text(limit)};
            }
            const auto step = std::min<Clock::duration>(kPollStep, deadline - now);
            // The cast drops fractions of a millisecond, and the added 1 avoids a zero wait that
            // would spin: 0.4 ms left gives 1, a full step gives 81.
            const int wait_ms = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(step).count()) + 1;
            pollfd fds[2];
            nfds_t count = 0;
            Fd* sources[2];
            std::string* sinks[2];
            if (out_read.get() >= 0) {
                fds[count] = {out_read.get(), POLLIN, 0};
                sources[count] = &out_read;
                sinks[count++] = &output.out;
            }
            if (err_read.get() >= 0) {
                fds[count] = {err_read.get(), POLLIN, 0};
                sources[count] = &err_read;
                sinks[count++] = &output.err;
            }
            // The child has closed both outputs but still runs, so only its exit or the deadline
            // is left to wait for.
            if (count == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
                continue;
            }
            if (::poll(fds, count, wait_ms) < 0 && errno != EINTR) {
                const int code = errno;
                ::kill(-pid, SIGKILL);
                int status = 0;
                reap(pid, status);
                return {std::nullopt, process_wait_error_text(errno_text(code))};
            }
            for (nfds_t i = 0; i < count; ++i) {
                // Any event leads to a read, not just POLLIN: a closed pipe may report only
                // POLLHUP, and the read returning 0 is what closes our end.
                if (fds[i].revents == 0) continue;
                char buffer[65536];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                    keep_tail(*sinks[i]);
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    sources[i]->reset();
                }
            }
        }
        // Collects the child that WNOWAIT left as a zombie; its status gives the exit code.
        int status = 0;
        if (reap(pid, status) != 0) return {std::nullopt, process_wait_error_text(errno_text(errno))};
        output.exit_code = exit_code_of(status);
        return {std::move(output), {}};
    }

    std::optional<std::string> start_detached(const std::string& program,
                                              const std::vector<std::string>& args) override {
        const auto resolved = resolve_program(program);
        if (!resolved) return errno_text(ENOENT);
        pid_t pid = 0;
        // No output pipes and a session of its own, so the program has no controlling terminal and
        // is outside the host's process group.
        const int spawn_error = spawn(*resolved, args, -1, -1, true, pid);
        if (spawn_error != 0) return errno_text(spawn_error);
        // Reaped in the background so it never lingers as a zombie; not waited for otherwise.
        std::thread([pid] {
            int status = 0;
            reap(pid, status);
        }).detach();
        return std::nullopt;
    }
};

}  // namespace

unsigned long current_process_id() { return static_cast<unsigned long>(::getpid()); }

ProcessRunner& system_process_runner() {
    static PosixProcessRunner runner;
    return runner;
}

}  // namespace kestrune
