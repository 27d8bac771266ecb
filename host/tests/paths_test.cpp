/*
 * Covers the path rules from text to disk: lower-casing, splitting and joining, natural ordering,
 * then the folder listings, file records, resource lookup and MTL lookup built on paths. Most disk
 * tests use a fresh temporary folder with real files, links and FIFOs, and call the functions
 * directly or through a CommandTable. The last test uses the in-memory file system, because its
 * short reads are hard to provoke on a real disk.
 */
#include "src/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "memory_file_system.hpp"
#include "src/path_text.hpp"
#include "src/unicode_text.hpp"
#include "test_support.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

std::string str(const fs::path& p) { return p.string(); }

// The time is first widened to the system clock's own duration and then moved to the file clock,
// which is what last_write_time takes.
fs::file_time_type file_time(std::chrono::sys_time<std::chrono::milliseconds> t) {
    return std::chrono::file_clock::from_sys(std::chrono::time_point_cast<std::chrono::system_clock::duration>(t));
}

TEST(UnicodeLower, MapsTheCoveredBlocks) {
    // The result may differ in length from the input: "İ" is two bytes and becomes "i" plus a
    // combining dot, three bytes. Code that maps offsets between the two texts cannot assume they
    // match.
    const std::pair<std::string, std::string> cases[] = {
        {"PART-7.STL", "part-7.stl"},
        {"ÀÉÎÕÜÞ ß×÷ſ", "àéîõüþ ß×÷ſ"},
        {"ĀĞŁŇŊŸŹ", "āğłňŋÿź"},
        {"İ", "i\xCC\x87"},
        {"ΆΈΪΫϏϴϹ", "άέϊϋϗθϲ"},
        {"ΟΔΟΣ ΣΑ Σ ΑΣ' ΑΣ.stl", "οδος σα σ ας' ασ.stl"},  // final sigma only at a word end
        {"ЁЖЯЇҐӀѢӐԀ", "ёжяїґӏѣӑԁ"},
        {"ԱՖ ẞḀỸ", "աֆ ßḁỹ"},
        {"\xE2\x84\xAA \xE2\x84\xA6 \xE2\x84\xAB Ⅻ Ⓐ ＡＺ", "k ω å ⅻ ⓐ ａｚ"},  // Kelvin, Ohm, Angstrom signs
        {"A\xFF" "B\xD0", "a\xFF" "b\xD0"},  // bytes that are not UTF-8 stay
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(unicode_lower(in), out) << in;
    // The no-break space (C2 A0) and the ideographic space (E3 80 80) are trimmed like ASCII
    // blanks; the space inside the text stays.
    EXPECT_EQ(trim_white_space("\xC2\xA0\t mtllib a.mtl \xE3\x80\x80"), "mtllib a.mtl");
}

TEST(PathText, SplitsPosixAndWindowsForms) {
    struct Case {
        std::string path;
        std::optional<std::string> parent, name;
    };
    // A backslash separates only in a Windows path; in "/home/a\b.stl" it belongs to the name.
    // Roots, including a server with its share, have neither parent nor name. A bare name has an
    // empty parent, which is not the same as none, and ".." has a parent but no name.
    const Case cases[] = {
        {"/home/u/a.stl", "/home/u", "a.stl"},
        {"/a.stl", "/", "a.stl"},
        {"/home/u/", "/home", "u"},
        {"/", std::nullopt, std::nullopt},
        {"a.stl", "", "a.stl"},
        {"/home/a\\b.stl", "/home", "a\\b.stl"},
        {"C:\\Users\\a b\\m.STL", "C:\\Users\\a b", "m.STL"},
        {"C:\\m.stl", "C:\\", "m.stl"},
        {"C:\\", std::nullopt, std::nullopt},
        {"\\\\server\\share\\dir\\f.glb", "\\\\server\\share\\dir", "f.glb"},
        {"\\\\server\\share\\f.glb", "\\\\server\\share\\", "f.glb"},
        {"\\\\server\\share\\", std::nullopt, std::nullopt},
        {"/home/..", "/home", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parent_path_text(c.path), c.parent) << c.path;
        EXPECT_EQ(file_name_text(c.path), c.name) << c.path;
    }
    // The separator follows the form of the folder and is left out where the folder already ends
    // with one.
    EXPECT_EQ(join_path_text("C:\\", "m.stl"), "C:\\m.stl");
    EXPECT_EQ(join_path_text("\\\\server\\share\\dir", "f.glb"), "\\\\server\\share\\dir\\f.glb");
    EXPECT_EQ(join_path_text("/home/u", "a.stl"), "/home/u/a.stl");
    EXPECT_EQ(join_path_text("/", "a.stl"), "/a.stl");
}

TEST(NaturalNameOrder, ComparesDigitRunsAsNumbersAndTextWithoutCase) {
    // Names are compared run by run. "a1.stl" begins with the text run "a", which sorts before the
    // longer run "a.stl", so it comes first. A name that starts with text comes before one that
    // starts with digits, hence "x.stl" before "1x.stl".
    const std::pair<Paths, Paths> cases[] = {
        {{"/m/part10.stl", "/m/part2.stl", "/m/Part1.STL"}, {"/m/Part1.STL", "/m/part2.stl", "/m/part10.stl"}},
        {{"/m/a.stl", "/m/a1.stl"}, {"/m/a1.stl", "/m/a.stl"}},
        {{"/m/1x.stl", "/m/x.stl"}, {"/m/x.stl", "/m/1x.stl"}},
        {{"/m/b01.stl", "/m/B1.stl", "/m/b1.stl"}, {"/m/b01.stl", "/m/B1.stl", "/m/b1.stl"}},  // equal keys keep order
        {{"/m/1.stl", "/m/99999999999999999999.stl"}, {"/m/99999999999999999999.stl", "/m/1.stl"}},  // overflow is 0
        {{"/m/Деталь 10.stl", "/m/деталь 2.stl", "/m/ДЕТАЛЬ 1.stl"}, {"/m/ДЕТАЛЬ 1.stl", "/m/деталь 2.stl", "/m/Деталь 10.stl"}},
        {{"/m/b.stl", "/m/\xFF.stl"}, {"/m/\xFF.stl", "/m/b.stl"}},  // no UTF-8 name: no runs
        {{"/z/b.stl", "/a/c.stl"}, {"/z/b.stl", "/a/c.stl"}},        // the file name alone counts
        {{"/m/a.stl", "/m/a"}, {"/m/a", "/m/a.stl"}},
    };
    // Takes a copy of the pair, since the function sorts in place and the table is const.
    for (auto [in, out] : cases) {
        natural_name_order(in);
        EXPECT_EQ(in, out);
    }
}

CommandOutcome call(const CommandTable& table, const std::string& name, const Json& args) {
    // Starts as a failure with a marker text, so a missing reply shows up in the comparison that
    // follows.
    CommandOutcome out{false, "<no reply>"};
    table.dispatch({name, "application/json", {}, args.dump()}, [&](CommandOutcome o) { out = std::move(o); });
    return out;
}

class ModelFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The names give the filters something to decide: model and package extensions in both
        // cases, a foreign extension, no extension, and ".stl", which is all stem and has no
        // extension.
        for (const char* name : {"part10.stl", "part2.stl", "Part1.STL", "notes.txt", "model.zip", "job.v3dproj",
                                 "Pack.ZIP", "README", ".stl"}) {
            testing::write_text(dir / name, "x");
        }
        // A folder named like a model must be left out, and so must a link to it, while a link to
        // a file counts. The kind is therefore judged through the link, not by the name.
        fs::create_directory(dir / "folder.stl");
        fs::create_directory_symlink(dir / "folder.stl", dir / "link-to-folder.obj");
        fs::create_symlink(dir / "part2.stl", dir / "link-to-file.ply");
    }
    testing::TempDir dir;
};

TEST_F(ModelFolder, SiblingsIncludePackagesAndFolderListingsLeaveThemOut) {
    const Paths siblings = list_sibling_models(disk_file_system(), str(dir / "part2.stl"));
    // The order ignores case and reads digits as numbers: Part1, part2, part10. The file asked
    // about is part of its own sibling list.
    EXPECT_EQ(siblings, (Paths{str(dir / "job.v3dproj"), str(dir / "link-to-file.ply"), str(dir / "model.zip"),
                               str(dir / "Pack.ZIP"), str(dir / "Part1.STL"), str(dir / "part2.stl"),
                               str(dir / "part10.stl")}));
    const Paths folder = list_folder_models(disk_file_system(), str(dir.path()));
    EXPECT_EQ(folder, (Paths{str(dir / "link-to-file.ply"), str(dir / "Part1.STL"), str(dir / "part2.stl"),
                             str(dir / "part10.stl")}));
    // A trailing slash must not lead to a doubled separator in the results.
    EXPECT_EQ(list_folder_models(disk_file_system(), str(dir.path()) + "/"), folder);

    EXPECT_EQ(list_folder_models(disk_file_system(), str(dir / "missing")), Paths{});
    // The root has no parent and a bare name has an empty one; both give an empty list, not an
    // error.
    EXPECT_EQ(list_sibling_models(disk_file_system(), "/"), Paths{});
    EXPECT_EQ(list_sibling_models(disk_file_system(), "part2.stl"), Paths{});
}

TEST_F(ModelFolder, CommandsAnswerWithJsonAndReplaceInvalidUtf8) {
    // File names on Linux may hold bytes that are not UTF-8, but JSON text may not. The answer
    // carries U+FFFD instead, so that path no longer names the file on disk.
    testing::write_text(dir / "a\xFF.stl", "x");
    CommandTable table;
    register_file_query_commands(table);
    const auto out = call(table, "list_folder_models", {{"dirPath", str(dir.path())}});
    ASSERT_TRUE(out.ok) << out.text;
    const Json list = Json::parse(out.text);
    // The four models of the plain folder listing and the new file, which sorts first because a
    // name that is not UTF-8 has no runs to compare.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], str(dir.path()) + "/a\xEF\xBF\xBD.stl");

    EXPECT_EQ(call(table, "list_sibling_models", {{"path", str(dir / "nope" / "x.stl")}}).text, "[]");
    EXPECT_EQ(call(table, "check_sibling_mtl", {{"objPath", str(dir / "x.obj")}}).text, "null");
    const auto bad = call(table, "list_folder_models", {{"path", "/x"}});
    EXPECT_EQ(bad.text, "Неверные аргументы команды list_folder_models: нет обязательного ключа «dirPath»");
}

TEST(FileMeta, RecordOfARealFile) {
    testing::TempDir dir;
    const fs::path file = dir / "Деталь.Tar.STL";
    testing::write_text(file, "solid x\n");
    // The odd 1234 ms show that the record keeps milliseconds and does not round to seconds.
    const auto when = std::chrono::sys_days{std::chrono::year{2024} / 3 / 15} + std::chrono::milliseconds(1234);
    fs::last_write_time(file, file_time(when));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();

    // The stem loses just the last extension, and the extension is in lower case while the name
    // keeps its own. "solid x\n" is 8 bytes.
    const nlohmann::ordered_json expected{{"path", str(file)},   {"name", "Деталь.Tar.STL"},
                                                 {"stem", "Деталь.Tar"}, {"ext", "stl"},
                                                 {"size", 8},          {"modifiedMs", ms},
                                                 {"dir", str(dir.path())}};
    const auto meta = get_file_meta(str(file));
    ASSERT_TRUE(meta.ok) << meta.text;
    EXPECT_EQ(meta.text, expected.dump());  // keys in record order, not sorted

    struct Case {
        std::string name, stem, ext;
    };
    // A leading dot starts no extension, so ".bashrc" is all stem. Lower-casing goes beyond ASCII:
    // "ÉTAPE" gives "étape".
    for (const Case& c : {Case{"README", "README", ""}, Case{".bashrc", ".bashrc", ""}, Case{"Мост.ÉTAPE", "Мост", "étape"}}) {
        testing::write_text(dir / c.name, "");
        const Json record = Json::parse(get_file_meta(str(dir / c.name)).text);
        EXPECT_EQ(record["stem"], c.stem);
        EXPECT_EQ(record["ext"], c.ext);
        EXPECT_EQ(record["size"], 0);
    }

    const fs::path old = dir / "old.stl";
    testing::write_text(old, "x");
    // A time before 1970 would be negative in milliseconds; the record gives 0 instead.
    fs::last_write_time(old, file_time(std::chrono::sys_days{std::chrono::year{1960} / 1 / 1}));
    EXPECT_EQ(Json::parse(get_file_meta(str(old)).text)["modifiedMs"], 0);
}

TEST(FileMeta, FoldersAndMissingFilesAreNotFound) {
    testing::TempDir dir;
    // The FIFO exists but is no regular file, so it gets the same answer as a missing path. A
    // plain blocking open would wait here for a writer.
    ASSERT_EQ(::mkfifo((dir / "pipe.stl").c_str(), 0600), 0);
    for (const std::string& path : {str(dir.path()), str(dir / "missing.stl"), str(dir / "pipe.stl"), std::string()}) {
        const auto meta = get_file_meta(path);
        EXPECT_FALSE(meta.ok);
        EXPECT_EQ(meta.text, "Файл не найден: " + path);
    }
}

TEST(ResourceResolver, FindsSideFilesInOtherCaseAndTextureFolders) {
    testing::TempDir root;
    const fs::path model = root / "project" / "model";
    fs::create_directories(model / "Textures");
    fs::create_directories(root / "project" / "maps");
    fs::create_directory(model / "dir.png");
    testing::write_text(model / "model.obj", "o");
    testing::write_text(model / "Textures" / "Wood.PNG", "tex");
    testing::write_text(root / "project" / "stone.jpg", "up");
    testing::write_text(root / "project" / "maps" / "METAL.tga", "maps");
    testing::write_text(model / "Bark.png", "same folder");
    testing::write_text(model / "textures-bark.png", "");
    const FileSystem& disk = disk_file_system();
    const auto find = [&](const fs::path& p) { return resolve_resource_path(disk, str(p)); };

    // The lookups go step by step further out: the exact path, the same folder in another case,
    // its texture folder, the parent folder, and the parent's "maps" folder.
    EXPECT_EQ(find(model / "model.obj"), str(model / "model.obj"));
    EXPECT_EQ(find(model / "BARK.PNG"), str(model / "Bark.png"));
    EXPECT_EQ(find(model / "wood.png"), str(model / "Textures" / "Wood.PNG"));
    EXPECT_EQ(find(model / "stone.jpg"), str(root / "project" / "stone.jpg"));
    EXPECT_EQ(find(model / "metal.TGA"), str(root / "project" / "maps" / "METAL.tga"));
    EXPECT_EQ(find(model / "dir.png"), std::nullopt);  // a folder is never a side file
    EXPECT_EQ(find(model / "missing.png"), std::nullopt);
    EXPECT_EQ(find(model / "\xFF.png"), std::nullopt);

    // The model's own texture folder comes before its parent folder.
    testing::write_text(root / "project" / "wood.png", "parent");
    EXPECT_EQ(find(model / "wood.png"), str(model / "Textures" / "Wood.PNG"));
}

class MtlFolder : public ::testing::Test {
protected:
    // Files from earlier cases stay in the folder. Apart from "fallback.obj", no OBJ in the case
    // table has an MTL with its stem, so any other hit must come from the statement.
    std::optional<std::string> mtl_of(const std::string& obj_name, const std::string& content) {
        testing::write_text(dir / "obj" / obj_name, content);
        return check_sibling_mtl(disk_file_system(), str(dir / "obj" / obj_name));
    }
    void SetUp() override {
        fs::create_directories(dir / "obj");
        fs::create_directories(dir / "mats");
        testing::write_text(dir / "obj" / "My Mats.mtl", "");
        testing::write_text(dir / "obj" / "Shared.MTL", "");
        testing::write_text(dir / "obj" / "fallback.mtl", "");
        testing::write_text(dir / "mats" / "a.mtl", "");
    }
    testing::TempDir dir;
};

TEST_F(MtlFolder, FirstMtllibStatementOrTheStemFile) {
    const std::string obj = str(dir / "obj");
    struct Case {
        std::string obj_name, content;
        std::optional<std::string> found;
    };
    // The comment line takes 70001 bytes and a line end, so the statement starts at offset 70002,
    // past the 65536 bytes that are searched.
    const std::string far(70000, '#');
    // The keyword may be in any case and indented, and quotes, outer blanks and a carriage return
    // are dropped from the name. Backslashes work as separators, and "." and ".." are resolved in
    // the returned path. A tab after the keyword does not make a statement.
    const Case cases[] = {
        {"fallback.obj", "mtllib missing.mtl\nv 0 0 0\n", obj + "/fallback.mtl"},
        {"q.obj", "# header\n  MTLLIB   \"My Mats.mtl\"  \r\nv 0 0 0\n", obj + "/My Mats.mtl"},
        {"up.obj", "mtllib ../mats/./a.mtl\n", str(dir / "mats" / "a.mtl")},
        {"back.obj", "mtllib ..\\mats\\a.mtl\r\n", str(dir / "mats" / "a.mtl")},
        {"case.obj", "mtllib shared.mtl\n", obj + "/Shared.MTL"},
        {"alone.obj", "mtllib\nmtllib My Mats.mtl\n", obj + "/My Mats.mtl"},  // "mtllib" alone is no statement
        {"first.obj", "mtllib missing.mtl\nmtllib My Mats.mtl\n", std::nullopt},  // only the first is tried
        {"tab.obj", "mtllib\tMy Mats.mtl\n", std::nullopt},
        {"far.obj", "#" + far + "\nmtllib My Mats.mtl\n", std::nullopt},  // beyond the first 64 KiB
        {"none.obj", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(mtl_of(c.obj_name, c.content), c.found) << c.obj_name;

    // An OBJ that cannot be read still finds its stem file; a FIFO does not block.
    testing::write_text(dir / "obj" / "ghost.mtl", "");
    EXPECT_EQ(check_sibling_mtl(disk_file_system(), obj + "/ghost.obj"), obj + "/ghost.mtl");
    ASSERT_EQ(::mkfifo((dir / "obj" / "pipe.obj").c_str(), 0600), 0);
    testing::write_text(dir / "obj" / "pipe.mtl", "");
    EXPECT_EQ(check_sibling_mtl(disk_file_system(), obj + "/pipe.obj"), obj + "/pipe.mtl");
    EXPECT_EQ(check_sibling_mtl(disk_file_system(), "/"), std::nullopt);
}

TEST(SiblingMtl, ReadsTheWholeHeadThroughShortReads) {
    // The fake answers reads in 300-byte pieces; the statement sits past the first piece.
    testing::MemoryFileSystem files;
    // The statement starts at offset 1001, so it arrives with the fourth piece (900 to 1199). No
    // "part.mtl" exists, so the stem rule cannot hide a reader that stops after the first piece.
    files.add_file("/m/part.obj", std::string(1000, '#') + "\nmtllib lib.mtl\n");
    files.add_file("/m/lib.mtl", "");
    EXPECT_EQ(check_sibling_mtl(files, "/m/part.obj"), "/m/lib.mtl");
}

}  // namespace
}  // namespace kestrune
