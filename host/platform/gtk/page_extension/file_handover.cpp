// Web process extension: reads a file the host opened and handed over (as a descriptor) in large
// reads on a worker thread, straight into an ArrayBuffer the page's engine allocated, and gives
// the page that buffer. A custom scheme delivers a body 8 KiB per main-loop message, which caps
// it far below this.
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/gtk/page_handover_names.hpp"

namespace {

namespace names = kestrune::page_handover;

constexpr guint64 kReadPiece = guint64{1} << 24;
// The page's script context of its main frame, kept on the page object as the document changes.
constexpr const char* kContextKey = "kestrune-main-frame-context";

struct Handover {
    JSCContext* context = nullptr;  // one reference each, dropped with the handover
    JSCValue* buffer = nullptr;     // the ArrayBuffer, not seen by the page until it is filled
    std::string id;
    int fd = -1;
    guint8* data = nullptr;  // the buffer's memory
    guint64 size = 0;
    std::string error;
};

void free_handover(gpointer pointer) {
    auto* handover = static_cast<Handover*>(pointer);
    if (handover->fd >= 0) close(handover->fd);
    if (handover->buffer) g_object_unref(handover->buffer);
    g_object_unref(handover->context);
    delete handover;
}

void read_file(GTask* task, gpointer, gpointer task_data, GCancellable*) {
    auto* handover = static_cast<Handover*>(task_data);
    guint64 done = 0;
    while (done < handover->size) {
        const auto want = static_cast<size_t>(std::min(handover->size - done, kReadPiece));
        const ssize_t got = pread(handover->fd, handover->data + done, want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            handover->error = std::strerror(errno);
            break;
        }
        if (got == 0) {
            handover->error = "file ended before its announced size";
            break;
        }
        done += static_cast<guint64>(got);
    }
    close(handover->fd);
    handover->fd = -1;
    g_task_return_boolean(task, TRUE);
}

// The page's function gets (id, the buffer or null, null or the reason).
void call_page(JSCContext* context, const std::string& id, JSCValue* buffer, const std::string& error) {
    JSCValue* arrived = jsc_context_get_value(context, names::kArrivedFunction);
    if (jsc_value_is_function(arrived)) {
        JSCValue* name = jsc_value_new_string(context, id.c_str());
        JSCValue* bytes = buffer ? JSC_VALUE(g_object_ref(buffer)) : jsc_value_new_null(context);
        JSCValue* reason = buffer ? jsc_value_new_null(context) : jsc_value_new_string(context, error.c_str());
        JSCValue* outcome = jsc_value_function_call(arrived, JSC_TYPE_VALUE, name, JSC_TYPE_VALUE, bytes,
                                                    JSC_TYPE_VALUE, reason, G_TYPE_NONE);
        for (JSCValue* value : {outcome, reason, bytes, name}) {
            if (value) g_object_unref(value);
        }
    }
    g_object_unref(arrived);
}

void deliver(GObject*, GAsyncResult* result, gpointer) {
    auto* handover = static_cast<Handover*>(g_task_get_task_data(G_TASK(result)));
    call_page(handover->context, handover->id, handover->error.empty() ? handover->buffer : nullptr, handover->error);
}

// A new ArrayBuffer of `size` bytes in the page's engine, or null when it cannot hold one.
JSCValue* new_array_buffer(JSCContext* context, guint64 size) {
    JSCValue* constructor = jsc_context_get_value(context, "ArrayBuffer");
    JSCValue* buffer = jsc_value_is_constructor(constructor)
                           ? jsc_value_constructor_call(constructor, G_TYPE_DOUBLE, static_cast<double>(size), G_TYPE_NONE)
                           : nullptr;
    g_object_unref(constructor);
    if (jsc_context_get_exception(context)) {
        jsc_context_clear_exception(context);
        if (buffer) g_object_unref(buffer);
        return nullptr;
    }
    if (buffer && !jsc_value_is_array_buffer(buffer)) {
        g_object_unref(buffer);
        return nullptr;
    }
    return buffer;
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), names::kFileMessage) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    GUnixFDList* descriptors = webkit_user_message_get_fd_list(message);
    auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), kContextKey));
    if (!context || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(st)")) || !descriptors ||
        g_unix_fd_list_get_length(descriptors) != 1) {
        return TRUE;
    }
    const char* id = nullptr;
    guint64 size = 0;
    g_variant_get(parameters, "(&st)", &id, &size);
    JSCValue* buffer = new_array_buffer(context, size);
    gsize length = 0;
    auto* data = buffer ? static_cast<guint8*>(jsc_value_array_buffer_get_data(buffer, &length)) : nullptr;
    if (!buffer || length != size || (size > 0 && !data)) {
        if (buffer) g_object_unref(buffer);
        call_page(context, id, nullptr, std::strerror(ENOMEM));
        return TRUE;
    }
    const int fd = g_unix_fd_list_get(descriptors, 0, nullptr);  // a duplicate of our own
    if (fd < 0) {
        g_object_unref(buffer);
        call_page(context, id, nullptr, std::strerror(EBADF));
        return TRUE;
    }
    auto* handover = new Handover{JSC_CONTEXT(g_object_ref(context)), buffer, id, fd, data, size, {}};
    GTask* task = g_task_new(nullptr, nullptr, deliver, nullptr);
    g_task_set_task_data(task, handover, free_handover);
    g_task_run_in_thread(task, read_file);
    g_object_unref(task);
    return TRUE;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    g_object_set_data_full(G_OBJECT(page), kContextKey, webkit_frame_get_js_context_for_script_world(frame, world),
                           g_object_unref);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(names::kReadyMessage, nullptr), nullptr,
                                         nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
