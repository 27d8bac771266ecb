/*
 * Forwards title and full-screen requests to the shell and turns a returned error text into a
 * failed outcome.
 */
#include "window_commands.hpp"

namespace kestrune {

CommandOutcome set_window_title(Shell& shell, const std::string& title) {
    if (auto error = shell.set_title(title)) return CommandOutcome::error(*error);
    return CommandOutcome::null();
}

CommandOutcome toggle_fullscreen(Shell& shell) {
    // An unreadable state counts as not full screen.
    const bool wanted = !shell.is_fullscreen().value_or(false);
    if (auto error = shell.set_fullscreen(wanted)) return CommandOutcome::error(*error);
    return CommandOutcome::value(wanted);
}

}  // namespace kestrune
