/*
 * Saving is tested from the command down to the disk: hand-built calls go to save_binary_file, and
 * the reply text is checked together with what remains in a temporary folder. A path must first be
 * entered in SaveTargets, either by confirm or by a save dialog dispatched through the
 * CommandTable, and each entry is good for one save. Some tests call write_file_replacing
 * directly, which returns an error text or nothing on success. After a failed write the old
 * content must still be there and no extra file may remain.
 */
#include "src/save.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "src/dialogs.hpp"
#include "test_support.hpp"

namespace kestrune {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The target path travels in the x-file-path header and the body holds the raw file bytes. Without
// a value the header is left out entirely, which differs from sending an empty one.
CommandCall save_call(std::optional<std::string> header, std::string body,
                      std::string type = "application/octet-stream") {
    CommandCall c;
    c.name = "save_binary_file";
    c.content_type = std::move(type);
    if (header) c.headers.emplace_back("x-file-path", *header);
    c.body = std::move(body);
    return c;
}

std::string encode(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned because isalnum and the table index need values from 0 to
    // 255. A byte D0 gives index 13 and index 0, so "%D0"; as a negative char it would index
    // outside the table.
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::vector<std::string> folder_entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    // The order of directory iteration is unspecified, so the names are sorted to make lists
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveBinaryFile, ErrorTexts) {
    TempDir dir;
    SaveTargets targets;
    const std::string missing_folder = (dir / "no-such-folder/out.stl").string();
    // Confirmed so that the write itself is reached and its own error is reported. The single
    // confirmation serves two rows below: the refused JSON call comes first and must not use it
    // up, otherwise the next row would complain about an unchosen path.
    targets.confirm(missing_folder);
    struct Case {
        CommandCall call;
        std::string text;
    };
    // The header is checked before the target: a line break in it counts as no path, and %FF
    // decodes to a byte that is invalid UTF-8 at position 0.
    const Case cases[] = {
        {save_call(std::nullopt, "x"), "Не указан путь сохранения (x-file-path)"},
        {save_call("/tmp/\nx", "x"), "Не указан путь сохранения (x-file-path)"},
        {save_call("%FF", "x"), "Некорректный путь: недопустимая последовательность UTF-8 с байта 0"},
        {save_call(encode(missing_folder), "{}", "application/json"), "Ожидались бинарные данные"},
        {save_call(encode(missing_folder), "x"), "Ошибка записи файла: No such file or directory"},
        {save_call(encode((dir / "never-confirmed.stl").string()), "x"),
         "Некорректный путь: путь не выбран в диалоге сохранения"},
    };
    for (const auto& c : cases) {
        const auto out = save_binary_file(c.call, targets);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.text, c.text);
    }
    // Refused saves create nothing, not even the missing folder.
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

TEST(SaveBinaryFile, WritesCyrillicNamesEmptyBodiesAndReplacesKeepingPermissions) {
    TempDir dir;
    SaveTargets targets;
    const auto cyrillic = dir / "Деталь крышки 2.stl";
    const auto empty = dir / "empty.bin";
    targets.confirm(cyrillic.string());
    targets.confirm(empty.string());

    // The explicit length keeps the NUL inside the body; without it the string would end after
    // "a".
    ASSERT_TRUE(save_binary_file(save_call(encode(cyrillic.string()), std::string("a\0b", 3)), targets).ok);
    EXPECT_EQ(read_text(cyrillic), std::string("a\0b", 3));
    ASSERT_TRUE(save_binary_file(save_call(encode(empty.string()), ""), targets).ok);
    EXPECT_TRUE(std::filesystem::is_regular_file(empty));
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);

    // The save has to carry these permissions over to the new content.
    std::filesystem::permissions(cyrillic, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    targets.confirm(cyrillic.string());  // each save follows its own dialog
    const auto out = save_binary_file(save_call(encode(cyrillic.string()), "replaced"), targets);
    EXPECT_TRUE(out.ok) << out.text;
    // A successful command answers with JSON null.
    EXPECT_EQ(out.text, "null");
    EXPECT_EQ(read_text(cyrillic), "replaced");
    EXPECT_EQ(std::filesystem::status(cyrillic).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"empty.bin", "Деталь крышки 2.stl"}));
}

TEST(SaveBinaryFile, FailedWriteLeavesTheExistingFileIntact) {
    TempDir dir;
    const auto target = dir / "model.glb";
    write_text(target, "previous content");

    // A file-size limit makes the write fail half way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 4096 bytes are far fewer than the 100000 written, so the write starts and then fails. Only
    // the soft limit is lowered, which lets the process raise it again without privileges.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const auto error = write_file_replacing(target.string(), std::string(100000, 'x'));
    // Restored before any assertion, because the limit applies to the whole process and a fatal
    // assertion would leave it in force.
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "File too large");
    EXPECT_EQ(read_text(target), "previous content");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"model.glb"});
}

TEST(SaveBinaryFile, DirectoryTargetAndLinkedTarget) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(write_file_replacing((dir / "folder").string(), "x"), "Is a directory");

    write_text(dir / "real.stl", "old");
    std::filesystem::create_symlink(dir / "real.stl", dir / "link.stl");
    // The file behind the link must change while the link stays. Renaming a new file onto the
    // link's own path would replace the link and leave real.stl with its old content.
    EXPECT_EQ(write_file_replacing((dir / "link.stl").string(), "new"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.stl"));
    EXPECT_EQ(read_text(dir / "real.stl"), "new");
}

TEST(SaveTargets, OnlyPathsChosenInTheSaveDialogAreWritable) {
    TempDir dir;
    testing::FakeShell shell;
    SaveTargets targets;
    CommandTable table;
    // The dialog command enters the chosen path in the same targets object that save_binary_file
    // reads later.
    register_dialog_commands(table, shell, targets);
    const auto chosen = dir / "export.stl";

    CommandCall dialog{kDialogSave, "application/json", {},
                       R"({"title":"Сохранить как .STL","defaultPath":"model.stl","filters":[{"name":"STL","extensions":["stl"]}]})"};
    std::string answer;
    // An empty path acts as a cancelled dialog: the answer is null and nothing becomes writable.
    shell.next_dialog_path = "";
    table.dispatch(dialog, [&](CommandOutcome o) { answer = o.text; });
    EXPECT_EQ(answer, "null");
    EXPECT_FALSE(save_binary_file(save_call(encode(chosen.string()), "solid"), targets).ok);

    shell.next_dialog_path = chosen.string();
    table.dispatch(dialog, [&](CommandOutcome o) { answer = o.text; });
    EXPECT_EQ(answer, Json(chosen.string()).dump());
    // The cancelled dialog was recorded too, so the second request is at index 1.
    ASSERT_EQ(shell.file_dialogs.size(), 2u);
    EXPECT_EQ(shell.file_dialogs[1].default_path, "model.stl");
    EXPECT_EQ(shell.file_dialogs[1].filters[0].extensions, std::vector<std::string>{"stl"});

    // The same file written through an equivalent spelling of its path is accepted.
    const std::string spelled = (dir.path() / "." / "export.stl").string();
    // The extra "." segment has to be normalized away before the path is compared with the
    // confirmed one.
    const auto out = save_binary_file(save_call(encode(spelled), "solid"), targets);
    EXPECT_TRUE(out.ok) << out.text;
    EXPECT_EQ(read_text(chosen), "solid");
    EXPECT_FALSE(save_binary_file(save_call(encode((dir / "other.stl").string()), "x"), targets).ok);

    // The dialog allowed that one save: a later write to the same path needs a new dialog.
    const auto again = save_binary_file(save_call(encode(chosen.string()), "overwritten"), targets);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.text, "Некорректный путь: путь не выбран в диалоге сохранения");
    EXPECT_EQ(read_text(chosen), "solid");
    table.dispatch(dialog, [&](CommandOutcome o) { answer = o.text; });
    EXPECT_TRUE(save_binary_file(save_call(encode(chosen.string()), "second"), targets).ok);
    EXPECT_EQ(read_text(chosen), "second");
}

// Under a file-size limit the host must report the failed write, not be ended by SIGXFSZ, and
// leave neither a temporary file nor a changed target behind. Run in a child process, which
// starts with the default disposition and takes the host's own start-up setting.
TEST(SaveBinaryFile, FileSizeLimitFailsTheSaveWithoutEndingTheProcess) {
    TempDir dir;
    const auto target = dir / "big.glb";
    write_text(target, "previous content");
    // The size limit and the signal setting are changed in the child alone, so the test process
    // keeps its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A child inherits ignored signals, and another test in this process ignores SIGXFSZ.
        // Without this reset the test could pass even if ignore_file_size_signal did nothing.
        std::signal(SIGXFSZ, SIG_DFL);
        ignore_file_size_signal();
        rlimit small{};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        SaveTargets targets;
        targets.confirm(target.string());
        const auto out = save_binary_file(save_call(encode(target.string()), std::string(100000, 'x')), targets);
        // Leaves without running destructors, so the child does not remove the temporary folder
        // that the parent still inspects. Exit code 3 marks a wrong reply.
        _exit(!out.ok && out.text == "Ошибка записи файла: File too large" ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Comes before the exit code is read, since that code has a meaning only after a normal exit.
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not report the size limit";
    EXPECT_EQ(read_text(target), "previous content");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"big.glb"});
}

}  // namespace
}  // namespace kestrune
