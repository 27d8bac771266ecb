/*
 * Pins how command-line arguments turn into the model opened at startup. The tests put real files,
 * folders and symlinks into a temporary folder, pass argument lists whose first entry is the
 * program name, and compare the resulting path strings exactly. The last tests cover the path
 * conversion by itself and the state that hands the chosen path over a single time.
 */
#include "src/startup.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "test_support.hpp"

namespace kestrune {
namespace {

using testing::TempDir;
using testing::write_text;

TEST(StartupFile, FirstExistingFileAfterOptionsWins) {
    TempDir dir;
    const auto part = dir / "part.stl";
    const auto other = dir / "other.stl";
    write_text(part, "solid");
    write_text(other, "solid");
    // Both models exist, so only their order on the command line decides between them.
    const auto chosen =
        choose_startup_file({"kestrune", "-flag", "--automation", part.string(), other.string()});
    EXPECT_EQ(chosen, part.string());
}

TEST(StartupFile, SkipsFoldersMissingFilesLinksToFoldersAndEmptyArguments) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_directory_symlink(dir / "folder", dir / "link-to-folder");
    write_text(dir / "model.obj", "v 0 0 0");
    // Links are followed before the check, so a link to a folder counts as a folder.
    EXPECT_EQ(choose_startup_file({"kestrune", (dir / "folder").string(),
                                   (dir / "link-to-folder").string(), (dir / "missing.stl").string(),
                                   ""}),
              std::nullopt);
    // A missing file does not end the search; the next argument still gets its turn.
    EXPECT_EQ(choose_startup_file({"kestrune", (dir / "missing.stl").string(),
                                   (dir / "model.obj").string()}),
              (dir / "model.obj").string());
    EXPECT_EQ(choose_startup_file({"kestrune"}), std::nullopt);
}

TEST(StartupFile, ModelArgumentsAreSortedIntoFilesMissingPathsAndFolders) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_directory_symlink(dir / "folder", dir / "link-to-folder");
    write_text(dir / "a.stl", "solid");
    write_text(dir / "b.obj", "v 0 0 0");
    const auto models = read_command_line_models(
        {"kestrune", "--automation", (dir / "missing.stl").string(), (dir / "a.stl").string(), "",
         (dir / "folder").string(), (dir / "b.obj").string(), (dir / "link-to-folder").string()});
    // Each list keeps the command-line order. The option and the empty argument land in none of
    // the three.
    EXPECT_EQ(models.files, (std::vector{(dir / "a.stl").string(), (dir / "b.obj").string()}));
    EXPECT_EQ(models.missing, std::vector{(dir / "missing.stl").string()});
    EXPECT_EQ(models.folders,
              (std::vector{(dir / "folder").string(), (dir / "link-to-folder").string()}));
}

TEST(StartupFile, RelativeArgumentBecomesAbsoluteAndNormalized) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    write_text(dir / "part.stl", "solid");
    // The current folder belongs to the whole process, so it is put back before the temporary
    // folder is deleted.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir / "sub");
    // From sub, ../part.stl becomes sub/../part.stl under the temporary folder, which normalizes
    // to part.stl directly in it.
    const auto plain = choose_startup_file({"kestrune", "../part.stl"});
    std::filesystem::current_path(dir.path());
    const auto dotted = choose_startup_file({"kestrune", "./part.stl"});
    std::filesystem::current_path(previous);
    EXPECT_EQ(plain, (dir / "part.stl").string());
    EXPECT_EQ(dotted, (dir / "part.stl").string());
}

TEST(StartupFile, NonUtf8FileNameIsReplacedCharacterwise) {
    TempDir dir;
    // The literal is split because the e after \xFF would otherwise be read as another hex digit.
    const std::string name = "mod\xFF" "el.stl";
    write_text(dir / name, "solid");
    const auto chosen = choose_startup_file({"kestrune", (dir / name).string()});
    // The single bad byte becomes U+FFFD, three bytes in UTF-8, so the returned text no longer
    // spells the name on disk.
    EXPECT_EQ(chosen, (dir / "mod\xEF\xBF\xBD" "el.stl").string());
}

TEST(StartupFile, VerbatimWindowsPathIsKeptAsGiven) {
    EXPECT_EQ(make_absolute_path("\\\\?\\C:\\models\\part.stl"), "\\\\?\\C:\\models\\part.stl");
    // The .. is resolved in the text alone, and the path does not have to exist.
    EXPECT_EQ(make_absolute_path("/already/absolute/../x.stl"), "/already/x.stl");
}

TEST(StartupFile, StateDeliversThePathOnce) {
    StartupFileState state(std::string("/models/part.stl"));
    EXPECT_EQ(state.take(), "/models/part.stl");
    EXPECT_EQ(state.take(), std::nullopt);
    StartupFileState empty(std::nullopt);
    EXPECT_EQ(empty.take(), std::nullopt);
}

}  // namespace
}  // namespace kestrune
