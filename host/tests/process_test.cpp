/*
 * Runs real programs, mostly small shell scripts, through the system process runner and looks at
 * what is left behind. The tests for run cover arguments, both outputs, exit codes, start errors,
 * the time limit and the killing of helpers; one test covers detached starts. Scripts pass process
 * ids back through files in a temporary folder, and eventually polls until those processes are
 * gone.
 */
#include "src/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "test_support.hpp"

namespace kestrune {
namespace {

using testing::TempDir;
using testing::read_text;
using std::chrono::seconds;

// The "sh" after the script becomes $0, so the extra arguments start at $1.
RunResult sh(const std::string& script, std::vector<std::string> extra = {}, seconds limit = seconds(30)) {
    std::vector<std::string> args = {"-c", script, "sh"};
    args.insert(args.end(), extra.begin(), extra.end());
    return system_process_runner().run("/bin/sh", args, limit);
}

// Waits (bounded) until a condition holds; the assertion is on the condition, not on time.
bool eventually(const std::function<bool()>& condition) {
    // 200 rounds of 50 ms make about ten seconds, followed by one last check.
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

bool process_exists(pid_t pid) {
    // Signal 0 delivers nothing and just asks whether the process id exists.
    if (::kill(pid, 0) != 0) return false;
    // A zombie still answers kill; it is gone for every purpose that matters here.
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself contain spaces or ")", so the state is
    // read two characters after the last ")": in "12 (sh) Z 1" that is "Z". Text without a ")"
    // counts as gone.
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(ProcessRunner, PassesArgumentsVerbatimAndCapturesBothOutputs) {
    // The quotes, "$HOME" and "*" must come back untouched, which shows that the runner puts no
    // expansion of its own between caller and program.
    const auto r = sh("printf '%s\\n' \"$@\"; echo oops >&2; exit 3", {"a b", "'q'", "$HOME", "*", "-x"});
    ASSERT_TRUE(r.output) << r.error;
    EXPECT_EQ(r.output->out, "a b\n'q'\n$HOME\n*\n-x\n");
    EXPECT_EQ(r.output->err, "oops\n");
    EXPECT_EQ(r.output->exit_code, 3);

    // Death by a signal is still an output, not an error: signal 9 gives 128 + 9 = 137.
    const auto killed = sh("kill -9 $$");
    ASSERT_TRUE(killed.output) << killed.error;
    EXPECT_EQ(killed.output->exit_code, 128 + 9);

    // A bare name is searched on PATH.
    const auto echoed = system_process_runner().run("echo", {"found"}, seconds(30));
    ASSERT_TRUE(echoed.output) << echoed.error;
    EXPECT_EQ(echoed.output->out, "found\n");
}

TEST(ProcessRunner, GivesNoStandardInputAndNoInheritedDescriptors) {
    TempDir dir;
    // A descriptor of ours without close-on-exec, at a number the shell does not use itself.
    const int fd = ::open((dir.path() / "secret").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // dup2 leaves the copy without close-on-exec, so a plain fork and exec would hand 100 on to
    // the child.
    ASSERT_EQ(::dup2(fd, 100), 100);
    // "cat" ends at once only if standard input is at its end; otherwise it would hold the script
    // until the time limit.
    const auto r = sh("cat; test -e /proc/$$/fd/100 && echo inherited || echo clean");
    ::close(100);
    ::close(fd);
    ASSERT_TRUE(r.output) << r.error;
    EXPECT_EQ(r.output->out, "clean\n");
}

TEST(ProcessRunner, ReportsAProgramThatCannotStart) {
    const auto r = system_process_runner().run("/nonexistent/tool", {}, seconds(5));
    EXPECT_FALSE(r.output);
    EXPECT_EQ(r.error, "Ошибка запуска процесса: No such file or directory");
    // A name not found on PATH gives the same error as a missing full path.
    const auto bare = system_process_runner().run("kestrune-no-such-tool", {}, seconds(5));
    EXPECT_EQ(bare.error, "Ошибка запуска процесса: No such file or directory");
}

TEST(ProcessRunner, TimeoutKillsTheWholeProcessGroup) {
    TempDir dir;
    const auto pid_file = (dir.path() / "pid").string();
    // The script waits for its background sleep, so both are alive at the limit of 1 s. Killing
    // the shell alone would leave the sleep running.
    const auto r = sh("sleep 60 & echo $! > \"$1\"; wait", {pid_file}, seconds(1));
    EXPECT_FALSE(r.output);
    EXPECT_EQ(r.error, "Превышено время ожидания конвертации (1 с)");
    const pid_t grandchild = std::stoi(read_text(pid_file));
    EXPECT_TRUE(eventually([&] { return !process_exists(grandchild); }));
}

TEST(ProcessRunner, EndsWhenTheChildEndsEvenIfItLeftAHelperHoldingTheOutput) {
    TempDir dir;
    const auto pid_file = (dir.path() / "pid").string();
    // The sleep inherits the output, so reading to its end would take 60 s. The runner has to stop
    // at the shell's exit and then end the helper: the check below waits about ten seconds, far
    // less than the sleep lasts.
    const auto r = sh("sleep 60 & echo $! > \"$1\"; echo done", {pid_file}, seconds(60));
    ASSERT_TRUE(r.output) << r.error;
    EXPECT_EQ(r.output->out, "done\n");
    const pid_t helper = std::stoi(read_text(pid_file));
    EXPECT_TRUE(eventually([&] { return !process_exists(helper); }));
}

TEST(ProcessRunner, StartsInteractiveProgramsDetachedInTheirOwnSession) {
    TempDir dir;
    const auto out = (dir.path() / "session").string();
    const int fd = ::open((dir.path() / "secret").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_EQ(::dup2(fd, 100), 100);
    // Field 6 of the stat file is the session id. The result is written to a ".part" file and then
    // renamed, so once the final name exists its content is complete.
    const auto error = system_process_runner().start_detached(
        "/bin/sh", {"-c",
                    "s=$(cut -d' ' -f6 /proc/$$/stat); f=clean; test -e /proc/$$/fd/100 && f=inherited; "
                    "echo \"$$ $s $f\" > \"$1.part\"; mv \"$1.part\" \"$1\"",
                    "sh", out});
    ::close(100);
    ::close(fd);
    ASSERT_FALSE(error) << *error;
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(out); }));
    std::istringstream fields(read_text(out));
    std::string pid, session, descriptors;
    fields >> pid >> session >> descriptors;
    EXPECT_EQ(pid, session);  // the session leader
    EXPECT_EQ(descriptors, "clean");
    // Reaped in the background: no zombie remains.
    EXPECT_TRUE(eventually([&] { return !process_exists(std::stoi(pid)); }));

    // Here the system's text comes back alone, without the prefix that run puts before it.
    EXPECT_EQ(system_process_runner().start_detached("/nonexistent/app", {}), "No such file or directory");
}

TEST(TextLines, SplitsLikeWrittenLines) {
    using Lines = std::vector<std::string>;
    // A final line end adds no empty last line, and empty text gives no lines at all. Empty lines
    // before text are kept, and the carriage return of a CRLF is dropped.
    EXPECT_EQ(text_lines(""), Lines{});
    EXPECT_EQ(text_lines("a\nb"), (Lines{"a", "b"}));
    EXPECT_EQ(text_lines("a\r\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(text_lines("\n\nc\n"), (Lines{"", "", "c"}));
}

}  // namespace
}  // namespace kestrune
