// GTK 3 + WebKitGTK 4.1 implementation of the shell and of the window control: one window
// holding one web view. Physical pixels are GTK's logical pixels times the scale factor.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "glib_ptr.hpp"
#include "src/shell.hpp"
#include "src/window.hpp"

namespace kestrune {

struct GtkShellOptions {
    std::string app_identifier;
    std::string app_name;
    std::string title;
    std::string window_label;
    int width = 0, height = 0, min_width = 0, min_height = 0;
    std::string app_origin;  // the only origin the view may show
    bool automation = false;  // let WebKitWebDriver drive the view
};

class GtkShell final : public Shell, public WindowControl {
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
    std::optional<std::string> hand_file_to_page(const std::string& id, const std::string& path) override;

    std::optional<double> scale_factor() override;
    std::optional<bool> is_maximized() override;
    std::optional<bool> is_minimized() override;
    std::optional<PhysicalPosition> outer_position() override;
    std::optional<PhysicalSize> inner_size() override;
    std::optional<std::vector<MonitorInfo>> monitors() override;
    std::optional<MonitorInfo> current_monitor() override;
    void set_inner_size(PhysicalSize size) override;
    void set_outer_position(PhysicalPosition position) override;
    void center() override;
    void maximize() override;
    void show_and_focus() override;
    void set_window_event_handler(WindowEventHandler handler) override;

    // Injects the document-start script and loads the start page; the window stays hidden
    // until show_and_focus, so the saved geometry applies before it first appears.
    void start(const std::string& document_start_script, const std::string& start_uri);
    // Runs the main loop until the window is closed.
    void run();

private:
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                     gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_geometry_settled(gpointer self);
    void queue_geometry_event(bool resized, bool moved);
    int scale() const;
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
    static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    bool is_app_uri(const char* uri) const;

    GtkShellOptions options_;
    // GTK owns the toplevel window and destroys it when it is closed.
    GtkWidget* window_ = nullptr;
    std::map<std::string, SchemeHandler> handlers_;
    bool fullscreen_ = false;
    // The page's web process has the extension that files can be handed to.
    bool page_extension_ready_ = false;

    WindowEventHandler window_handler_;
    // Last configured client rectangle, to tell resizes from moves.
    GdkRectangle configured_{};
    bool resize_pending_ = false;
    bool move_pending_ = false;
    guint settle_timer_ = 0;

    // Declared last so they are released first, view before content manager before context.
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<WebKitWebView> view_;
};

}  // namespace kestrune
