/*
 * Turns GTK's drag signals on a widget into calls of one handler. Motion over the widget gives
 * "enter" and then spaced "over" calls, leaving gives "leave", and a drop asks the source for its
 * URI list, whose arrival gives "drop". The callbacks share one FileDrop record that is attached
 * to the widget and freed with it. Drags that offer no URI list are left to the widget's other
 * handlers.
 */
#include "file_drop.hpp"

#include <cstring>

#include "glib_ptr.hpp"

namespace kestrune {
namespace {

// At least 200 ms pass between "over" calls: motion at 0, 90 and 210 ms gives "enter", nothing,
// "over".
constexpr gint64 kOverIntervalUs = 200 * 1000;

struct FileDrop {
    FileDropHandler handler;
    bool inside = false;
    bool awaiting_data = false;
    gint64 last_over_us = 0;
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_files(GdkDragContext* context) {
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
    }
    return false;
}

// Handlers are connected before WebKit's own, which run last: returning TRUE (or stopping
// the emission) keeps file drags away from the page, where they would only navigate.
gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto* drop = static_cast<FileDrop*>(data);
    if (!offers_files(context)) return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    const gint64 now = g_get_monotonic_time();
    if (!drop->inside) {
        drop->inside = true;
        drop->last_over_us = now;
        drop->handler("enter", {});
    } else if (now - drop->last_over_us >= kOverIntervalUs) {
        drop->last_over_us = now;
        drop->handler("over", {});
    }
    return TRUE;
}

// GTK also emits drag-leave just before drag-drop, so a "leave" can come ahead of the "drop" for
// the same drag.
void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto* drop = static_cast<FileDrop*>(data);
    if (!offers_files(context)) return;
    g_signal_stop_emission_by_name(widget, "drag-leave");
    if (!drop->inside) return;
    drop->inside = false;
    drop->handler("leave", {});
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto* drop = static_cast<FileDrop*>(data);
    if (!offers_files(context)) return FALSE;
    // Marks the coming data as requested here; on_data lets replies to other requests pass
    // through.
    drop->awaiting_data = true;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
    return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
             guint, guint time, gpointer data) {
    auto* drop = static_cast<FileDrop*>(data);
    if (!drop->awaiting_data) return;
    drop->awaiting_data = false;
    drop->inside = false;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::vector<std::string> paths;
    if (const GStrvPtr uris{gtk_selection_data_get_uris(selection)}) {
        for (gchar** uri = uris.get(); *uri; ++uri) {
            // URIs that name no local file yield null and are skipped; if none remain, the drag
            // finishes as failed and "drop" carries an empty list.
            if (const GCharPtr path{g_filename_from_uri(*uri, nullptr, nullptr)}) {
                paths.emplace_back(path.get());
            }
        }
    }
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    drop->handler("drop", paths);
}

}  // namespace

void install_file_drop(GtkWidget* widget, FileDropHandler handler) {
    auto* drop = new FileDrop{std::move(handler)};
    // Setting this key again would free the first record while its signal handlers still point to
    // it.
    g_object_set_data_full(G_OBJECT(widget), "kestrune-file-drop", drop,
                           [](gpointer p) { delete static_cast<FileDrop*>(p); });
    g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), drop);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), drop);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), drop);
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data), drop);
}

}  // namespace kestrune
