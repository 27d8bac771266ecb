/*
 * Runs archives through ArchiveCache and checks which models it lists, what lands on disk and
 * which error texts come back. Tests that touch the disk make their own TempDir, write an archive
 * there and point a cache at a subfolder. extract_ok() turns a successful outcome's JSON text into
 * paths; names_in() counts package folders and tree_of() shows the kinds of the unpacked entries.
 * The tests cover name cleaning, size limits, refused entries, reuse and trimming of packages,
 * parallel calls and the permissions of the cache folder.
 */
#include "src/archive.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "archive_fixtures.hpp"
#include "src/process.hpp"
#include "test_support.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveFormat;
using testing::FixtureEntry;
using testing::TempDir;
using testing::read_text;
using testing::write_archive;
using testing::write_text;
using Kind = FixtureEntry::Kind;
using Paths = std::vector<std::string>;

const std::string kStl = "solid t\nendsolid t\n";

// A failed outcome is reported with its text and gives an empty list, so the error text is not
// parsed as JSON.
Paths extract_ok(ArchiveCache& cache, const fs::path& archive) {
    const auto outcome = cache.extract(archive.string());
    EXPECT_TRUE(outcome.ok) << outcome.text;
    if (!outcome.ok) return {};
    return Json::parse(outcome.text).get<Paths>();
}

// The error_code overloads make a missing folder an empty list instead of an exception. The prefix
// "pkg_" also matches "pkg_tmp_", so an empty result for it rules out leftover work folders too.
std::vector<std::string> names_in(const fs::path& dir, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

// Every entry under dir with its kind, links not followed.
std::vector<std::pair<std::string, fs::file_type>> tree_of(const fs::path& dir) {
    std::vector<std::pair<std::string, fs::file_type>> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        // symlink_status() describes the link itself; status() would describe its target and hide
        // the link.
        out.emplace_back(fs::relative(it->path(), dir).string(), it->symlink_status().type());
    }
    return out;
}

TEST(SafeEntryPath, KeepsNamesInsideThePackage) {
    // Nothing as the expected value means the name is refused. Dots count only as a whole
    // component: "..b" and "c..d.stl" are ordinary names, while "a/.." is refused although it
    // would not leave the root.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"a/b.stl", "a/b.stl"},
        {"./a//./b.stl", "a/b.stl"},
        {"dir/", "dir"},
        {"a/..b/c..d.stl", "a/..b/c..d.stl"},
        {"../evil.stl", std::nullopt},
        {"a/../../evil.stl", std::nullopt},
        {"a/..", std::nullopt},
        {"/etc/evil.stl", std::nullopt},
        {"", std::nullopt},
        {"./", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(safe_entry_path(name), expected) << name;
}

TEST(ArchiveLimitsDefault, ScalesWithTheArchiveBetweenAFloorAndACeiling) {
    const std::uint64_t MiB = 1024 * 1024;
    // The expected values fit a factor of 20: 1000 bytes would give 20000 and are raised to 256
    // MiB, 100 MiB gives 2000 MiB, and 1000 MiB would give 20000 MiB and is cut to 4096 MiB.
    EXPECT_EQ(default_archive_limits(1000).max_bytes, 256 * MiB);
    EXPECT_EQ(default_archive_limits(100 * MiB).max_bytes, 2000 * MiB);
    EXPECT_EQ(default_archive_limits(1000 * MiB).max_bytes, 4096 * MiB);
    // Twenty times this value does not fit in 64 bits, so a wrapped product would show up here as
    // a wrong limit.
    EXPECT_EQ(default_archive_limits(~std::uint64_t{0}).max_bytes, 4096 * MiB);
    EXPECT_EQ(default_archive_limits(0).max_entries, 20000u);
}

TEST(ArchiveExtraction, ListsModelsShallowestFirstAndSkipsHiddenAndMacFolders) {
    TempDir dir;
    const auto zip = dir / "pack.zip";
    // Four of the nine entries are expected as models. The Mac folder appears in two spellings to
    // show that case does not matter, and the nested archive is not listed.
    write_archive(zip, {{"models/a.stl", kStl},
                        {"b.obj", "v 0 0 0\n"},
                        {"__MACOSX/._b.obj", "junk"},
                        {"__macosx/x.stl", kStl},
                        {".hidden/c.stl", kStl},
                        {"textures/t.png", "png"},
                        {"models/part10.stl", kStl},
                        {"models/Part2.STL", kStl},
                        {"inner.zip", "zip"}});
    ArchiveCache cache(dir / "cache");
    const auto models = extract_ok(cache, zip);
    ASSERT_EQ(models.size(), 4u);
    // b.obj lies at the top of the archive, so its parent is the package folder itself.
    const fs::path package = fs::path(models[0]).parent_path();
    EXPECT_EQ(package.filename().string().rfind("pkg_", 0), 0u);
    EXPECT_EQ(package.parent_path(), dir / "cache");
    // Depth comes first, then a name order that ignores case and compares digits as numbers: a,
    // Part2, part10. Plain byte order would put Part2 before a.
    EXPECT_EQ(models, (Paths{(package / "b.obj").string(), (package / "models/a.stl").string(),
                             (package / "models/Part2.STL").string(), (package / "models/part10.stl").string()}));
    EXPECT_EQ(read_text(package / "models/a.stl"), kStl);
    EXPECT_EQ(read_text(package / "textures/t.png"), "png");  // side files come along for the models
    EXPECT_TRUE(names_in(dir / "cache", "pkg_tmp_").empty());
}

TEST(ArchiveExtraction, ReadsRealZipAndTarFilesWrittenByOtherTools) {
    TempDir dir;
    // The script gets the two output paths as argv[1] and argv[2]. Its ZIP has Cyrillic names and
    // a material file that must not be listed; its tar has a model two folders down.
    const std::string script =
        "import sys, tarfile, zipfile, io\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('Детали/корпус.stl', 'solid a\\n' * 1000)\n"
        "    z.writestr('Детали/корпус.mtl', 'newmtl m\\n')\n"
        "with tarfile.open(sys.argv[2], 'w:gz') as t:\n"
        "    data = b'ply\\n'\n"
        "    info = tarfile.TarInfo('deep/er/scan.ply'); info.size = len(data)\n"
        "    t.addfile(info, io.BytesIO(data))\n";
    const auto made = system_process_runner().run(
        "python3", {"-c", script, (dir / "py.zip").string(), (dir / "py.tar.gz").string()}, std::chrono::seconds(60));
    // The output is empty when the process gave no result, so the message joins the runner's error
    // with whatever the script printed.
    ASSERT_TRUE(made.output && made.output->exit_code == 0) << made.error << (made.output ? made.output->err : "");

    ArchiveCache cache(dir / "cache");
    const auto from_zip = extract_ok(cache, dir / "py.zip");
    ASSERT_EQ(from_zip.size(), 1u);
    EXPECT_EQ(fs::path(from_zip[0]).filename().string(), "корпус.stl");
    EXPECT_EQ(read_text(from_zip[0]).size(), 8000u);
    const auto from_tar = extract_ok(cache, dir / "py.tar.gz");
    ASSERT_EQ(from_tar.size(), 1u);
    EXPECT_EQ(fs::path(from_tar[0]).parent_path().filename().string(), "er");
}

TEST(ArchiveExtraction, NamesInAnOldCodePageBecomeText) {
    TempDir dir;
    // The bytes 84 and A5 are continuation bytes without a lead, and EC needs two more bytes but
    // is followed by a dot, so each of the three becomes U+FFFD.
    write_archive(dir / "cp866.zip", {{"\x84\xA5\xE2\xA0\xAB\xEC.stl", kStl}});  // "Деталь" in CP866
    ArchiveCache cache(dir / "cache");
    const auto models = extract_ok(cache, dir / "cp866.zip");
    ASSERT_EQ(models.size(), 1u);
    // Invalid sequences become U+FFFD; E2 A0 AB happens to be a valid one and stays.
    EXPECT_EQ(fs::path(models[0]).filename().string(), "\uFFFD\uFFFD\u282B\uFFFD.stl");
    EXPECT_EQ(read_text(models[0]), kStl);
}

TEST(ArchiveExtraction, FailsWithoutModelsAndLeavesNoWorkFolder) {
    TempDir dir;
    // Each archive lacks a model for its own reason: only images, only a nested archive and a
    // project file, or a model name that is really a link.
    const std::vector<std::vector<FixtureEntry>> archives = {
        {{"a.png", "png"}, {"b.jpg", "jpg"}},
        {{"inner.zip", "zip"}, {"job.v3dproj", "{}"}},
        {{"model.stl", "/etc/passwd", Kind::symlink}},
    };
    // One cache serves all three runs, so the final check covers what each of them might leave
    // behind.
    ArchiveCache cache(dir / "cache");
    for (std::size_t i = 0; i < archives.size(); ++i) {
        const auto zip = dir / ("none" + std::to_string(i) + ".zip");
        write_archive(zip, archives[i]);
        const auto outcome = cache.extract(zip.string());
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.text, kNoModelsInArchiveText);
    }
    EXPECT_TRUE(names_in(dir / "cache", "pkg_").empty());
}

TEST(ArchiveExtraction, ReportsMissingAndCorruptArchives) {
    TempDir dir;
    ArchiveCache cache(dir / "cache");
    EXPECT_EQ(cache.extract((dir / "missing.zip").string()).text, "Архив не найден: " + (dir / "missing.zip").string());
    // An existing folder gets the same answer as a missing file, and so does a relative path.
    EXPECT_EQ(cache.extract(dir.path().string()).text, "Архив не найден: " + dir.path().string());
    EXPECT_EQ(cache.extract("relative.zip").text, "Архив не найден: relative.zip");

    // The text opens with the signature of a ZIP entry, but no valid header follows.
    write_text(dir / "broken.zip", "PK\x03\x04 this is not really a zip file at all");
    const auto broken = cache.extract((dir / "broken.zip").string());
    EXPECT_FALSE(broken.ok);
    const std::string prefix = "Не удалось распаковать архив: ";
    EXPECT_EQ(broken.text.rfind(prefix, 0), 0u) << broken.text;
    // Some detail must follow the fixed prefix; its wording is left open.
    EXPECT_GT(broken.text.size(), prefix.size());
    EXPECT_TRUE(names_in(dir / "cache", "pkg_").empty());
}

TEST(ArchiveExtraction, NothingLandsOutsideThePackageAndNoLinkIsWritten) {
    TempDir dir;
    write_text(dir / "secret.txt", "private key");
    // An absolute path within the test's own folder, so that a file written there can be detected.
    const auto outside = (dir / "abs.stl").string();
    // Mixes names that climb out, an absolute name and links with one ordinary model. "up" points
    // to the parent folder and is followed by an entry below it: had the link been created, that
    // model would land beside the package.
    const auto build = [&](ArchiveFormat format) {
        std::vector<FixtureEntry> entries = {
            {"../escaped.stl", kStl},
            {"ok/../../escaped2.stl", kStl},
            {outside, kStl},
            {"link.stl", (dir / "secret.txt").string(), Kind::symlink},
            {"up", "..", Kind::symlink},
            {"up/through-link.stl", kStl},
            {"safe/part.stl", kStl},
        };
        // Only tar gets these two, as the format with entry types for them.
        if (format == ArchiveFormat::tar_gz) {
            entries.push_back({"hard.stl", (dir / "secret.txt").string(), Kind::hardlink});
            entries.push_back({"null.stl", "", Kind::char_device});
        }
        return entries;
    };
    for (const auto format : {ArchiveFormat::zip, ArchiveFormat::tar_gz}) {
        SCOPED_TRACE(format == ArchiveFormat::zip ? "zip" : "tar.gz");
        const auto archive = dir / (format == ArchiveFormat::zip ? "hostile.zip" : "hostile.tar.gz");
        write_archive(archive, build(format), format);
        ArchiveCache cache(dir / "cache");
        const auto models = extract_ok(cache, archive);
        ASSERT_FALSE(models.empty());
        // The first model is safe/part.stl, so the package is two levels up.
        const fs::path package = fs::path(models[0]).parent_path().parent_path();
        // The skipped link "up" leaves a plain folder of that name inside the package.
        EXPECT_EQ(models, (Paths{(package / "safe/part.stl").string(), (package / "up/through-link.stl").string()}));
        // Looks at the whole tree, since a stray link or device need not appear in the model list.
        // A hard link would pass as a regular file here; the exact list above is what rules out
        // hard.stl.
        for (const auto& [name, type] : tree_of(package)) {
            EXPECT_TRUE(type == fs::file_type::regular || type == fs::file_type::directory) << name;
        }
        EXPECT_FALSE(fs::exists(dir / "escaped.stl"));
        EXPECT_FALSE(fs::exists(dir / "escaped2.stl"));
        EXPECT_FALSE(fs::exists(outside));
        // Unchanged content shows that nothing was written through a link to this file.
        EXPECT_EQ(read_text(dir / "secret.txt"), "private key");
    }
}

TEST(ArchiveExtraction, StopsAtTheSizeAndEntryCaps) {
    TempDir dir;
    // Four MiB of zeros pack into less than 64 KiB, so the cap has to act on unpacked bytes, not
    // on the size of the archive.
    write_archive(dir / "bomb.zip", {{"a.stl", std::string(4 * 1024 * 1024, '\0')}});
    EXPECT_LT(fs::file_size(dir / "bomb.zip"), 64u * 1024);
    // The caps are 1 MiB of content and 100 entries.
    ArchiveCache small(dir / "cache", ArchiveLimits{1024 * 1024, 100});
    const auto bomb = small.extract((dir / "bomb.zip").string());
    EXPECT_FALSE(bomb.ok);
    EXPECT_EQ(bomb.text, "Архив слишком велик после распаковки (больше 1 МБ): распаковка остановлена.");

    std::vector<FixtureEntry> many;
    // 101 files of 19 bytes are 1919 bytes, far below the size cap, so only the entry cap can stop
    // this archive.
    for (int i = 0; i < 101; ++i) many.push_back({"f" + std::to_string(i) + ".stl", kStl});
    write_archive(dir / "many.zip", many);
    const auto crowd = small.extract((dir / "many.zip").string());
    EXPECT_EQ(crowd.text, "В архиве слишком много файлов (больше 100): распаковка остановлена.");
    EXPECT_TRUE(names_in(dir / "cache", "pkg_").empty());

    // Just under both caps passes.
    many.pop_back();
    write_archive(dir / "enough.zip", many);
    // Exactly 100 entries are accepted; the 101st is what trips the cap.
    EXPECT_EQ(extract_ok(small, dir / "enough.zip").size(), 100u);
}

TEST(ArchiveCacheReuse, UnchangedArchiveIsNotUnpackedAgainAndATouchedOneIs) {
    TempDir dir;
    const auto zip = dir / "pack.zip";
    write_archive(zip, {{"m.stl", kStl}, {"t.png", "png"}});
    ArchiveCache cache(dir / "cache");
    const auto first = extract_ok(cache, zip);
    ASSERT_EQ(first.size(), 1u);
    const fs::path package = fs::path(first[0]).parent_path();
    // Removing a side file marks the package: it stays missing on a cache hit and returns only
    // with a real unpack.
    fs::remove(package / "t.png");  // an unpack would bring it back

    EXPECT_EQ(extract_ok(cache, zip), first);
    EXPECT_FALSE(fs::exists(package / "t.png"));

    // The content stays the same and only the modification time moves, which must be enough for a
    // new package. Five seconds also show on file systems with coarse timestamps.
    fs::last_write_time(zip, fs::last_write_time(zip) + std::chrono::seconds(5));
    const auto again = extract_ok(cache, zip);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(fs::path(again[0]).parent_path(), package);
    EXPECT_TRUE(fs::exists(fs::path(again[0]).parent_path() / "t.png"));
}

TEST(ArchiveCacheReuse, KeepsTenPackagesAndNeverTheOneItReturns) {
    TempDir dir;
    ArchiveCache cache(dir / "cache");
    // Gives each number its own archive and model name, so each makes a separate package.
    const auto make = [&](int i) {
        const auto zip = dir / ("a" + std::to_string(i) + ".zip");
        write_archive(zip, {{"m" + std::to_string(i) + ".stl", kStl}});
        return zip;
    };
    const auto oldest = make(0);
    const fs::path oldest_package = fs::path(extract_ok(cache, oldest)[0]).parent_path();
    // With the first one this makes twelve packages, two more than are kept.
    for (int i = 1; i < 12; ++i) extract_ok(cache, make(i));
    EXPECT_EQ(names_in(dir / "cache", "pkg_").size(), 10u);
    EXPECT_FALSE(fs::exists(oldest_package));

    // A cache hit on a package older than the ten newest keeps it.
    const auto kept_zip = make(1);
    const auto kept = extract_ok(cache, kept_zip);  // unpacked again: it was trimmed
    const fs::path kept_package = fs::path(kept[0]).parent_path();
    // Backdated by a year, the package is the oldest of all, and the ten archives that follow push
    // it out.
    fs::last_write_time(kept_package, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    for (int i = 12; i < 22; ++i) extract_ok(cache, make(i));
    EXPECT_FALSE(fs::exists(kept_package));
    // The package just returned must survive the trimming that brings the count back to ten.
    const auto back = extract_ok(cache, kept_zip);
    EXPECT_TRUE(fs::exists(back[0]));
    EXPECT_EQ(names_in(dir / "cache", "pkg_").size(), 10u);
}

TEST(ArchiveCacheReuse, SimultaneousExtractionsOfOneArchiveShareOnePackage) {
    TempDir dir;
    const auto zip = dir / "pack.zip";
    std::vector<FixtureEntry> entries;
    // Forty files of 20000 bytes give the unpack some length, so that the threads have a chance to
    // overlap.
    for (int i = 0; i < 40; ++i) entries.push_back({"m" + std::to_string(i) + ".stl", std::string(20000, 'x')});
    write_archive(zip, entries);
    ArchiveCache cache(dir / "cache");
    // Sized before the threads start: each thread writes its own element and the vector never
    // reallocates, so no lock is needed. The results are read only after the joins.
    std::vector<CommandOutcome> outcomes(6);
    std::vector<std::thread> threads;
    for (auto& outcome : outcomes) threads.emplace_back([&] { outcome = cache.extract(zip.string()); });
    for (auto& t : threads) t.join();
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.ok) << outcome.text;
        // Equal texts mean equal paths, so all six calls point into the same package.
        EXPECT_EQ(outcome.text, outcomes[0].text);
    }
    for (const auto& path : Json::parse(outcomes[0].text).get<Paths>()) EXPECT_TRUE(fs::exists(path)) << path;
    // The prefix takes in work folders as well, so a second unpack left unfinished would raise the
    // count.
    EXPECT_EQ(names_in(dir / "cache", "pkg_").size(), 1u);
}

TEST(ArchiveCacheFolder, IsPrivateAndRefusesALinkInItsPlace) {
    TempDir dir;
    write_archive(dir / "pack.zip", {{"m.stl", kStl}});
    fs::create_directories(dir / "open");
    // The folder exists beforehand and is open to everyone, so the cache has to tighten it rather
    // than rely on the mode it would create it with.
    fs::permissions(dir / "open", fs::perms::all);
    ArchiveCache cache(dir / "open");
    extract_ok(cache, dir / "pack.zip");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "open").c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits in the comparison, so those must be clear too.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "planted");
    // The link leads to a real, empty folder, so following it would work. The call has to fail and
    // the target has to stay empty.
    ArchiveCache planted(dir / "planted");
    const auto outcome = planted.extract((dir / "pack.zip").string());
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

}  // namespace
}  // namespace kestrune
