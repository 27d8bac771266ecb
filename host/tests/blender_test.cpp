/*
 * Checks how Blender is found, which arguments it gets, how its output becomes an error text, and
 * how converted files are cached. The conversion tests run a shell script in place of Blender
 * through the real process runner, and read its log to see how often and with what arguments it
 * ran. The opening tests use a recorder that only notes what would be started. One last test runs
 * an installed Blender and is skipped where there is none. Files go into a temporary folder, so
 * the cache starts out empty in each test.
 */
#include "src/blender.hpp"

#include <gtest/gtest.h>

#include "fake_processes.hpp"
#include "src/blender_scripts.hpp"
#include "src/program_search.hpp"
#include "test_support.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using testing::RecordingProcesses;
using testing::TempDir;
using testing::read_text;
using testing::write_text;
using Strings = std::vector<std::string>;

// The permissions are set after writing and replace the old ones. Without the execute bit the
// search passes the file over and the process runner can't start it.
void write_executable(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    write_text(path, content);
    fs::permissions(path, fs::perms::owner_all);
}

// A Blender stand-in: logs its arguments to {itself}.log, then runs body with $in and $out
// set from the two arguments after "--".
std::string fake_blender(const std::string& body) {
    // Each run appends one line, so the number of log lines is the number of runs. The loop stops
    // with "--" still in $1, which is why the input is $2 and the output $3.
    return "#!/bin/sh\n"
           "echo \"$*\" >> \"$0.log\"\n"
           "while [ \"$#\" -gt 0 ] && [ \"$1\" != \"--\" ]; do shift; done\n"
           "in=$2; out=$3\n" + body + "\n";
}

// Setting the override keeps the search away from a Blender installed on the machine, because a
// missing override ends the search with no result.
BlenderSearch search_for(const fs::path& blender) {
    BlenderSearch s;
    s.override_path = blender.string();
    return s;
}

CommandCall raw_call(std::string body, Headers headers) {
    return {"open_glb_bytes_in_blender", "application/octet-stream", std::move(headers), std::move(body)};
}

TEST(FindBlender, PrefersTheOverrideThenPathThenFixedPlaces) {
    TempDir dir;
    write_executable(dir / "override/blender", "#!/bin/sh\n");
    write_executable(dir / "bin/blender", "#!/bin/sh\n");
    write_executable(dir / "usr/blender", "#!/bin/sh\n");
    write_executable(dir / "opt/blender-3.6/blender", "#!/bin/sh\n");
    write_executable(dir / "opt/blender-4.2/blender", "#!/bin/sh\n");
    // The highest version number here belongs to a file that can't be executed, so 4.2 has to win
    // over 9.9. The folder "other" below holds an executable but has no Blender folder name.
    write_text(dir / "opt/blender-9.9/blender", "not executable");
    write_executable(dir / "opt/other/blender", "#!/bin/sh\n");

    BlenderSearch s;
    s.path_value = "relative/bin:" + (dir / "bin").string();
    s.usr_bin = (dir / "usr/blender").string();
    s.opt_root = (dir / "opt").string();
    // From here on the places are taken away one at a time, so each check shows which place comes
    // next.
    EXPECT_EQ(find_blender(s), (dir / "bin/blender").string());
    s.override_path = (dir / "override/blender").string();
    EXPECT_EQ(find_blender(s), *s.override_path);
    s.override_path = (dir / "missing/blender").string();
    EXPECT_EQ(find_blender(s), std::nullopt);  // an override that is not there means no Blender
    // The override has to be cleared, not just left pointing nowhere, or the later places would
    // not be looked at.
    s.override_path.reset();
    s.path_value = "";
    EXPECT_EQ(find_blender(s), (dir / "usr/blender").string());
    s.usr_bin = (dir / "none").string();
    EXPECT_EQ(find_blender(s), (dir / "opt/blender-4.2/blender").string());
    s.opt_root = (dir / "nowhere").string();
    EXPECT_EQ(find_blender(s), std::nullopt);
}

TEST(FindBlender, WindowsLookupTakesTheFixedInstallThenTheGreatestFolderThenWhere) {
    const std::string foundation = kWindowsBlenderFoundation;
    // The returned lambda keeps its own copy of the list, since the parameter is gone once files
    // returns. It stands in for the file system, so the Windows rules can be tested on any
    // platform.
    const auto files = [](Strings present) {
        return [present](const std::string& p) { return std::find(present.begin(), present.end(), p) != present.end(); };
    };
    const std::string v42 = foundation + "\\Blender 4.2\\blender.exe", v36 = foundation + "\\Blender 3.6\\blender.exe";
    const std::string v4 = foundation + "\\Blender 4\\blender.exe";
    EXPECT_EQ(pick_windows_blender(files({v42}), {"Blender 4.2"}, std::nullopt), v42);
    EXPECT_EQ(pick_windows_blender(files({v36, v42}), {"Blender 3.6", "Blender 4.2"}, std::nullopt), v42);
    // Component order: "Blender 4.2" sorts after its prefix "Blender 4".
    EXPECT_EQ(pick_windows_blender(files({v4, v42}), {"Blender 4.2", "Blender 4"}, std::nullopt), v42);
    EXPECT_EQ(pick_windows_blender(files({kWindowsBlenderFixed, v42}), {"Blender 4.2"}, std::nullopt),
              kWindowsBlenderFixed);
    // The text from where may hold several lines. The first one is used, without its leading
    // spaces and its carriage return, and the second path is ignored.
    EXPECT_EQ(pick_windows_blender(files({"D:\\B\\blender.exe"}), {"Docs"}, std::string("  D:\\B\\blender.exe\r\nE:\\x\r\n")),
              "D:\\B\\blender.exe");
    // A path reported by where still has to exist, so a stale line gives no result.
    EXPECT_EQ(pick_windows_blender(files({}), {}, std::string("D:\\gone\\blender.exe\r\n")), std::nullopt);
}

TEST(BlenderArguments, BatchAndInteractiveForms) {
    EXPECT_EQ(blender_convert_arguments("/c/s.py", "/m/a.blend", "/c/tmp_1_0.glb"),
              (Strings{"--background", "--factory-startup", "--python-exit-code", "1", "--python", "/c/s.py", "--",
                       "/m/a.blend", "/c/tmp_1_0.glb"}));
    // A .blend file is opened directly, and the extension is matched without regard to case. Other
    // formats, such as the .stl below, go through the import script, with the model after "--".
    EXPECT_EQ(blender_open_arguments("/c/i.py", "/m/Scene.BLEND"), (Strings{"/m/Scene.BLEND"}));
    EXPECT_EQ(blender_open_arguments("/c/i.py", "/m/a.stl"), (Strings{"--python", "/c/i.py", "--", "/m/a.stl"}));
}

TEST(BlenderFailureDetails, TakesTheLastEightLinesOfErrorThenStandardOutput) {
    std::string out;
    for (int i = 1; i <= 30; ++i) out += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(blender_failure_details(out, ""), "line 23\nline 24\nline 25\nline 26\nline 27\nline 28\nline 29\nline 30");
    // Error lines come first and standard output after them, and the limit applies to the joined
    // list: 7 + 2 = 9 lines, so only e1 is dropped.
    EXPECT_EQ(blender_failure_details("o1\no2\n", "e1\ne2\ne3\ne4\ne5\ne6\ne7\n"), "e2\ne3\ne4\ne5\ne6\ne7\no1\no2");
    EXPECT_EQ(blender_failure_details("", ""), "");
}

TEST(GlbStem, CleansTheHeaderText) {
    // Each character that is not a letter or a number becomes one underscore, and runs are not
    // merged: in the first case the space and the number sign give two. Dots and slashes are
    // replaced too, so a stem can't lead out of the cache folder. Missing, empty or invalid UTF-8
    // text gives "model", and 100 letters are cut to 64.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"%D0%94%D0%B5%D1%82%D0%B0%D0%BB%D1%8C%20%E2%84%965%20(%D0%BA%D0%BE%D0%BF%D0%B8%D1%8F)", "Деталь__5__копия_"},
        {"part-01.v2", "part-01_v2"},
        {"../../etc/passwd", "______etc_passwd"},
        {"", "model"},
        {std::nullopt, "model"},
        {"%FF%FE", "model"},
        {std::string(100, 'a'), std::string(64, 'a')},
        {"%CE%A9mega%E2%85%AB%EF%BC%A1", "ΩmegaⅫＡ"},
    };
    for (const auto& [header, stem] : cases) EXPECT_EQ(glb_stem_from_header(header), stem) << header.value_or("(none)");
}

// Shared setup for the bridge tests. Only the model file exists at the start: each test writes the
// Blender script it needs, and the cache folder is left for the bridge or the test to create.
class BlenderBridgeTest : public ::testing::Test {
protected:
    // Must stay the first member, because members are initialised in order and the paths below are
    // built from it.
    TempDir dir;
    fs::path cache = dir / "cache";
    fs::path blender = dir / "blender/blender";
    fs::path model = dir / "part.fbx";

    void SetUp() override { write_text(model, "fbx"); }
    std::string log() const { return read_text(blender.string() + ".log"); }
    // Each call makes a new bridge over the same cache folder, so what carries over between calls
    // is what lies on disk.
    BlenderBridge bridge() { return BlenderBridge(cache, search_for(blender), system_process_runner()); }
};

TEST_F(BlenderBridgeTest, ConvertsOnceAndReusesTheResultWhileTheFileIsUnchanged) {
    // The script writes its input path into the output, so the content of the result proves which
    // file was converted.
    write_executable(blender, fake_blender("printf 'glTF-from %s' \"$in\" > \"$out\""));
    auto b = bridge();
    const auto first = b.convert(model.string());
    ASSERT_TRUE(first.ok) << first.text;
    // A successful reply is a JSON string, not a bare path, so it has to be parsed before use.
    const std::string glb = Json::parse(first.text).get<std::string>();
    EXPECT_EQ(fs::path(glb).parent_path(), cache);
    EXPECT_EQ(fs::path(glb).filename().string().rfind("model_v3_", 0), 0u);
    EXPECT_EQ(read_text(glb), "glTF-from " + model.string());
    EXPECT_EQ(read_text(cache / "convert_to_glb_v3.py"), convert_script());
    const std::string script = (cache / "convert_to_glb_v3.py").string();
    // Blender is told to write to a temporary name made of the process id and a counter, not to
    // the final name. A run that breaks off therefore can't leave a partial file where a finished
    // result is expected.
    EXPECT_EQ(log(), "--background --factory-startup --python-exit-code 1 --python " + script + " -- " +
                         model.string() + " " + glb.substr(0, glb.rfind('/')) + "/tmp_" +
                         std::to_string(current_process_id()) + "_0.glb\n");

    EXPECT_EQ(b.convert(model.string()).text, first.text);
    EXPECT_EQ(text_lines(log()).size(), 1u);  // Blender ran once

    // A script of the same length but other bytes is rewritten before the next run.
    std::string tampered = convert_script();
    // Flipping one bit keeps the length the same, so comparing sizes alone would miss the change.
    tampered[tampered.size() - 2] ^= 1;
    write_text(cache / "convert_to_glb_v3.py", tampered);
    // The model grows from 3 to 4 bytes, so the stored result no longer matches even if the file
    // time is too coarse to differ. Without this the cached result would be returned and Blender
    // would not run again.
    write_text(model, "fbx2");
    ASSERT_TRUE(b.convert(model.string()).ok);
    EXPECT_EQ(read_text(cache / "convert_to_glb_v3.py"), convert_script());
    EXPECT_EQ(text_lines(log()).size(), 2u);
    for (const auto& entry : fs::directory_iterator(cache)) {
        EXPECT_NE(entry.path().filename().string().rfind("tmp_", 0), 0u) << entry.path();
    }
}

TEST_F(BlenderBridgeTest, ReportsFailuresWithBlendersLastLines) {
    write_executable(blender, fake_blender("i=1; while [ $i -le 30 ]; do echo \"out $i\"; i=$((i+1)); done; echo err >&2; exit 1"));
    const auto failed = bridge().convert(model.string());
    EXPECT_FALSE(failed.ok);
    // Standard output comes last, so with 30 lines of it the error line falls outside the eight.
    EXPECT_EQ(failed.text, "Blender не смог сконвертировать файл:\nout 23\nout 24\nout 25\nout 26\nout 27\nout 28\nout 29\nout 30");

    // An exit code of zero is not enough: without an output file the conversion counts as failed,
    // and what Blender printed becomes the explanation.
    write_executable(blender, fake_blender("echo 'nothing written'"));
    EXPECT_EQ(bridge().convert(model.string()).text, "Blender не смог сконвертировать файл:\nnothing written");
    write_executable(blender, fake_blender(": > \"$out\""));  // an empty result is no result
    // With nothing printed, the message ends right after its first line break.
    EXPECT_EQ(bridge().convert(model.string()).text, "Blender не смог сконвертировать файл:\n");
    for (const auto& entry : fs::directory_iterator(cache)) {
        EXPECT_NE(entry.path().filename().string().rfind("tmp_", 0), 0u) << entry.path();
    }

    BlenderSearch none;
    none.override_path = (dir / "absent").string();
    EXPECT_EQ(BlenderBridge(cache, none, system_process_runner()).convert(model.string()).text,
              "Blender не найден на этом компьютере.");
    write_executable(blender, fake_blender(""));
    EXPECT_EQ(bridge().convert((dir / "gone.fbx").string()).text, "Файл не найден: " + (dir / "gone.fbx").string());
    // A folder is refused with the same text as a missing file, although the path exists.
    EXPECT_EQ(bridge().convert(dir.path().string()).text, "Файл не найден: " + dir.path().string());
}

TEST_F(BlenderBridgeTest, KeepsTwentyFourResultsAndSparesRunningConversions) {
    write_executable(blender, fake_blender("printf glTF > \"$out\""));
    fs::create_directories(cache);
    // The 24 stored results are an hour old and one second apart, which makes old0 the oldest. The
    // new conversion is the 25th, so exactly one has to go, and it must be old0 and not old1.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (int i = 0; i < 24; ++i) {
        const auto path = cache / ("model_v3_old" + std::to_string(i) + ".glb");
        write_text(path, "glTF");
        fs::last_write_time(path, old + std::chrono::seconds(i));
    }
    // This file is older than all the results, so a cleanup that went by age alone would delete it
    // first. It may belong to a conversion still running in another process.
    write_text(cache / "tmp_999_0.glb", "running");
    fs::last_write_time(cache / "tmp_999_0.glb", old - std::chrono::hours(1));
    ASSERT_TRUE(bridge().convert(model.string()).ok);
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(cache)) {
        const auto name = entry.path().filename().string();
        if (name.rfind("model_v3_", 0) == 0) ++kept;
    }
    EXPECT_EQ(kept, 24);
    EXPECT_FALSE(fs::exists(cache / "model_v3_old0.glb"));
    EXPECT_TRUE(fs::exists(cache / "model_v3_old1.glb"));
    EXPECT_TRUE(fs::exists(cache / "tmp_999_0.glb"));
}

TEST_F(BlenderBridgeTest, OpensFilesAndBytesInADetachedBlender) {
    // An empty script is enough, as the file only has to be found: the recorder does not run it.
    write_executable(blender, "#!/bin/sh\n");
    RecordingProcesses processes;
    BlenderBridge b(cache, search_for(blender), processes);
    write_text(dir / "scene.blend", "BLENDER");
    EXPECT_TRUE(b.open((dir / "scene.blend").string()).ok);
    EXPECT_TRUE(b.open(model.string()).ok);
    ASSERT_EQ(processes.starts.size(), 2u);
    EXPECT_EQ(processes.starts[0].program, blender.string());
    EXPECT_EQ(processes.starts[0].args, (Strings{(dir / "scene.blend").string()}));
    // A format other than .blend needs the import script, which the bridge writes into the cache
    // before the start.
    EXPECT_EQ(processes.starts[1].args, (Strings{"--python", (cache / "open_import_v1.py").string(), "--", model.string()}));
    EXPECT_EQ(read_text(cache / "open_import_v1.py"), import_script());

    // The length 8 keeps the NUL byte inside the body: 4 + 1 + 3. The space and the number sign in
    // the decoded stem both become underscores, which gives the double underscore in the file name
    // below.
    const auto bytes = b.open_glb_bytes(raw_call(std::string("glTF\0bin", 8), {{"x-stem", "%D0%94%D0%B5%D1%82%D0%B0%D0%BB%D1%8C%20%E2%84%965"}}));
    ASSERT_TRUE(bytes.ok) << bytes.text;
    const auto live = cache / "live_export_Деталь__5.glb";
    EXPECT_EQ(read_text(live), std::string("glTF\0bin", 8));
    EXPECT_EQ(processes.starts.back().args.back(), live.string());
    // Without the x-stem header the file is named after "model". The one-byte body shows that the
    // content is not checked for being GLB.
    ASSERT_TRUE(b.open_glb_bytes(raw_call("x", {})).ok);
    EXPECT_TRUE(fs::exists(cache / "live_export_model.glb"));
    // The content type decides here: a JSON call is refused before its body is used as a model.
    CommandCall json{"open_glb_bytes_in_blender", "application/json", {}, "{}"};
    EXPECT_EQ(b.open_glb_bytes(json).text, "Ожидались бинарные данные GLB");

    EXPECT_EQ(b.open((dir / "gone.stl").string()).text, "Файл не найден: " + (dir / "gone.stl").string());
    EXPECT_EQ(b.open("part.stl").text, "Файл не найден: part.stl");
    // The system's own error text is passed on after the fixed message.
    processes.next_start_error = "Permission denied";
    EXPECT_EQ(b.open(model.string()).text, "Не удалось запустить Blender: Permission denied");
    BlenderSearch none;
    none.override_path = (dir / "absent").string();
    EXPECT_EQ(BlenderBridge(cache, none, processes).open(model.string()).text,
              "Локальный Blender не найден на этом компьютере.");
}

// Debian's Blender converting a generated PLY end to end.
TEST(RealBlender, ConvertsAPlyToGlb) {
    // Skipping keeps the suite usable on machines without Blender, at the price that the real
    // scripts are not run there.
    if (!is_executable_file("/usr/bin/blender")) {
        GTEST_SKIP() << "Debian's blender package is not installed here (scripts/setup installs it)";
    }
    TempDir dir;
    const auto ply = dir / "tri.ply";
    // The smallest useful mesh: three vertices and one triangle.
    write_text(ply,
               "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
               "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    BlenderSearch s;
    s.override_path = "/usr/bin/blender";
    BlenderBridge b(dir / "cache", s, system_process_runner());
    const auto outcome = b.convert(ply.string());
    ASSERT_TRUE(outcome.ok) << outcome.text;
    const std::string glb = read_text(Json::parse(outcome.text).get<std::string>());
    // A GLB file has a 12-byte header and an 8-byte header for its first chunk, so anything up to
    // 20 bytes holds no data. The POSITION attribute shows that real geometry was exported.
    ASSERT_GT(glb.size(), 20u);
    EXPECT_EQ(glb.substr(0, 4), "glTF");
    EXPECT_NE(glb.find("\"POSITION\""), std::string::npos);

    write_text(dir / "a.xyz", "0 0 0\n");
    const auto refused = b.convert((dir / "a.xyz").string());
    EXPECT_FALSE(refused.ok);
    // The text comes from the script running inside Blender and arrives among other output lines,
    // so it is searched for instead of compared whole.
    EXPECT_NE(refused.text.find("Unsupported Blender bridge format: xyz"), std::string::npos) << refused.text;
}

}  // namespace
}  // namespace kestrune
