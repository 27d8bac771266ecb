// Entry point of the Linux desktop host.
#include <cstring>
#include <iostream>

#include "gtk_shell.hpp"
#include "platform/embedded_pack.hpp"
#include "src/app.hpp"
#include "src/app_identity.hpp"
#include "src/save.hpp"
#include "src/startup.hpp"

// Setup order matters here: App keeps a reference to the shell, so the shell is built first and,
// as locals die in reverse order, destroyed last. install() registers the URL schemes before
// start() is given the page address that one of them serves. Failing to reach a display or to open
// the embedded pack ends the process with code 1 before any window exists.
int main(int argc, char** argv) {
    using namespace kestrune;
    ignore_file_size_signal();
    // The model arguments are read as given, before GTK sees them.
    const std::vector<std::string> args(argv, argv + argc);
    auto models = read_command_line_models(args);
    bool automation = false;
    // Only an exact match counts, at any position in the arguments.
    for (const auto& a : args) automation = automation || a == "--automation";

    // Plain gtk_init, not GtkApplication: every launch is its own process and window.
    g_set_prgname(identity::kAppIdentifier);
    g_set_application_name("Kestrune");
    // The _check form returns false without a display, where plain gtk_init would end the process
    // itself and skip the message below.
    if (!gtk_init_check(&argc, &argv)) {
        std::cerr << identity::kFatalStartMessage << ": нет доступного графического дисплея\n";
        return 1;
    }
    auto pack = AssetPack::open(embedded_viewer_pack());
    if (!pack) {
        std::cerr << identity::kFatalStartMessage << ": встроенные файлы интерфейса повреждены\n";
        return 1;
    }

    GtkShellOptions options;
    options.app_identifier = identity::kAppIdentifier;
    options.app_name = "Kestrune";
    options.title = identity::kInitialTitle;
    options.window_label = identity::kWindowLabel;
    options.width = identity::kInitialWidth;
    options.height = identity::kInitialHeight;
    options.min_width = identity::kMinWidth;
    options.min_height = identity::kMinHeight;
    options.app_origin = identity::kAppOrigin;
    options.automation = automation;
    GtkShell shell(options);

    App app(shell, std::move(*pack), std::move(models));
    app.install();
    shell.start(app.bridge_script(), std::string(identity::kAppOrigin) + "/index.html");
    app.restore_window(shell);
    shell.run();
    return 0;
}
