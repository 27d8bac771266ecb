// The application core: managed states, the command table and the schemes, wired to a shell.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "asset_pack.hpp"
#include "bridge_commands.hpp"
#include "ipc.hpp"
#include "jobs.hpp"
#include "save.hpp"
#include "shell.hpp"
#include "startup.hpp"
#include "watcher.hpp"
#include "window_state.hpp"

namespace kestrune {

class App {
public:
    // pack: the embedded viewer files; models: the model arguments of the command line.
    App(Shell& shell, AssetPack pack, CommandLineModels models);

    // Registers the app, ipc schemes and every command with the shell.
    void install();
    // Start-up step of the window: registers its event handler, applies window-state.json
    // and shows and focuses the window. The window must outlive the App.
    void restore_window(WindowControl& window);

    const CommandTable& commands() const { return commands_; }
    BlockingPool& pool() { return *pool_; }
    // The host-presence script to inject at document start.
    std::string bridge_script() const;

private:
    void register_commands();

    Shell& shell_;
    AssetPack pack_;
    StartupFileState startup_;
    StartupExtrasState startup_extras_;
    FileWatcherState watcher_state_;
    SaveTargets save_targets_;
    CommandTable commands_;
    // Before the pool: its jobs use the bridges until it has stopped.
    std::unique_ptr<Bridges> bridges_;
    std::unique_ptr<BlockingPool> pool_;
    std::unique_ptr<ManagedWindowState> window_state_;
    // Declared last: stopped and joined before anything it uses goes away.
    std::unique_ptr<FileWatcherThread> watcher_;
};

}  // namespace kestrune
