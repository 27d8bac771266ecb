// The file-dialog plug-in commands the viewer calls directly: open, folder, save,
// message and confirm. A path chosen in the save dialog becomes a confirmed save target.
#pragma once

#include "ipc.hpp"
#include "save.hpp"
#include "shell.hpp"

namespace kestrune {

inline constexpr const char* kDialogOpen = "plugin:dialog|open";
inline constexpr const char* kDialogSave = "plugin:dialog|save";
inline constexpr const char* kDialogMessage = "plugin:dialog|message";
inline constexpr const char* kDialogConfirm = "plugin:dialog|confirm";

void register_dialog_commands(CommandTable& table, Shell& shell, SaveTargets& targets);

}  // namespace kestrune
