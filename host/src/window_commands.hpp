// set_window_title and toggle_fullscreen over the shell's window control.
#pragma once

#include "ipc.hpp"
#include "shell.hpp"

namespace kestrune {

CommandOutcome set_window_title(Shell& shell, const std::string& title);
CommandOutcome toggle_fullscreen(Shell& shell);

}  // namespace kestrune
