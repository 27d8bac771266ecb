/*
 * Covers adding the program to the file manager's menu on Windows and on Linux desktops. The
 * Windows test compares the argument lists of the registry calls without running them. The desktop
 * tests check the generated entry and type package as text, then let ShellMenu register into a
 * temporary data folder and ask gio and xdg-mime what they see. CONTEXT_MENU_EXTENSIONS ties the
 * parts together, as the calls and the type table are compared with it.
 */
#include "src/shell_menu.hpp"

#include <gtest/gtest.h>

#include <set>

#include "src/program_search.hpp"
#include "test_support.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_text;
using testing::write_text;
using Strings = std::vector<std::string>;

TEST(WindowsVerb, RegistryCallsForEveryExtension) {
    const std::string exe = "C:\\Program Files\\Kestrune\\kestrune.exe";
    const auto calls = windows_register_calls(exe);
    // Each extension takes four calls: delete the old key, then add the title, the icon and the
    // command. With 30 extensions that makes 120, and the first four belong to .stl.
    ASSERT_EQ(calls.size(), 4 * CONTEXT_MENU_EXTENSIONS.size());
    const std::string key = "HKCU\\Software\\Classes\\SystemFileAssociations\\.stl\\shell\\OpenInKestrune";
    EXPECT_EQ(calls[0].args, (Strings{"delete", "HKCU\\Software\\Classes\\SystemFileAssociations\\.stl\\shell\\OpenIn3DViewer", "/f"}));
    // Deleting a key that does not exist fails, so this call must not stop the registration.
    EXPECT_FALSE(calls[0].must_succeed);
    EXPECT_EQ(calls[1].args, (Strings{"add", key, "/ve", "/t", "REG_SZ", "/d", "Открыть в Kestrune", "/f"}));
    EXPECT_EQ(calls[2].args, (Strings{"add", key, "/v", "Icon", "/t", "REG_SZ", "/d", "\"" + exe + "\",0", "/f"}));
    // Program and "%1" are quoted separately, so that spaces in either path do not split it into
    // several arguments.
    EXPECT_EQ(calls[3].args, (Strings{"add", key + "\\command", "/ve", "/t", "REG_SZ", "/d", "\"" + exe + "\" \"%1\"", "/f"}));
    EXPECT_TRUE(calls[1].must_succeed && calls[2].must_succeed && calls[3].must_succeed);
    EXPECT_EQ(calls.back().args[1], "HKCU\\Software\\Classes\\SystemFileAssociations\\.v3dproj\\shell\\OpenInKestrune\\command");

    const auto removal = windows_unregister_calls();
    // Two calls for each extension, because the old key is removed along with the current one.
    ASSERT_EQ(removal.size(), 2 * CONTEXT_MENU_EXTENSIONS.size());
    EXPECT_EQ(removal[0].args, (Strings{"delete", key, "/f"}));
    EXPECT_EQ(removal[1].args[1], windows_legacy_key("stl"));
    // The query looks at the .stl key alone, which stands for the whole set.
    EXPECT_EQ(windows_query_call(), (Strings{"query", key}));
    EXPECT_EQ(windows_registered_text(30), "Контекстное меню Windows («Открыть в Kestrune») добавлено для 30 форматов 3D/CAD.");
}

TEST(DesktopEntry, QuotesTheProgramAsTheFormatRequires) {
    // Two layers of escaping apply. A quote first gets a backslash, then that backslash is
    // doubled, which gives two before the quote. A backslash in the path becomes two and then
    // four. The percent sign is doubled because it would otherwise begin a field code such as %f.
    // A line break or invalid UTF-8 cannot be expressed, so there is no result.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/opt/Kestrune/kestrune", "\"/opt/Kestrune/kestrune\""},
        {"/home/u/my apps/kestrune", "\"/home/u/my apps/kestrune\""},
        {"/a\"b", "\"/a\\\\\"b\""},
        {"/a$b`c", "\"/a\\\\$b\\\\`c\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},
        {"/100%/k", "\"/100%%/k\""},
        {"/Программы/kestrune", "\"/Программы/kestrune\""},
        {"/a\nb", std::nullopt},
        {"/a\xFF", std::nullopt},
    };
    for (const auto& [arg, quoted] : cases) EXPECT_EQ(desktop_exec_argument(arg), quoted) << arg;
}

TEST(DesktopEntry, ListsATypeForEveryExtensionAndDefinesTheMissingOnes) {
    const auto& table = context_menu_types();
    ASSERT_EQ(table.size(), CONTEXT_MENU_EXTENSIONS.size());
    // The table must follow the extension list in order, not just contain the same names.
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].ext, CONTEXT_MENU_EXTENSIONS[i]);

    const auto entry = desktop_entry_text("/opt/k/kestrune");
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->find("\nExec=\"/opt/k/kestrune\" %f\n"), std::string::npos);
    EXPECT_TRUE(desktop_entry_lists_stl(*entry));
    // Nine is the length of "MimeType=", so the text starts at the first type.
    const auto mime_line = entry->substr(entry->find("MimeType=") + 9);
    std::set<std::string> listed;
    std::size_t count = 0;
    // Each piece up to a semicolon is one type, so "model/stl;model/obj;" gives two; text after
    // the last semicolon is not counted. The set drops duplicates and count does not, so they are
    // equal only if no type repeats.
    for (std::size_t start = 0, end; (end = mime_line.find(';', start)) != std::string::npos; start = end + 1) {
        listed.insert(mime_line.substr(start, end - start));
        ++count;
    }
    EXPECT_EQ(listed.size(), count);  // no type twice
    const std::string package = mime_package_text();
    for (const auto& e : table) {
        for (const auto type : e.types) EXPECT_TRUE(listed.count(std::string(type))) << type;
        // The closing quote is part of the search, so an extension does not match a longer one
        // that begins with it. A pattern is expected exactly for the extensions whose type the
        // package defines itself.
        const bool globbed = package.find("<glob pattern=\"*." + std::string(e.ext) + "\"/>") != std::string::npos;
        EXPECT_EQ(globbed, e.own_type) << e.ext;
    }
}

TEST(DesktopEntry, RegisteredMeansTheEntryListsStl) {
    // Spaces around "=" and a missing final semicolon are accepted. The type must match as a
    // whole, so model/stl-x does not count, and the key must stand in the [Desktop Entry] group,
    // not in a later one.
    const std::pair<std::string, bool> cases[] = {
        {"[Desktop Entry]\nMimeType=model/stl;model/obj;\n", true},
        {"[Desktop Entry]\nName=K\nMimeType = model/obj;model/stl\n", true},
        {"[Desktop Entry]\nMimeType=model/stl-x;\n", false},
        {"[Desktop Entry]\nName=K\n[Desktop Action a]\nMimeType=model/stl;\n", false},
        {"", false},
    };
    for (const auto& [text, registered] : cases) EXPECT_EQ(desktop_entry_lists_stl(text), registered) << text;
    EXPECT_EQ(user_data_home("/x/data", "/home/u"), fs::path("/x/data"));
    // A relative data folder is ignored in favour of the one under the home folder; with neither
    // value there is no result.
    EXPECT_EQ(user_data_home("relative", "/home/u"), fs::path("/home/u/.local/share"));
    EXPECT_EQ(user_data_home(nullptr, nullptr), std::nullopt);
}

// The real desktop database: GIO (as file managers use it) and xdg-mime see the entry and
// the new types after registration, and nothing of them after removal.
class OpenWithRegistration : public ::testing::Test {
protected:
    // A missing tool skips the test, since a skip in SetUp keeps the test body from running.
    void SetUp() override {
        for (const char* tool : {"gio", "xdg-mime", "update-mime-database", "update-desktop-database"}) {
            if (!find_on_system_path(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        }
        // GIO lists an entry only when its program exists.
        fs::create_directories(exe.parent_path());
        write_text(exe, "#!/bin/sh\n");
        fs::permissions(exe, fs::perms::owner_all);
        write_text(dir / "part.step", "ISO-10303-21;\n");
        write_text(dir / "part.stl", "solid a\nendsolid a\n");
    }
    // The variables are set through env for this one command, so the tools use the temporary data
    // and config folders instead of the user's own. If the command cannot be run, the test fails
    // and an empty text is returned.
    std::string in_desktop(Strings command) {
        Strings args = {"XDG_DATA_HOME=" + data.string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                        "XDG_CURRENT_DESKTOP=GNOME"};
        args.insert(args.end(), command.begin(), command.end());
        const auto r = system_process_runner().run("/usr/bin/env", args, std::chrono::seconds(60));
        EXPECT_TRUE(r.output) << r.error;
        return r.output ? r.output->out : "";
    }
    // The order of these members matters: data and exe are built from dir, and menu from both, and
    // members are initialized in the order of declaration. The space in the program's folder also
    // exercises the quoting of the entry.
    TempDir dir;
    fs::path data = dir / "data";
    fs::path exe = dir / "Kestrune Apps/kestrune";
    ShellMenu menu{data, exe.string(), system_process_runner()};
};

TEST_F(OpenWithRegistration, AddsAndRemovesTheEntryAndTheTypes) {
    EXPECT_EQ(menu.is_registered().text, "false");
    const auto added = menu.register_menu();
    ASSERT_TRUE(added.ok) << added.text;
    // The reply is a JSON string and has to be parsed before it is compared.
    EXPECT_EQ(Json::parse(added.text), "Пункт «Открыть в Kestrune» добавлен в меню «Открыть с помощью» для 30 форматов 3D/CAD.");
    EXPECT_EQ(menu.is_registered().text, "true");
    ASSERT_TRUE(menu.register_menu().ok);  // twice gives the same state
    EXPECT_EQ(menu.is_registered().text, "true");

    EXPECT_NE(in_desktop({"gio", "mime", "model/stl"}).find(kDesktopEntryName), std::string::npos);
    EXPECT_NE(in_desktop({"gio", "mime", "model/step"}).find(kDesktopEntryName), std::string::npos);
    // The .step type comes from the installed package: after removal the same query no longer
    // gives model/step.
    EXPECT_EQ(in_desktop({"xdg-mime", "query", "filetype", (dir / "part.step").string()}), "model/step\n");
    EXPECT_EQ(in_desktop({"xdg-mime", "query", "filetype", (dir / "part.stl").string()}), "model/stl\n");
    EXPECT_FALSE(fs::exists(dir / "config/mimeapps.list"));  // no default application is set
    EXPECT_FALSE(fs::exists(data / "applications/mimeapps.list"));

    const auto removed = menu.unregister_menu();
    EXPECT_EQ(Json::parse(removed.text), "Пункт «Открыть в Kestrune» удалён из меню «Открыть с помощью».");
    EXPECT_EQ(menu.is_registered().text, "false");
    // The search must now find nothing, which shows that the desktop database was updated and not
    // just the file deleted.
    EXPECT_EQ(in_desktop({"gio", "mime", "model/stl"}).find(kDesktopEntryName), std::string::npos);
    EXPECT_NE(in_desktop({"xdg-mime", "query", "filetype", (dir / "part.step").string()}), "model/step\n");
    EXPECT_TRUE(menu.unregister_menu().ok);  // removal never fails
}

}  // namespace
}  // namespace kestrune
