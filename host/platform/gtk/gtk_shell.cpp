/*
 * Runs the application's single GTK window and the WebKit view inside it. The constructor builds
 * the web context, content manager, view and window, and GTK and WebKit then call back into static
 * handlers that receive the shell as their data pointer. Requests for registered schemes go to the
 * stored handler and come back through a responder, while host events reach the page as evaluated
 * script. Window changes are gathered behind one timer before the window handler hears of them.
 * Schemes and the window handler should be set before start loads the page; run then blocks until
 * the window is destroyed.
 */
#include "gtk_shell.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "file_drop.hpp"
#include "page_handover.hpp"
#include "reader_stream.hpp"
#include "glib_ptr.hpp"
#include "src/bridge_script.hpp"
#include "src/ipc_scheme.hpp"
#include "src/text.hpp"

namespace kestrune {
namespace {

// Collects a stream into one string, with a null stream giving an empty one.
// g_input_stream_read_all comes back short only at the end of the data, so a short block ends the
// loop: 150000 bytes arrive as 65536, 65536 and 18928. A body of exactly 65536 bytes takes a
// second read that returns zero.
std::string read_stream(GInputStream* stream) {
    std::string out;
    if (!stream) return out;
    char buffer[64 * 1024];
    for (;;) {
        gsize got = 0;
        if (!g_input_stream_read_all(stream, buffer, sizeof buffer, &got, nullptr, nullptr)) break;
        out.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    return out;
}

// The response body as a stream: the reader's, or the body string handed over without a copy
// (the bytes object frees it).
GInputStream* body_stream(SchemeResponse& response) {
    if (response.reader) return reader_input_stream_new(std::move(response.reader));
    auto* body = new std::string(std::move(response.body));
    const GBytesPtr bytes(g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, body));
    return g_memory_input_stream_new_from_bytes(bytes.get());
}

// "*.stl" matching any letter case, since GTK 3 patterns are case-sensitive.
std::string case_insensitive_pattern(const std::string& ext) {
    // "stl" becomes "*.[sS][tT][lL]" and "3mf" becomes "*.3[mM][fF]". A lone "*" is passed through
    // as match-anything, while pattern characters inside a longer extension are bracketed so that
    // they match themselves.
    if (ext == "*") return "*";
    std::string pattern = "*.";
    for (const char c : ext) {
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(g_ascii_tolower(c));
            pattern += static_cast<char>(g_ascii_toupper(c));
            pattern += ']';
        } else if (c == '[' || c == ']' || c == '*' || c == '?') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// GTK reports a new size and a new window state in separate events whose order depends
// on the window manager; geometry events go out once a burst of them has settled, so the
// state they are read against is the final one.
constexpr guint kGeometrySettleMs = 100;

// Other state changes, such as gaining or losing focus, arrive through the same signal and must
// not be reported as a resize.
constexpr GdkWindowState kReportedStates = static_cast<GdkWindowState>(
    GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ICONIFIED);

// Scales a monitor's logical rectangle by that monitor's own factor: 1920x1080 at x 1920 with
// factor 2 becomes 3840x2160 at x 3840. Sizes are clamped at zero before the cast, because a
// negative int would turn into a huge unsigned value.
MonitorInfo physical_monitor(GdkMonitor* monitor) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
    return {{area.x * s, area.y * s},
            {static_cast<std::uint32_t>(std::max(0, area.width * s)),
             static_cast<std::uint32_t>(std::max(0, area.height * s))}};
}

// The double parameter keeps the division from truncating, and halves round away from zero: 1001
// at scale 2 is 500.5 and becomes 501. The scale must not be zero, which scale() guarantees.
int to_logical(double physical, int scale) {
    return static_cast<int>(std::lround(physical / scale));
}

struct Posted {
    std::function<void()> fn;
};

// Takes ownership of the Posted made in post_to_main, so it is freed after the call, and removes
// the source so that the function runs once.
gboolean run_posted(gpointer data) {
    std::unique_ptr<Posted> posted(static_cast<Posted*>(data));
    posted->fn();
    return G_SOURCE_REMOVE;
}

}  // namespace

// The order of construction matters: the context and the content manager are construct-only
// properties of the view, so both must exist before it and cannot be exchanged later. Callbacks
// are connected with a raw this, which means the shell has to stay at one address and outlive the
// main loop.
GtkShell::GtkShell(GtkShellOptions options) : options_(std::move(options)) {
    const std::string data_dir =
        std::string(g_get_user_data_dir()) + "/" + options_.app_identifier;
    const std::string cache_dir =
        std::string(g_get_user_cache_dir()) + "/" + options_.app_identifier;
    const GObjectPtr<WebKitWebsiteDataManager> data(
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr));
    context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    // This model turns WebKit's web cache off, which keeps memory use down for a view that stays
    // with one application.
    webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    use_page_extension(context_.get());

    // Allowing automation on the context is half of what a driver needs; the view must also be
    // created with is-controlled-by-automation, which is set from the same option below.
    // on_automation_started then hands that view to the session.
    if (options_.automation) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started),
                         this);
    }

    content_.reset(webkit_user_content_manager_new());
    // The view is created floating; the sink makes view_ the owner of one reference beside
    // the one the window's container takes.
    view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content_.get(),
        "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr))));

    WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
    webkit_settings_set_enable_webgl(settings, TRUE);
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // The two environment variables are tested for presence, so even an empty value turns the
    // feature on.
    webkit_settings_set_enable_developer_extras(settings, g_getenv("KESTRUNE_DEVTOOLS") != nullptr);
    webkit_settings_set_enable_write_console_messages_to_stdout(
        settings, g_getenv("KESTRUNE_CONSOLE") != nullptr);

    g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_.get(), "script-dialog", G_CALLBACK(on_script_dialog), this);
    g_signal_connect(view_.get(), "user-message-received", G_CALLBACK(on_user_message), this);
    // File names on Linux may hold arbitrary bytes, and the JSON library throws when it dumps text
    // that is not valid UTF-8, hence the conversion of each path before it goes into the array.
    install_file_drop(GTK_WIDGET(view_.get()), [this](const std::string& type,
                                                const std::vector<std::string>& paths) {
        nlohmann::json names = nlohmann::json::array();
        for (const auto& path : paths) names.push_back(to_utf8_lossy(path));
        emit("drag-drop", nlohmann::json{{"type", type}, {"paths", names}}.dump());
    });

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
    GdkGeometry hints{};
    hints.min_width = options_.min_width;
    hints.min_height = options_.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_role(GTK_WINDOW(window_), options_.window_label.c_str());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_.get()));
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    // Destroying the window ends the main loop, which is how run() returns after a close.
    g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
}

GtkShell::~GtkShell() {
    // The timeout holds a raw pointer to this shell, so a pending one would otherwise fire on a
    // destroyed object.
    if (settle_timer_) g_source_remove(settle_timer_);
}

// Stores the handler under its scheme name, where on_scheme_request looks it up, and then
// registers the scheme with WebKit. Marking it secure lets its pages use features reserved for
// secure contexts and load without mixed-content blocking; marking it CORS-enabled lets pages of
// other origins make CORS requests to it.
void GtkShell::register_scheme(const std::string& scheme, SchemeHandler handler) {
    handlers_[scheme] = std::move(handler);
    webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), on_scheme_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// Copies what the handler needs out of the WebKit request into a plain SchemeRequest, then passes
// it on with a responder. The handler may answer later, since the responder keeps the WebKit
// request alive by a reference of its own.
void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    const char* scheme = webkit_uri_scheme_request_get_scheme(request);
    const auto it = self->handlers_.find(scheme ? scheme : "");
    if (it == self->handlers_.end()) return;

    SchemeRequest req;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    req.method = method ? method : "GET";
    req.uri = webkit_uri_scheme_request_get_uri(request);
    // A request need not belong to a view, and a view may have no address yet; the handler then
    // sees no page address.
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
        const char* page = webkit_web_view_get_uri(view);
        req.page_uri = page ? page : "";
    }
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer out) {
                static_cast<Headers*>(out)->emplace_back(name, value);
            },
            &req.headers);
    }
    // WebKit returns the body stream with a reference for the caller, which the holder releases. A
    // request without a body gives null and leaves req.body as it was constructed.
    if (const GObjectPtr<GInputStream> body{webkit_uri_scheme_request_get_http_body(request)}) {
        req.body = read_stream(body.get());
    }

    // The request stays alive until the responder runs on the main thread, which releases it.
    g_object_ref(request);
    // The responder must run exactly once. It captures a bare pointer, and each run adopts the one
    // reference taken above, so a second run would release a reference it does not own, while a
    // responder that is dropped without running would leave the request unreleased.
    it->second(req, [request](SchemeResponse response) {
        const GObjectPtr<WebKitURISchemeRequest> owned(request);
        const GObjectPtr<GInputStream> stream(body_stream(response));
        const auto length = response.reader ? response.reader_length : response.body.size();
        const GObjectPtr<WebKitURISchemeResponse> r(
            webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
        webkit_uri_scheme_response_set_status(r.get(), static_cast<guint>(response.status),
                                              nullptr);
        // The response takes over the header list.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : response.headers) {
            // WebKit takes the MIME type from the response's own content type, not from the header
            // list, so this header is set in both places. Header names are compared without regard
            // to case; appending keeps repeated headers as separate entries.
            if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
                webkit_uri_scheme_response_set_content_type(r.get(), value.c_str());
            }
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        }
        webkit_uri_scheme_response_set_http_headers(r.get(), headers);
        webkit_uri_scheme_request_finish_with_response(request, r.get());
    });
}

// Tells whether the view may navigate to an address. A null address is refused, and about:blank is
// let through by name because it has no application origin to compare.
bool GtkShell::is_app_uri(const char* uri) const {
    if (uri && std::strcmp(uri, "about:blank") == 0) return true;
    return uri && uri_origin(uri) == options_.app_origin;
}

// Keeps the view inside the application. Requests for a new window are ignored whatever their
// target, and navigation is ignored when is_app_uri refuses it. TRUE means the decision has been
// made here; FALSE leaves it to WebKit's default, which also covers response decisions.
gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        if (!self->is_app_uri(webkit_uri_request_get_uri(request))) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// Shows the page's alert and confirm calls as GTK dialogs through show_message. Other kinds, such
// as prompt, return FALSE and get WebKit's own dialog. This handler returns before the user
// answers, so the dialog is referenced here and the page's script stays blocked until the callback
// closes it.
gboolean GtkShell::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    MessageSpec spec;
    spec.title = self->options_.app_name;
    spec.message = webkit_script_dialog_get_message(dialog);
    spec.kind = "info";
    spec.confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    webkit_script_dialog_ref(dialog);
    self->show_message(spec, [dialog, confirm = spec.confirm](bool ok) {
        const ScriptDialogPtr owned(dialog);
        // The answer must be set before the close, which sends it to the page, and it may be set
        // on confirm dialogs alone.
        if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, ok ? TRUE : FALSE);
        webkit_script_dialog_close(dialog);
    });
    return TRUE;
}

gboolean GtkShell::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    // Only a change of the fullscreen bit updates the field, so an unrelated state event does not
    // overwrite the value that set_fullscreen recorded ahead of the window manager.
    if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
        self->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    }
    // Entering or leaving these states resizes the window even when the window manager
    // sends no new size.
    if (event->changed_mask & kReportedStates) self->queue_geometry_event(true, false);
    return FALSE;
}

// Compares each configure event with the previous rectangle to tell a resize from a move. From
// {100, 100, 800, 600} to {100, 100, 1024, 600} only the resize flag is raised; an identical
// rectangle raises neither. FALSE is returned because GTK's own handling must still see the event.
gboolean GtkShell::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    GdkRectangle& last = self->configured_;
    const bool resized = event->width != last.width || event->height != last.height;
    const bool moved = event->x != last.x || event->y != last.y;
    last = {event->x, event->y, event->width, event->height};
    self->queue_geometry_event(resized, moved);
    return FALSE;
}

// Merges changes into two flags behind a single timer. The first change starts it and later ones
// do not restart it: changes at 0, 40 and 90 ms are reported together at about 100 ms, and one at
// 130 ms starts a new wait. A call with nothing changed and nothing pending starts no timer.
void GtkShell::queue_geometry_event(bool resized, bool moved) {
    resize_pending_ = resize_pending_ || resized;
    move_pending_ = move_pending_ || moved;
    if ((resize_pending_ || move_pending_) && !settle_timer_) {
        settle_timer_ = g_timeout_add(kGeometrySettleMs, on_geometry_settled, this);
    }
}

gboolean GtkShell::on_geometry_settled(gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    // Cleared before the handler runs, since the handler may itself move or resize the window and
    // that change needs a new timer. A stale id would also make the destructor remove a source
    // that no longer exists.
    self->settle_timer_ = 0;
    // Both flags are taken and reset up front, so changes made by the handler count toward the
    // next report. When both are set, the resize is reported first.
    const bool resized = std::exchange(self->resize_pending_, false);
    const bool moved = std::exchange(self->move_pending_, false);
    if (self->window_handler_) {
        if (resized) self->window_handler_(self->options_.window_label, WindowEvent::resized);
        if (moved) self->window_handler_(self->options_.window_label, WindowEvent::moved);
    }
    return G_SOURCE_REMOVE;
}

// Runs before GTK destroys the window, so the handler still reads its last geometry.
gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    // Cancels a pending report so that no resize or move event follows the close request.
    if (self->settle_timer_) {
        g_source_remove(self->settle_timer_);
        self->settle_timer_ = 0;
    }
    if (self->window_handler_) {
        self->window_handler_(self->options_.window_label, WindowEvent::close_requested);
    }
    // FALSE lets GTK go on to destroy the window; the handler is told of the close but cannot
    // prevent it.
    return FALSE;
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    const ApplicationInfoPtr info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), self->options_.app_name.c_str());
    webkit_application_info_set_version(info.get(), 0, 1, 0);
    webkit_automation_session_set_application_info(session, info.get());
    // The session asks for a view to drive, and it gets the existing one in place of a new window.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                         return static_cast<GtkShell*>(data)->view_.get();
                     }),
                     self);
}

std::optional<std::string> GtkShell::set_title(const std::string& title) {
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    return std::nullopt;
}

std::optional<bool> GtkShell::is_fullscreen() { return fullscreen_; }

std::optional<std::string> GtkShell::set_fullscreen(bool on) {
    // The window manager confirms later (window-state-event); record the request now so
    // that a second toggle right after the first goes back.
    fullscreen_ = on;
    if (on) {
        gtk_window_fullscreen(GTK_WINDOW(window_));
    } else {
        gtk_window_unfullscreen(GTK_WINDOW(window_));
    }
    return std::nullopt;
}

// Opens a native chooser and returns at once; done is called later with the chosen path, or with
// an empty string if the user cancels or dismisses it. Filters apply to opening and saving but not
// to choosing a folder.
void GtkShell::show_file_dialog(const FileDialogSpec& spec, std::function<void(std::string)> done) {
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = "Открыть";
    if (spec.kind == FileDialogSpec::Kind::folder) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        accept = "Выбрать";
    } else if (spec.kind == FileDialogSpec::Kind::save) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        accept = "Сохранить";
    }
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        spec.title.c_str(), GTK_WINDOW(window_), action, accept, "Отмена");
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(fc, FALSE);
    if (spec.kind != FileDialogSpec::Kind::folder) {
        for (const auto& f : spec.filters) {
            // The filter starts with a floating reference that the chooser takes over when it is
            // added, so it is not released here.
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.name.c_str());
            for (const auto& ext : f.extensions) {
                gtk_file_filter_add_pattern(filter, case_insensitive_pattern(ext).c_str());
            }
            gtk_file_chooser_add_filter(fc, filter);
        }
    }
    if (spec.kind == FileDialogSpec::Kind::save) {
        gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
        // Splits the suggestion into folder and name: "/home/u/part.stl" opens /home/u with
        // "part.stl" filled in, a bare "part.stl" sets the name alone, and a path ending in a
        // slash sets just the folder. A folder that does not exist is skipped while the name is
        // still used.
        const std::filesystem::path suggested(spec.default_path);
        if (suggested.has_parent_path() && std::filesystem::is_directory(suggested.parent_path())) {
            gtk_file_chooser_set_current_folder(fc, suggested.parent_path().c_str());
        }
        if (suggested.has_filename()) {
            gtk_file_chooser_set_current_name(fc, suggested.filename().c_str());
        }
    }
    // A signal carries one raw pointer as data, so the callback moves to the heap and the response
    // handler takes it back into a unique_ptr.
    auto* callback = new std::function<void(std::string)>(std::move(done));
    g_signal_connect(chooser, "response",
                     G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                         std::unique_ptr<std::function<void(std::string)>> cb(
                             static_cast<std::function<void(std::string)>*>(data));
                         std::string path;
                         {
                             // The reference gtk_file_chooser_native_new gave; released
                             // before the callback runs.
                             const GObjectPtr<GtkNativeDialog> owned(native);
                             // The name has to be read while the chooser is still alive. The
                             // holder declared after the chooser's is destroyed first, and path
                             // keeps its own copy for the callback.
                             const GCharPtr name(
                                 response == GTK_RESPONSE_ACCEPT
                                     ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))
                                     : nullptr);
                             if (name) path = name.get();
                         }
                         (*cb)(path);
                     }),
                     callback);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Shows a modal message without blocking and calls done when it is answered. A kind other than
// "warning" or "error" is shown as information. OK gives true; Cancel, Escape or closing the
// dialog gives false, and that holds for plain messages as well.
void GtkShell::show_message(const MessageSpec& spec, std::function<void(bool)> done) {
    GtkMessageType type = GTK_MESSAGE_INFO;
    if (spec.kind == "warning") type = GTK_MESSAGE_WARNING;
    if (spec.kind == "error") type = GTK_MESSAGE_ERROR;
    // The message goes in as an argument to "%s", so a percent sign in it, as in "50% done", is
    // shown as text and not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, type,
                                               GTK_BUTTONS_NONE, "%s", spec.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
    if (spec.confirm) gtk_dialog_add_button(GTK_DIALOG(dialog), "Отмена", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    auto* callback = new std::function<void(bool)>(std::move(done));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         std::unique_ptr<std::function<void(bool)>> cb(
                             static_cast<std::function<void(bool)>*>(data));
                         // The dialog is destroyed before the callback runs, so it is no longer on
                         // screen if the callback opens another one.
                         gtk_widget_destroy(GTK_WIDGET(d));
                         (*cb)(response == GTK_RESPONSE_OK);
                     }),
                     callback);
    gtk_widget_show_all(dialog);
}

// Wraps the event and its JSON payload in a script and evaluates it in the page. No completion
// callback is given, so neither a result nor a script error comes back to the caller. It must be
// called on the main thread, as WebKit requires; other threads can get there through post_to_main.
void GtkShell::emit(const std::string& event, const std::string& payload_json) {
    const std::string script = host_event_script(event, payload_json);
    webkit_web_view_evaluate_javascript(view_.get(), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

// Notes that the page extension has announced itself, which switches hand_file_to_page to sending
// through it. Other messages return FALSE and stay available to further handlers.
gboolean GtkShell::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self_ptr) {
    if (!is_page_extension_ready(message)) return FALSE;
    static_cast<GtkShell*>(self_ptr)->page_extension_ready_ = true;
    return TRUE;
}

std::optional<std::string> GtkShell::hand_file_to_page(const std::string& id, const std::string& path) {
    // Until the extension has reported in, the base class's way of handing over a file is used.
    if (!page_extension_ready_) return Shell::hand_file_to_page(id, path);
    return send_file_to_page(view_.get(), id, path);
}

// Queues a function for the main loop and may be called from another thread, since GLib locks its
// source list. The default priority puts the work ahead of GTK's redraws, where the usual idle
// priority would leave it waiting behind them.
void GtkShell::post_to_main(std::function<void()> fn) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new Posted{std::move(fn)}, nullptr);
}

std::filesystem::path GtkShell::config_dir() {
    const char* base = g_get_user_config_dir();  // $XDG_CONFIG_HOME, else ~/.config
    // Without a base directory the result is an empty path, which callers must tell apart from a
    // usable folder.
    if (!base || !*base) return {};
    return std::filesystem::path(base) / options_.app_identifier;
}

// Clamped to at least 1, because the setters divide by it.
int GtkShell::scale() const { return std::max(1, gtk_widget_get_scale_factor(window_)); }

std::optional<double> GtkShell::scale_factor() { return scale(); }

std::optional<bool> GtkShell::is_maximized() {
    return gtk_window_is_maximized(GTK_WINDOW(window_)) != FALSE;
}

std::optional<bool> GtkShell::is_minimized() {
    GdkWindow* window = gtk_widget_get_window(window_);
    // The GDK window exists only once the widget is realized; before that the state is unknown,
    // which is not the same as "not minimized".
    if (!window) return std::nullopt;
    return (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

// Multiplies GTK's whole logical pixels by the scale, so a round trip can shift an odd value:
// setting x to 101 at scale 2 moves the window to logical 51, which reads back as 102.
std::optional<PhysicalPosition> GtkShell::outer_position() {
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    const int s = scale();
    return PhysicalPosition{x * s, y * s};
}

// Gives the size of the client area without the window manager's frame. 800x600 at scale 2 is
// reported as 1600x1200, and a size that is not positive counts as unknown.
std::optional<PhysicalSize> GtkShell::inner_size() {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    if (width <= 0 || height <= 0) return std::nullopt;
    const int s = scale();
    return PhysicalSize{static_cast<std::uint32_t>(width * s), static_cast<std::uint32_t>(height * s)};
}

std::optional<std::vector<MonitorInfo>> GtkShell::monitors() {
    GdkDisplay* display = gtk_widget_get_display(window_);
    const int count = gdk_display_get_n_monitors(display);
    if (count <= 0) return std::nullopt;
    std::vector<MonitorInfo> list;
    for (int i = 0; i < count; ++i) {
        // A monitor can be null, in which case it is skipped and the list is shorter than the
        // count.
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
            list.push_back(physical_monitor(monitor));
        }
    }
    return list;
}

std::optional<MonitorInfo> GtkShell::current_monitor() {
    GdkWindow* window = gtk_widget_get_window(window_);
    if (!window) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), window);
    if (!monitor) return std::nullopt;
    return physical_monitor(monitor);
}

// GTK accepts only positive sizes, so a request that rounds down to zero becomes one logical
// pixel.
void GtkShell::set_inner_size(PhysicalSize size) {
    const int s = scale();
    gtk_window_resize(GTK_WINDOW(window_), std::max(1, to_logical(size.width, s)),
                      std::max(1, to_logical(size.height, s)));
}

void GtkShell::set_outer_position(PhysicalPosition position) {
    const int s = scale();
    gtk_window_move(GTK_WINDOW(window_), to_logical(position.x, s), to_logical(position.y, s));
}

// Centers a visible window at once, or leaves the placement to GTK if it is not mapped yet. The
// work area leaves out panels and docks, and the frame extents include the title bar. Everything
// here is in logical pixels, so no scale is applied: an 800x600 frame in a 1920x1040 area at the
// origin goes to 560, 220. The area's own offset keeps the window on its current monitor.
void GtkShell::center() {
    GdkWindow* window = gtk_widget_get_window(window_);
    if (!window || !gtk_widget_get_mapped(window_)) {
        // Applied by GTK when the window is first shown.
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        return;
    }
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), window);
    if (!monitor) return;
    GdkRectangle area, frame;
    gdk_monitor_get_workarea(monitor, &area);
    gdk_window_get_frame_extents(window, &frame);
    gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - frame.width) / 2,
                    area.y + (area.height - frame.height) / 2);
}

void GtkShell::maximize() { gtk_window_maximize(GTK_WINDOW(window_)); }

void GtkShell::show_and_focus() {
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
}

void GtkShell::set_window_event_handler(WindowEventHandler handler) {
    window_handler_ = std::move(handler);
}

// Adds the script before loading, since the first page would otherwise run without it. The
// null-terminated allow list limits it to pages under the application's origin, and it is injected
// into the top frame but not into embedded ones. The content manager keeps its own reference to
// the script, so the local holder can release its own on return.
void GtkShell::start(const std::string& document_start_script, const std::string& start_uri) {
    const std::string allowed = options_.app_origin + "/*";
    const char* allow_list[] = {allowed.c_str(), nullptr};
    const UserScriptPtr script(webkit_user_script_new(
        document_start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
    webkit_user_content_manager_add_script(content_.get(), script.get());
    webkit_web_view_load_uri(view_.get(), start_uri.c_str());
}

void GtkShell::run() { gtk_main(); }

}  // namespace kestrune
