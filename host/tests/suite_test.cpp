/*
 * Covers finding the companion applications, naming files for them and starting them with a file.
 * The fixture points the search at a temporary install folder and gives the bridge a recording
 * process object, so the tests read back program and arguments instead of watching a real launch.
 * A file on disk is passed on by its path, while raw bytes are first written into the bridge
 * folder and that copy is passed on. Failures come back as user-facing text, which is compared
 * word for word.
 */
#include "src/suite.hpp"

#include <gtest/gtest.h>

#include "fake_processes.hpp"
#include "test_support.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using testing::RecordingProcesses;
using testing::TempDir;
using testing::read_text;
using testing::write_text;
using Strings = std::vector<std::string>;

// Creates the parent folders first, since writing alone would fail without them, and then gives
// the owner all rights, including the right to execute.
void write_executable(const fs::path& path) {
    fs::create_directories(path.parent_path());
    write_text(path, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all);
}

// The headers carry the application, the file name and the dry-run switch, while the body is the
// file content. Bytes are accepted under this content type; the JSON call further down is refused.
CommandCall bytes_call(std::string body, Headers headers) {
    return {"open_bytes_in_pimbrook", "application/octet-stream", std::move(headers), std::move(body)};
}

TEST(SuiteApps, WindowsCandidatesFollowTheTableOrder) {
    // The order differs by application: ravlin and mirvane look in the Pimbrook folder first, the
    // other three in their own folder first. With two installed copies, the order decides which
    // one is started.
    const std::pair<std::string, Strings> cases[] = {
        {"dunvey", {"C:\\Program Files\\Dunvey\\dunvey.exe", "C:\\Program Files\\Pimbrook\\Dunvey\\dunvey.exe"}},
        {"ravlin", {"C:\\Program Files\\Pimbrook\\Ravlin\\ravlin.exe", "C:\\Program Files\\Ravlin\\ravlin.exe"}},
        {"sollip", {"C:\\Program Files\\Sollip\\sollip.exe", "C:\\Program Files\\Pimbrook\\Sollip\\sollip.exe"}},
        {"mirvane", {"C:\\Program Files\\Pimbrook\\Mirvane\\mirvane.exe", "C:\\Program Files\\Mirvane\\mirvane.exe"}},
        {"tesquor", {"C:\\Program Files\\Tesquor\\tesquor.exe", "C:\\Program Files\\Pimbrook\\Tesquor\\tesquor.exe"}},
    };
    for (const auto& [id, candidates] : cases) {
        const SuiteApp* app = find_suite_app(id);
        ASSERT_NE(app, nullptr) << id;
        EXPECT_EQ(windows_suite_candidates(*app), candidates) << id;
    }
    // Comparing pointers shows that both spellings lead to the same table entry, so case does not
    // matter.
    EXPECT_EQ(find_suite_app("DUNVEY"), find_suite_app("dunvey"));
    EXPECT_EQ(find_suite_app("blender"), nullptr);
    EXPECT_EQ(find_suite_app(""), nullptr);
}

TEST(SuiteApps, BridgeFileNames) {
    // Only the part after the last slash or backslash is used. Spaces, brackets and a leading dot
    // become underscores, while letters outside ASCII stay. Unwanted characters in the extension
    // are dropped rather than replaced, so t-g!z gives tgz, and a missing extension becomes .bin.
    // The stem is cut to 80 characters before the extension is added, so a long name keeps its
    // .png.
    const std::pair<std::string, std::string> cases[] = {
        {"model v2 (final).glb", "model_v2__final_.glb"},
        {"noext", "noext.bin"},
        {"", "bridge_export.bin"},
        {"..", "bridge_export.bin"},
        {"../../etc/passwd", "passwd.bin"},
        {"C:\\Users\\a\\Деталь.SVG", "Деталь.SVG"},
        {".hidden", "_hidden.bin"},
        {"a.t-g!z", "a.tgz"},
        {"shot.", "shot.bin"},
        {std::string(100, 'x') + ".png", std::string(80, 'x') + ".png"},
    };
    for (const auto& [name, written] : cases) EXPECT_EQ(bridge_file_name(name), written) << name;
}

// Members are initialized in the order of declaration, so dir must come first and bridge last: the
// bridge is built from the paths and the process object above it.
class SuiteBridgeTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path base = dir / "opt";
    // Not created here, so the first handover of bytes has to create it.
    fs::path folder = dir / "cache/bridge";
    RecordingProcesses processes;
    SuiteBridge bridge{folder, SuiteSearch{base.string(), std::nullopt}, processes};
};

TEST_F(SuiteBridgeTest, DetectsTheInstalledApplications) {
    write_executable(base / "Pimbrook/Dunvey/dunvey");
    // ravlin is installed in both places, and the copy in the Pimbrook folder must win.
    write_executable(base / "Ravlin/ravlin");
    write_executable(base / "Pimbrook/Ravlin/ravlin");
    write_text(base / "Sollip/sollip", "not executable");
    const auto record = Json::parse(bridge.detect().text);
    // Parsing and dumping both sides removes differences in spacing. The order of the keys is
    // checked separately on the raw text below.
    EXPECT_EQ(record.dump(), Json::parse(R"({"dunvey":")" + (base / "Pimbrook/Dunvey/dunvey").string() +
                                         R"(","ravlin":")" + (base / "Pimbrook/Ravlin/ravlin").string() +
                                         R"(","sollip":null,"mirvane":null,"tesquor":null})")
                                 .dump());
    const std::string text = bridge.detect().text;
    std::size_t previous = 0;
    for (const char* key : {"\"dunvey\"", "\"ravlin\"", "\"sollip\"", "\"mirvane\"", "\"tesquor\""}) {
        const std::size_t at = text.find(key);
        EXPECT_TRUE(at != std::string::npos && at >= previous) << key << " in " << text;
        previous = at;
    }

    // Without the override folder, PATH is searched last.
    write_executable(dir / "bin/tesquor");
    // The first folder is never created, so only the PATH folder can supply tesquor, and there the
    // program lies directly in the folder.
    SuiteSearch with_path{(dir / "empty").string(), (dir / "bin").string()};
    EXPECT_EQ(find_suite_app_executable(*find_suite_app("tesquor"), with_path), (dir / "bin/tesquor").string());
}

TEST_F(SuiteBridgeTest, OpensAFileOnDisk) {
    write_executable(base / "Dunvey/dunvey");
    write_text(dir / "m.glb", "glTF");
    EXPECT_TRUE(bridge.open("DUNVEY", (dir / "m.glb").string()).ok);
    ASSERT_EQ(processes.starts.size(), 1u);
    EXPECT_EQ(processes.starts[0].program, (base / "Dunvey/dunvey").string());
    EXPECT_EQ(processes.starts[0].args, (Strings{(dir / "m.glb").string()}));

    // An application that is known but not installed and one that is unknown give the same
    // message, with the name spelled as the caller wrote it.
    EXPECT_EQ(bridge.open("ravlin", (dir / "m.glb").string()).text, "Приложение ravlin не найдено на этом ПК.");
    EXPECT_EQ(bridge.open("Nope", (dir / "m.glb").string()).text, "Приложение Nope не найдено на этом ПК.");
    // A bare name is not looked up in the temporary folder, and a folder does not count as a file;
    // both give the same text.
    EXPECT_EQ(bridge.open("dunvey", "m.glb").text, "Файл не найден: m.glb");
    EXPECT_EQ(bridge.open("dunvey", dir.path().string()).text, "Файл не найден: " + dir.path().string());
    // Application and file are both found this time, so the error can only come from the start
    // itself.
    processes.next_start_error = "Permission denied";
    EXPECT_EQ(bridge.open("dunvey", (dir / "m.glb").string()).text, "Не удалось запустить dunvey: Permission denied");
}

TEST_F(SuiteBridgeTest, HandsBytesOverThroughThePrivateBridgeFolder) {
    write_executable(base / "Pimbrook/Ravlin/ravlin");
    // The name is percent-decoded before it is cleaned: %20 becomes a space and then an
    // underscore, which gives model_v2__final_.svg. A dry run writes the file and answers with its
    // path as a JSON string, but starts nothing.
    const auto dry = bridge.open_bytes(bytes_call("<svg/>", {{"x-app", "ravlin"},
                                                           {"x-filename", "model%20v2%20(final).svg"},
                                                           {"x-dry-run", "TRUE"}}));
    ASSERT_TRUE(dry.ok) << dry.text;
    const auto written = folder / "model_v2__final_.svg";
    EXPECT_EQ(Json::parse(dry.text).get<std::string>(), written.string());
    EXPECT_EQ(read_text(written), "<svg/>");
    EXPECT_TRUE(processes.starts.empty());
    // The mask drops special bits such as setgid, leaving only the rights of owner, group and
    // others to compare.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

    ASSERT_TRUE(bridge.open_bytes(bytes_call("<svg>2</svg>", {{"x-app", "Ravlin"}, {"x-filename", "model%20v2%20(final).svg"}})).ok);
    EXPECT_EQ(read_text(written), "<svg>2</svg>");  // the same name is overwritten
    ASSERT_EQ(processes.starts.size(), 1u);
    EXPECT_EQ(processes.starts[0].args, (Strings{written.string()}));

    // Without a file name header the bytes go to export.bin.
    ASSERT_TRUE(bridge.open_bytes(bytes_call("b", {{"x-app", "ravlin"}, {"x-dry-run", "1"}})).ok);
    EXPECT_EQ(read_text(folder / "export.bin"), "b");
    // %FF decodes to a byte that is not valid UTF-8, so the whole name is given up, including
    // .png, and export.bin is overwritten.
    ASSERT_TRUE(bridge.open_bytes(bytes_call("c", {{"x-app", "ravlin"}, {"x-filename", "%FF.png"}, {"x-dry-run", "1"}})).ok);
    EXPECT_EQ(read_text(folder / "export.bin"), "c");

    EXPECT_EQ(bridge.open_bytes(bytes_call("b", {{"x-app", "sollip"}})).text, "Приложение sollip не найдено на этом ПК.");
    // A missing x-app header acts as an empty name, hence the two spaces in the message.
    EXPECT_EQ(bridge.open_bytes(bytes_call("b", {})).text, "Приложение  не найдено на этом ПК.");
    // ravlin is installed, so the content type alone causes this refusal.
    CommandCall json{"open_bytes_in_pimbrook", "application/json", {{"x-app", "ravlin"}}, "{}"};
    EXPECT_EQ(bridge.open_bytes(json).text, "Ожидались бинарные данные");
    processes.next_start_error = "Exec format error";
    EXPECT_EQ(bridge.open_bytes(bytes_call("b", {{"x-app", "ravlin"}})).text, "Не удалось запустить ravlin: Exec format error");
}

}  // namespace
}  // namespace kestrune
