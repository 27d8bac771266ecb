// GTK 3 + WebKitGTK 4.1 implementation of the shell: one window holding one web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "platform/shell.hpp"

namespace kestrune {

struct GtkShellOptions {
    std::string app_identifier;
    std::string app_name;
    std::string title;
    int width = 0, height = 0, min_width = 0, min_height = 0;
    std::string app_origin;  // the only origin the view may show
    bool automation = false;  // let WebKitWebDriver drive the view
};

class GtkShell final : public Shell {
public:
    explicit GtkShell(GtkShellOptions options);
    ~GtkShell() override;

    void register_scheme(const std::string& scheme, SchemeHandler handler) override;
    std::optional<std::string> set_title(const std::string& title) override;
    std::optional<bool> is_fullscreen() override;
    std::optional<std::string> set_fullscreen(bool on) override;
    void show_file_dialog(const FileDialogSpec& spec, std::function<void(std::string)> done) override;
    void show_message(const MessageSpec& spec, std::function<void(bool)> done) override;
    void emit(const std::string& event, const std::string& payload_json) override;
    void post_to_main(std::function<void()> fn) override;
    std::filesystem::path config_dir() override;

    // Injects the document-start script, loads the start page and shows the window.
    void start(const std::string& document_start_script, const std::string& start_uri);
    // Runs the main loop until the window is closed.
    void run();

private:
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                     gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
    bool is_app_uri(const char* uri) const;

    GtkShellOptions options_;
    WebKitWebContext* context_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::map<std::string, SchemeHandler> handlers_;
    bool fullscreen_ = false;
};

}  // namespace kestrune
