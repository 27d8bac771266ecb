#include "app.hpp"

#include <thread>

#include "app_identity.hpp"
#include "bridge_script.hpp"
#include "dialogs.hpp"
#include "ipc_scheme.hpp"
#include "window_commands.hpp"

namespace kestrune {

App::App(Shell& shell, AssetPack pack, std::optional<std::string> startup_file)
    : shell_(shell), pack_(std::move(pack)), startup_(std::move(startup_file)) {
    const unsigned cores = std::thread::hardware_concurrency();
    pool_ = std::make_unique<BlockingPool>(cores < 2 ? 2 : cores,
                                           [this](std::function<void()> fn) {
                                               shell_.post_to_main(std::move(fn));
                                           });
}

void App::install() {
    register_commands();
    shell_.register_scheme(identity::kAppScheme, [this](const SchemeRequest& request,
                                                        SchemeResponder respond) {
        respond(serve_asset(pack_, request));
    });
    shell_.register_scheme(identity::kIpcScheme, [this](const SchemeRequest& request,
                                                        SchemeResponder respond) {
        handle_ipc_request(request, commands_, identity::kAppOrigin, respond);
    });
}

std::string App::bridge_script() const {
#if defined(_WIN32)
    const char* platform = "windows";
#else
    const char* platform = "linux";
#endif
    return host_bridge_script(platform, std::string(identity::kIpcScheme) + "://localhost",
                              identity::kFileUrlPrefix);
}

void App::register_commands() {
    commands_.add("get_startup_file", [this](const Args&) {
        const auto path = startup_.take();
        return CommandOutcome::value(path ? Json(*path) : Json(nullptr));
    });
    commands_.add_raw("save_binary_file", [this](const CommandCall& call) {
        return save_binary_file(call, save_targets_);
    });
    commands_.add("set_window_title", [this](const Args& args) {
        return set_window_title(shell_, args.text("title"));
    });
    commands_.add("toggle_fullscreen", [this](const Args&) { return toggle_fullscreen(shell_); });
    register_dialog_commands(commands_, shell_, save_targets_);
}

}  // namespace kestrune
