/*
 * Drives the dialog commands, the window functions and the whole App against a fake shell that
 * records requests and gives prepared answers. The dialog commands go through a command table,
 * while the App test calls the scheme handlers that install registers, so it covers the path from
 * a page request to the reply. Startup files are handed out once and then gone, which makes the
 * order of the requests matter. The last test fixes the exact script text that carries an event to
 * the page.
 */
#include "src/dialogs.hpp"

#include <gtest/gtest.h>

#include "src/app.hpp"
#include "src/bridge_script.hpp"
#include "src/software_rendering.hpp"
#include "src/window_commands.hpp"
#include "test_support.hpp"

namespace kestrune {
namespace {

// The callback writes to a local by reference, so these commands must reply before dispatch
// returns. The preset text makes a missing reply fail the comparison instead of passing as an
// empty one.
CommandOutcome call(const CommandTable& table, const std::string& name, const std::string& body) {
    CommandOutcome out;
    out.text = "<no reply>";
    table.dispatch({name, "application/json", {}, body}, [&](CommandOutcome o) { out = std::move(o); });
    return out;
}

TEST(DialogCommands, PassTheDialogSpecAndAnswerWithTheChoice) {
    testing::FakeShell shell;
    SaveTargets targets;
    CommandTable table;
    register_dialog_commands(table, shell, targets);

    // The fake shell returns this path as the user's choice, and the command turns it into a JSON
    // string.
    shell.next_dialog_path = "/home/u/Модели/part.step";
    EXPECT_EQ(call(table, kDialogOpen,
                   R"({"title":"Открыть 3D или CAD модель","filters":[{"name":"CAD","extensions":["step","stp"]}]})")
                  .text,
              R"("/home/u/Модели/part.step")");
    EXPECT_EQ(shell.file_dialogs.back().kind, FileDialogSpec::Kind::open);
    EXPECT_EQ(shell.file_dialogs.back().title, "Открыть 3D или CAD модель");
    EXPECT_EQ(shell.file_dialogs.back().filters[0].extensions, (std::vector<std::string>{"step", "stp"}));
    EXPECT_FALSE(targets.is_confirmed("/home/u/Модели/part.step"));  // opening confirms nothing

    // An empty path means that nothing was chosen, and the page gets null for it.
    shell.next_dialog_path = "";
    EXPECT_EQ(call(table, kDialogOpen, R"({"title":"Папка","directory":true})").text, "null");
    EXPECT_EQ(shell.file_dialogs.back().kind, FileDialogSpec::Kind::folder);

    // The filter has a name but no extensions. The error names the command, so the page can tell
    // which call was wrong.
    const auto bad = call(table, kDialogOpen, R"({"filters":[{"name":"x"}]})");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.text, "Неверные аргументы команды plugin:dialog|open: фильтр должен содержать name и extensions");

    shell.next_message_ok = false;
    EXPECT_EQ(call(table, kDialogConfirm, R"({"message":"Удалить?"})").text, "false");
    EXPECT_TRUE(shell.messages.back().confirm);
    // A plain message offers no choice, so its reply is null and not true or false.
    EXPECT_EQ(call(table, kDialogMessage, R"({"message":"Готово","kind":"error"})").text, "null");
    EXPECT_FALSE(shell.messages.back().confirm);
    EXPECT_EQ(shell.messages.back().kind, "error");
}

TEST(WindowCommands, TitleAndFullScreenToggle) {
    testing::FakeShell shell;
    EXPECT_EQ(set_window_title(shell, "part.stl — Kestrune").text, "null");
    EXPECT_EQ(shell.title, "part.stl — Kestrune");
    shell.title_error = "окно закрыто";
    EXPECT_EQ(set_window_title(shell, "x").text, "окно закрыто");

    // The reply is the state after the change, so two calls give true, then false, and leave the
    // window as it was.
    EXPECT_EQ(toggle_fullscreen(shell).text, "true");
    EXPECT_EQ(toggle_fullscreen(shell).text, "false");
    EXPECT_FALSE(shell.fullscreen);
}

TEST(App, StartupFileIsDeliveredOnceThroughTheIpcScheme) {
    testing::FakeShell shell;
    const std::string pack = write_asset_pack({{"index.html", "<p>hi</p>"}});
    // The first file found becomes the startup file. The second file, the folder and the missing
    // path are kept apart as extras.
    App app(shell, *AssetPack::open(pack),
            {{"/models/part.stl", "/models/second.obj"}, {"/models/gone.stl"}, {"/models"}});
    // Must come before the requests below, since it registers both scheme handlers.
    app.install();
    ASSERT_TRUE(shell.schemes.count("ipc"));
    ASSERT_TRUE(shell.schemes.count("kestrune"));
    auto ask = [&](const std::string& command = "get_startup_file") {
        SchemeResponse out;
        shell.schemes["ipc"]({"POST", "ipc://localhost/" + command, "kestrune://localhost/index.html",
                              {{"Content-Type", "application/json"}}, "{}"},
                             [&](SchemeResponse r) { out = std::move(r); });
        return out.body;
    };
    EXPECT_EQ(ask(), R"("/models/part.stl")");
    // The first request took the file, so reloading the page does not open it again. The extras
    // follow the same rule.
    EXPECT_EQ(ask(), "null");
    EXPECT_EQ(ask("get_startup_extras"),
              R"({"files":["/models/second.obj"],"folders":["/models"],"missing":["/models/gone.stl"]})");
    EXPECT_EQ(ask("get_startup_extras"), R"({"files":[],"folders":[],"missing":[]})");

    SchemeResponse page;
    shell.schemes["kestrune"]({"GET", "kestrune://localhost/", "", {}, ""},
                              [&](SchemeResponse r) { page = std::move(r); });
    EXPECT_EQ(page.body, "<p>hi</p>");

    const std::string script = app.bridge_script();
    EXPECT_NE(script.find(R"("fileUrlPrefix":"localfile://localhost")"), std::string::npos);
    EXPECT_NE(script.find(R"("platform":"linux")"), std::string::npos);
    // The expected value is worked out at run time because it depends on the machine running the
    // test.
    EXPECT_NE(script.find(renders_in_software() ? R"("softwareRendering":true)" : R"("softwareRendering":false)"),
              std::string::npos);
    // The placeholder must be gone, which shows that the settings were put into the script.
    EXPECT_EQ(script.find("__CONFIG__"), std::string::npos);
}

TEST(BridgeScript, EventScriptQuotesTheEventName) {
    // The event name is quoted here, while the payload is already JSON and goes in unchanged,
    // escaped quote included. The check before the call makes the script do nothing on a page
    // where the internals object is not set up.
    EXPECT_EQ(host_event_script("watched-file-changed", R"({"path":"/a\"b"})"),
              "window.__KESTRUNE_INTERNALS__ && window.__KESTRUNE_INTERNALS__.__emit("
              "\"watched-file-changed\", {\"path\":\"/a\\\"b\"});");
}

}  // namespace
}  // namespace kestrune
