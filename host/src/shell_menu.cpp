/*
 * Adds and removes the file manager's "open with" item. For Windows it only builds argument lists
 * for reg.exe; for Linux, ShellMenu writes a MIME package and a desktop entry under the user's
 * data folder and runs the system tools that rebuild the caches. Both texts are generated from
 * context_menu_types, so the types the entry lists and the patterns the package defines come from
 * one table. Registration stops at the first failure, while removal carries on regardless.
 */
#include "shell_menu.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "program_search.hpp"
#include "save.hpp"
#include "text.hpp"
#include "unicode_text.hpp"

namespace kestrune {

namespace fs = std::filesystem;

const char* const kWindowsRemovedText = "Пункт «Открыть в Kestrune» удалён из контекстного меню Windows.";
const char* const kLinuxRemovedText = "Пункт «Открыть в Kestrune» удалён из меню «Открыть с помощью».";

namespace {

// Ends in a dot so that the bare extension can be appended directly.
constexpr const char* kAssociations = "HKCU\\Software\\Classes\\SystemFileAssociations\\.";
constexpr auto kToolLimit = std::chrono::seconds(60);

// type must equal the first type of the matching context_menu_types rows, which is how
// mime_package_text finds the extensions for it.
struct OwnType {
    std::string_view type, comment, comment_ru;
};

// Types our package defines, for extensions Debian's shared database does not know.
constexpr OwnType kOwnTypes[] = {
    {"model/x-fbx", "FBX 3D model", "3D-модель FBX"},
    {"model/step", "STEP CAD model", "CAD-модель STEP"},
    {"model/x-brep", "OpenCascade BREP model", "CAD-модель BREP"},
    {"model/x-3dm", "3DM model", "Модель 3DM"},
    {"model/x-ply", "PLY 3D model", "3D-модель PLY"},
    {"model/x-off", "OFF 3D model", "3D-модель OFF"},
    {"model/x-amf", "AMF 3D model", "3D-модель AMF"},
    {"model/vnd.collada+xml", "COLLADA 3D model", "3D-модель COLLADA"},
    {"model/vnd.usdz+zip", "USDZ 3D model", "3D-модель USDZ"},
    {"model/x-usd", "USD 3D scene", "3D-сцена USD"},
    {"model/x-vox", "VOX voxel model", "Воксельная модель VOX"},
    {"model/x-vtk", "VTK data", "Данные VTK"},
    {"model/x-alembic", "Alembic scene", "Сцена Alembic"},
    {"application/x-kestrune-project", "Kestrune inspection project", "Проект инспекции Kestrune"},
};

// Escapes character by character, so an ampersand it has just written is not escaped again. The
// apostrophe is left alone, which is enough for element text and for attributes in double quotes.
std::string xml_escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// A file that cannot be opened gives nothing, while an empty file gives an empty string.
std::optional<std::string> read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// For "stl" the key ends in "\.stl\shell\OpenInKestrune".
std::string windows_verb_key(std::string_view ext) {
    return kAssociations + std::string(ext) + "\\shell\\OpenInKestrune";
}

std::string windows_legacy_key(std::string_view ext) {
    return kAssociations + std::string(ext) + "\\shell\\OpenIn3DViewer";
}

// Gives four calls per extension, 120 for the 30 extensions, to be run in order. For C:\k.exe the
// command value is "C:\k.exe" "%1"; the quotes keep paths with spaces together, and Windows puts
// the clicked file in place of %1.
std::vector<RegCall> windows_register_calls(const std::string& exe) {
    const std::string icon = "\"" + exe + "\",0";
    const std::string command = "\"" + exe + "\" \"%1\"";
    std::vector<RegCall> calls;
    for (const auto ext : CONTEXT_MENU_EXTENSIONS) {
        const std::string key = windows_verb_key(ext);
        // Deleting a key that does not exist makes reg.exe fail, which is the normal case on a
        // first registration, so this outcome must not count.
        calls.push_back({{"delete", windows_legacy_key(ext), "/f"}, false});
        calls.push_back({{"add", key, "/ve", "/t", "REG_SZ", "/d", kWindowsVerbText, "/f"}, true});
        calls.push_back({{"add", key, "/v", "Icon", "/t", "REG_SZ", "/d", icon, "/f"}, true});
        calls.push_back({{"add", key + "\\command", "/ve", "/t", "REG_SZ", "/d", command, "/f"}, true});
    }
    return calls;
}

// Removes both the current and the legacy verb, 60 deletions in all. None has to succeed, so
// removal also works when only some of the keys exist.
std::vector<RegCall> windows_unregister_calls() {
    std::vector<RegCall> calls;
    for (const auto ext : CONTEXT_MENU_EXTENSIONS) {
        calls.push_back({{"delete", windows_verb_key(ext), "/f"}, false});
        calls.push_back({{"delete", windows_legacy_key(ext), "/f"}, false});
    }
    return calls;
}

// One extension stands for the whole set: the stl key alone is queried, just as the Linux check
// looks only for model/stl.
std::vector<std::string> windows_query_call() { return {"query", windows_verb_key("stl")}; }

std::string windows_registered_text(std::size_t count) {
    return "Контекстное меню Windows («Открыть в Kestrune») добавлено для " + std::to_string(count) +
           " форматов 3D/CAD.";
}

std::string linux_registered_text(std::size_t count) {
    return "Пункт «Открыть в Kestrune» добавлен в меню «Открыть с помощью» для " + std::to_string(count) +
           " форматов 3D/CAD.";
}

// Built on first use and kept until the program ends, so the returned reference and the views into
// string literals stay valid. Each row needs at least one type, and a row with own_type set needs
// its first type in kOwnTypes, otherwise the package defines no pattern for that extension.
const std::vector<ExtensionTypes>& context_menu_types() {
    static const std::vector<ExtensionTypes> table = {
        {"stl", {"model/stl"}, false},
        {"fbx", {"model/x-fbx"}, true},
        {"obj", {"model/obj", "application/x-tgif"}, false},
        {"glb", {"model/gltf-binary"}, false},
        {"gltf", {"model/gltf+json"}, false},
        {"step", {"model/step"}, true},
        {"stp", {"model/step"}, true},
        {"iges", {"model/iges"}, false},
        {"igs", {"model/iges"}, false},
        {"brep", {"model/x-brep"}, true},
        {"brp", {"model/x-brep"}, true},
        {"3dm", {"model/x-3dm"}, true},
        {"dxf", {"image/vnd.dxf"}, false},
        {"3mf", {"model/3mf"}, false},
        {"ply", {"model/x-ply"}, true},
        {"off", {"model/x-off"}, true},
        {"amf", {"model/x-amf"}, true},
        {"dae", {"model/vnd.collada+xml"}, true},
        // The shared database knows .3ds and .pcd under other meanings; the entry lists
        // those types so the item shows, without redefining what the files are.
        {"3ds", {"image/x-3ds", "application/x-nintendo-3ds-rom"}, false},
        {"wrl", {"model/vrml"}, false},
        {"usdz", {"model/vnd.usdz+zip"}, true},
        {"usd", {"model/x-usd"}, true},
        {"vox", {"model/x-vox"}, true},
        {"vtk", {"model/x-vtk"}, true},
        {"pcd", {"image/x-photo-cd"}, false},
        {"gcode", {"text/x.gcode"}, false},
        {"blend", {"application/x-blender"}, false},
        {"abc", {"model/x-alembic"}, true},
        {"zip", {"application/zip"}, false},
        {"v3dproj", {"application/x-kestrune-project"}, true},
    };
    return table;
}

std::optional<std::string> desktop_exec_argument(std::string_view arg) {
    // Checked up front because the loop looks at single bytes and passes those of 0x80 and above
    // through unchanged.
    if (find_utf8_error(arg)) return std::nullopt;
    std::string quoted = "\"";
    for (const char c : arg) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
        // Inside quotes ", `, $ and \ take a backslash; the value's own escaping then
        // doubles every backslash, and % is doubled so it is no field code.
        if (c == '"' || c == '`' || c == '$') {
            quoted += "\\\\";
            quoted.push_back(c);
        } else if (c == '\\') {
            // The literal stands for four backslashes: quoting doubles the one in the path, and
            // value escaping doubles both again.
            quoted += "\\\\\\\\";
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted.push_back(c);
        }
    }
    return quoted + "\"";
}

// Gives nothing when the program path cannot be quoted, which register_menu checks before it
// writes any file.
std::optional<std::string> desktop_entry_text(const std::string& exe) {
    const auto program = desktop_exec_argument(exe);
    if (!program) return std::nullopt;
    std::vector<std::string_view> listed;
    std::string types;
    for (const auto& entry : context_menu_types()) {
        for (const auto type : entry.types) {
            // Several extensions share a type, such as step and stp with model/step; each type is
            // listed once, at its first appearance.
            if (std::find(listed.begin(), listed.end(), type) != listed.end()) continue;
            listed.push_back(type);
            types += std::string(type) + ";";
        }
    }
    // The %f stands outside the quoted program path because field codes are not to be used inside
    // quotes; it is replaced by one file, so the program is started with a single path.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=Kestrune\n"
           "GenericName=3D and CAD model viewer\n"
           "GenericName[ru]=Просмотрщик 3D и CAD моделей\n"
           "Comment=Открыть в Kestrune\n"
           "Exec=" + *program + " %f\n"
           "Terminal=false\n"
           "Categories=Graphics;3DGraphics;Viewer;\n"
           "MimeType=" + types + "\n";
}

// For each type of our own, collects the extensions whose first type it is: model/step gets the
// patterns *.step and *.stp. Rows without own_type are passed over, so types the shared database
// already has are not redefined.
std::string mime_package_text() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const auto& own : kOwnTypes) {
        xml += "  <mime-type type=\"" + xml_escape(own.type) + "\">\n";
        xml += "    <comment>" + xml_escape(own.comment) + "</comment>\n";
        xml += "    <comment xml:lang=\"ru\">" + xml_escape(own.comment_ru) + "</comment>\n";
        for (const auto& entry : context_menu_types()) {
            if (entry.own_type && entry.types.front() == own.type) {
                xml += "    <glob pattern=\"*." + std::string(entry.ext) + "\"/>\n";
            }
        }
        xml += "  </mime-type>\n";
    }
    return xml + "</mime-info>\n";
}

// Scans line by line and lets the first MimeType key of the main group decide; later ones are not
// looked at.
bool desktop_entry_lists_stl(std::string_view text) {
    bool in_main_group = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack a newline; start then becomes text.size() + 1 and ends the loop.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim_white_space(text.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            // Any other group header switches the flag off, so a MimeType key in a different group
            // does not count.
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group || line.rfind("MimeType", 0) != 0) continue;
        std::string_view value = line.substr(8);
        value = trim_white_space(value);
        // After the eight letters of the key only "=" may follow, apart from white space, so
        // longer keys such as "MimeTypes" are skipped.
        if (value.empty() || value.front() != '=') continue;
        value = trim_white_space(value.substr(1));
        // The added semicolons let a whole-item search work at both ends of the list: "model/stl"
        // becomes ";model/stl;" and matches, while "model/stl-x" does not.
        const std::string list = ";" + std::string(value) + ";";
        return list.find(";model/stl;") != std::string::npos;
    }
    return false;
}

// Either argument may be null. A relative or empty XDG_DATA_HOME is passed over in favour of HOME,
// so "/home/u" gives "/home/u/.local/share"; a HOME that is not absolute gives nothing.
std::optional<fs::path> user_data_home(const char* xdg_data_home, const char* home) {
    if (xdg_data_home && xdg_data_home[0] == '/') return fs::path(xdg_data_home);
    if (home && home[0] == '/') return fs::path(home) / ".local" / "share";
    return std::nullopt;
}

std::optional<std::string> own_executable_path() {
    std::error_code ec;
    // On Linux this link points at the running program's file; where /proc is not available the
    // read fails and nothing is returned.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe.string();
}

// Keeps only a reference to processes, which must outlive this object.
ShellMenu::ShellMenu(std::optional<fs::path> data_home, std::string exe, ProcessRunner& processes)
    : data_home_(std::move(data_home)), exe_(std::move(exe)), processes_(processes) {}

// Judged by the desktop entry alone; the MIME package is not looked at. An unknown data folder or
// an unreadable entry counts as not registered rather than as an error.
CommandOutcome ShellMenu::is_registered() const {
    if (!data_home_) return CommandOutcome::value(false);
    const auto text = read_whole(*data_home_ / "applications" / kDesktopEntryName);
    return CommandOutcome::value(text && desktop_entry_lists_stl(*text));
}

// Rebuilds a cache of the desktop database; a tool that is not installed is skipped, since
// then nothing reads its cache either.
std::optional<std::string> ShellMenu::refresh(const char* tool, const fs::path& folder) {
    const auto program = find_on_system_path(tool);
    if (!program) return std::nullopt;
    const RunResult run = processes_.run(*program, {folder.string()}, kToolLimit);
    // Without output there is no exit code to examine, so the runner's own error is passed on.
    if (!run.output) return run.error;
    if (run.output->exit_code != 0) {
        // The tool's error output is preferred as the reason; if it is blank, the text is built
        // from the tool's name and exit code, so a failure never comes back as an empty message.
        const std::string details(trim_white_space(to_utf8_lossy(run.output->err)));
        return details.empty() ? tool + std::string(": код завершения ") + std::to_string(run.output->exit_code)
                               : details;
    }
    return std::nullopt;
}

// Writes the MIME package and refreshes its database before the desktop entry, so that the types
// exist by the time the entry names them. A failure part-way leaves the files already written in
// place; calling again replaces them.
CommandOutcome ShellMenu::register_menu() {
    if (!data_home_) return CommandOutcome::error("Не удалось определить папку данных пользователя (не заданы XDG_DATA_HOME и HOME)");
    const auto entry = desktop_entry_text(exe_);
    if (!entry) return CommandOutcome::error("Путь к программе нельзя записать в ярлык приложения: " + to_utf8_lossy(exe_));
    const fs::path mime = *data_home_ / "mime";
    const fs::path applications = *data_home_ / "applications";
    std::error_code ec;
    // The result in ec is not examined: if the folder could not be made, the write that follows
    // fails and reports the reason.
    fs::create_directories(mime / "packages", ec);
    if (auto failure = write_file_replacing((mime / "packages" / kMimePackageName).string(), mime_package_text())) {
        return CommandOutcome::error("Не удалось записать описание типов файлов: " + *failure);
    }
    if (auto failure = refresh("update-mime-database", mime)) {
        return CommandOutcome::error("Не удалось обновить базу типов файлов: " + *failure);
    }
    fs::create_directories(applications, ec);
    if (auto failure = write_file_replacing((applications / kDesktopEntryName).string(), *entry)) {
        return CommandOutcome::error("Не удалось записать ярлык приложения: " + *failure);
    }
    if (auto failure = refresh("update-desktop-database", applications)) {
        return CommandOutcome::error("Не удалось обновить список приложений: " + *failure);
    }
    return CommandOutcome::value(linux_registered_text(CONTEXT_MENU_EXTENSIONS.size()));
}

// Best effort: errors from removing the files and from the tools are dropped, and the removal text
// is returned even when there was nothing to remove or the data folder is unknown.
CommandOutcome ShellMenu::unregister_menu() {
    if (data_home_) {
        std::error_code ec;
        fs::remove(*data_home_ / "applications" / kDesktopEntryName, ec);
        fs::remove(*data_home_ / "mime" / "packages" / kMimePackageName, ec);
        // The caches are rebuilt only after both files are gone, otherwise they would pick up the
        // removed entries again.
        refresh("update-desktop-database", *data_home_ / "applications");
        // Skipped when there is no packages folder, since the MIME tool works from the packages in
        // it.
        if (fs::is_directory(*data_home_ / "mime" / "packages", ec)) refresh("update-mime-database", *data_home_ / "mime");
    }
    return CommandOutcome::value(std::string(kLinuxRemovedText));
}

}  // namespace kestrune
