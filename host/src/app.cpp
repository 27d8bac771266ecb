/*
 * Connects the page to the host: three URL schemes serve the interface's assets, command calls and
 * local files, and a command table maps names to handlers. install() fills the table and registers
 * the schemes, bridge_script() builds the script that tells the page their addresses, and
 * restore_window() ties window events to the saved state. Work from the pool and the watcher comes
 * back through the shell's post_to_main. The handlers capture this object or its members, so it
 * has to outlive their use.
 */
#include "app.hpp"

#include <memory>
#include <thread>

#include "app_identity.hpp"
#include "bridge_script.hpp"
#include "dialogs.hpp"
#include "ipc_scheme.hpp"
#include "paths.hpp"
#include "protocol.hpp"
#include "software_rendering.hpp"
#include "window_commands.hpp"

namespace kestrune {

App::App(Shell& shell, AssetPack pack, CommandLineModels models)
    : shell_(shell),
      pack_(std::move(pack)),
      startup_(models.files.empty() ? std::nullopt : std::optional(models.files.front())),
      startup_extras_(std::move(models)),
      bridges_(system_bridges()) {
    // hardware_concurrency() may return 0 when the count is unknown; 0 and 1 both become 2
    // threads, while 8 stays 8.
    const unsigned cores = std::thread::hardware_concurrency();
    pool_ = std::make_unique<BlockingPool>(cores < 2 ? 2 : cores,
                                           [this](std::function<void()> fn) {
                                               shell_.post_to_main(std::move(fn));
                                           });
}

void App::install() {
    register_commands();
    watcher_ = std::make_unique<FileWatcherThread>(watcher_state_, [this](std::string payload) {
        // The callback hands the event over to the main thread instead of emitting it directly,
        // and moves the payload along since the call outlives this scope.
        shell_.post_to_main([&shell = shell_, payload = std::move(payload)] {
            shell.emit(kWatchedFileChangedEvent, payload);
        });
    });
    shell_.register_scheme(identity::kAppScheme, [this](const SchemeRequest& request,
                                                        SchemeResponder respond) {
        respond(serve_asset(pack_, request));
    });
    shell_.register_scheme(identity::kIpcScheme, [this](const SchemeRequest& request,
                                                        SchemeResponder respond) {
        handle_ipc_request(request, commands_, identity::kAppOrigin, respond);
    });
    // Model files can be hundreds of megabytes: they are read on the pool so the window
    // stays responsive, and answered on the main thread.
    shell_.register_scheme(identity::kFileScheme, [this](const SchemeRequest& request,
                                                         SchemeResponder respond) {
        pool_->run(
            [request, respond]() -> std::function<void()> {
                // Shared because std::function copies what it captures: copies of the closure then
                // share one response, and its body is moved out when answering.
                auto response = std::make_shared<SchemeResponse>(
                    answer_localfile(request, identity::kAppOrigin, disk_file_system()));
                return [respond, response] { respond(std::move(*response)); };
            },
            [respond] {
                // The other outcome of the job: the request still gets an answer. The origin
                // header lets the page read this failure across origins.
                respond({500, {{"Access-Control-Allow-Origin", identity::kAppOrigin}},
                         std::string("Read error: ") + kJobCancelledText});
            });
    });
}

void App::restore_window(WindowControl& window) {
    // Set before the state exists, so earlier events are dropped by the null check, while those
    // caused by restore() below reach the state. `window` is held by reference and must live as
    // long as the handler.
    window.set_window_event_handler([this, &window](const std::string& label, WindowEvent event) {
        if (window_state_) window_state_->handle_event(window, label, event);
    });
    // Created on the first call only; a later call restores from the same object.
    if (!window_state_) {
        window_state_ = std::make_unique<ManagedWindowState>(window_state_file(shell_.config_dir()));
    }
    window_state_->restore(window);
}

std::string App::bridge_script() const {
#if defined(_WIN32)
    const char* platform = "windows";
    const bool software = false;
#else
    const char* platform = "linux";
    const bool software = renders_in_software();
#endif
    return host_bridge_script(platform, std::string(identity::kIpcScheme) + "://localhost",
                              identity::kFileUrlPrefix, software);
}

void App::register_commands() {
    commands_.add("get_startup_file", [this](const Args&) {
        const auto path = startup_.take();
        return CommandOutcome::value(path ? Json(*path) : Json(nullptr));
    });
    commands_.add("get_startup_extras", [this](const Args&) {
        const auto extras = startup_extras_.take();
        return CommandOutcome::value(
            Json{{"files", extras.files}, {"missing", extras.missing}, {"folders", extras.folders}});
    });
    commands_.add_raw("save_binary_file", [this](const CommandCall& call) {
        // The dialog commands registered below get this same save_targets_, so the two work on
        // shared state.
        return save_binary_file(call, save_targets_);
    });
    commands_.add("set_window_title", [this](const Args& args) {
        return set_window_title(shell_, args.text("title"));
    });
    commands_.add("toggle_fullscreen", [this](const Args&) { return toggle_fullscreen(shell_); });
    commands_.add("set_watched_file", [this](const Args& args) {
        return set_watched_file(watcher_state_, args);
    });
    commands_.add("hand_file_to_page", [this](const Args& args) {
        // An empty result means no failure; otherwise its text becomes the command's error.
        const auto failure = shell_.hand_file_to_page(args.text("id"), args.text("path"));
        return failure ? CommandOutcome::error(*failure) : CommandOutcome::value(Json{{"handed", true}});
    });
    commands_.add("get_watch_status", [this](const Args&) { return get_watch_status(watcher_state_); });
    register_dialog_commands(commands_, shell_, save_targets_);
    register_file_query_commands(commands_);
    register_bridge_commands(commands_, *pool_, *bridges_);
}

}  // namespace kestrune
