// "Open with Kestrune" for model files in the file manager, per user and without
// administrator rights. On Linux: a desktop entry listing the MIME types of the model
// extensions, plus a MIME package for the types the shared database lacks; a default
// application is never set. The Windows registry verb is kept as the argument lists of reg.exe.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc.hpp"
#include "process.hpp"

namespace kestrune {

inline constexpr std::array<std::string_view, 30> CONTEXT_MENU_EXTENSIONS = {
    "stl", "fbx", "obj", "glb", "gltf", "step", "stp", "iges", "igs", "brep",
    "brp", "3dm", "dxf", "3mf", "ply", "off", "amf", "dae", "3ds", "wrl",
    "usdz", "usd", "vox", "vtk", "pcd", "gcode", "blend", "abc", "zip", "v3dproj"};

// --- Windows: the verb under HKCU\Software\Classes\SystemFileAssociations ----------------

inline constexpr const char* kWindowsVerbText = "Открыть в Kestrune";
std::string windows_verb_key(std::string_view ext);    // …\.{ext}\shell\OpenInKestrune
std::string windows_legacy_key(std::string_view ext);  // …\.{ext}\shell\OpenIn3DViewer

struct RegCall {
    std::vector<std::string> args;  // arguments of reg.exe
    bool must_succeed = true;       // false: the outcome is ignored
};
// Per extension: delete the legacy verb (ignored), then the default value, the icon and the command.
std::vector<RegCall> windows_register_calls(const std::string& exe);
std::vector<RegCall> windows_unregister_calls();
std::vector<std::string> windows_query_call();
std::string windows_registered_text(std::size_t count);
extern const char* const kWindowsRemovedText;

// --- Linux: desktop entry and MIME package -------------------------------------------------

struct ExtensionTypes {
    std::string_view ext;
    std::vector<std::string_view> types;  // every type the entry lists for the extension
    bool own_type;                        // types[0] is defined by our MIME package
};
// The 30 extensions with their MIME types, in CONTEXT_MENU_EXTENSIONS order.
const std::vector<ExtensionTypes>& context_menu_types();

inline constexpr const char* kDesktopEntryName = "com.quenlor.viewer3d.kestrune.desktop";
inline constexpr const char* kMimePackageName = "com.quenlor.viewer3d.kestrune.xml";

// An Exec argument quoted for a desktop entry value; nothing for text a desktop entry
// cannot hold (control characters, invalid UTF-8).
std::optional<std::string> desktop_exec_argument(std::string_view arg);
std::optional<std::string> desktop_entry_text(const std::string& exe);
std::string mime_package_text();
// Whether desktop-entry text has a MimeType key listing model/stl.
bool desktop_entry_lists_stl(std::string_view text);

// $XDG_DATA_HOME when absolute, else $HOME/.local/share.
std::optional<std::filesystem::path> user_data_home(const char* xdg_data_home, const char* home);

std::string linux_registered_text(std::size_t count);
extern const char* const kLinuxRemovedText;

class ShellMenu {
public:
    // data_home: nothing when it cannot be determined; exe: the program the entry starts.
    ShellMenu(std::optional<std::filesystem::path> data_home, std::string exe, ProcessRunner& processes);

    CommandOutcome is_registered() const;
    CommandOutcome register_menu();
    CommandOutcome unregister_menu();

private:
    std::optional<std::string> refresh(const char* tool, const std::filesystem::path& folder);

    std::optional<std::filesystem::path> data_home_;
    std::string exe_;
    ProcessRunner& processes_;
};

// The running program's own path, or nothing.
std::optional<std::string> own_executable_path();

}  // namespace kestrune
