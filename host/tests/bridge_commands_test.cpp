/*
 * Sends commands by name through the table to the bridges and waits for the replies, as the page
 * would. The work runs on a pool of two threads, and each reply is posted back to the main queue
 * of a fake shell, which the test has to run itself. The tests check that the names are
 * registered, that arguments reach the right bridge, and that missing folders or programs give a
 * plain reply.
 */
#include "src/bridge_commands.hpp"

#include <gtest/gtest.h>

#include "archive_fixtures.hpp"
#include "fake_processes.hpp"
#include "src/private_folder.hpp"
#include "test_support.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using testing::FakeShell;
using testing::RecordingProcesses;
using testing::TempDir;

// Runs one ordinary command through the table and the pool; the reply comes on the main queue.
CommandOutcome call(FakeShell& shell, const CommandTable& table, const std::string& name, const Json& args) {
    // The callback writes to this local by reference, so the function has to stay here until the
    // reply arrives or the queue gives up waiting. In the second case the caller gets the "no
    // reply" error.
    std::optional<CommandOutcome> outcome;
    table.dispatch({name, "application/json", {}, args.dump()}, [&](CommandOutcome o) { outcome = std::move(o); });
    shell.run_main_queue_until([&] { return outcome.has_value(); });
    return outcome.value_or(CommandOutcome::error("no reply"));
}

TEST(BridgeCommands, EveryCommandOfTheTableIsRegistered) {
    // Declared before the pool because the pool's callback refers to it, and locals are destroyed
    // in reverse order.
    FakeShell shell;
    BlockingPool pool(2, [&](std::function<void()> fn) { shell.post_to_main(std::move(fn)); });
    RecordingProcesses processes;
    // The two nullopt values stand where the next test passes its cache and data folders.
    Bridges bridges(std::nullopt, BlenderSearch{}, SuiteSearch{}, std::nullopt, "/k", processes);
    CommandTable table;
    register_bridge_commands(table, pool, bridges);
    for (const char* name : {"extract_archive_models", "detect_blender", "convert_via_blender", "open_in_blender",
                             "open_glb_bytes_in_blender", "is_context_menu_registered", "register_context_menu",
                             "unregister_context_menu", "detect_pimbrook_suite", "open_in_pimbrook",
                             "open_bytes_in_pimbrook"}) {
        EXPECT_TRUE(table.contains(name)) << name;
    }
    // Without a private cache folder the cache commands say so instead of writing elsewhere.
    EXPECT_EQ(call(shell, table, "extract_archive_models", {{"archivePath", "/a.zip"}}).text, kNoCacheFolderText);
    EXPECT_EQ(call(shell, table, "is_context_menu_registered", Json::object()).text, "false");
}

TEST(BridgeCommands, ArchiveAndConversionRunOnThePool) {
    TempDir dir;
    FakeShell shell;
    BlockingPool pool(2, [&](std::function<void()> fn) { shell.post_to_main(std::move(fn)); });
    RecordingProcesses processes;
    BlenderSearch no_blender;
    // Points to a file that does not exist, so a Blender installed on the machine can't change the
    // replies below.
    no_blender.override_path = (dir / "none").string();
    Bridges bridges(dir / "cache", no_blender, SuiteSearch{(dir / "opt").string(), std::nullopt}, dir / "data",
                    "/k", processes);
    CommandTable table;
    register_bridge_commands(table, pool, bridges);

    testing::write_archive(dir / "p.zip", {{"m.stl", "solid\n"}});
    const auto models = call(shell, table, "extract_archive_models", {{"archivePath", (dir / "p.zip").string()}});
    ASSERT_TRUE(models.ok) << models.text;
    // Going up two levels from the model skips one folder between it and the archive cache, and
    // that folder's name is not fixed here.
    EXPECT_EQ(fs::path(Json::parse(models.text)[0].get<std::string>()).parent_path().parent_path(),
              dir / "cache/kestrune-zip-cache");
    EXPECT_EQ(call(shell, table, "convert_via_blender", {{"inputPath", "/x.blend"}}).text,
              "Blender не найден на этом компьютере.");
    // Finding no Blender is an ordinary answer, null, while converting without one gives an error
    // text.
    EXPECT_EQ(call(shell, table, "detect_blender", Json::object()).text, "null");
    EXPECT_EQ(call(shell, table, "detect_pimbrook_suite", Json::object()).text,
              R"({"dunvey":null,"ravlin":null,"sollip":null,"mirvane":null,"tesquor":null})");
    EXPECT_EQ(call(shell, table, "extract_archive_models", Json::object()).text.rfind("Неверные аргументы", 0), 0u);
}

}  // namespace
}  // namespace kestrune
