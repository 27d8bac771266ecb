// Web process extension: keeps the files the host opened and handed over (as descriptors) and
// lets the page read each into ArrayBuffers of its own, piece by piece with large reads, through
// one page function. A custom scheme delivers a body 8 KiB per main-loop message, which caps it
// far below this; reading into the page's buffer means no file is ever held here.
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "platform/gtk/page_handover_names.hpp"

namespace {

namespace names = kestrune::page_handover;

// The page's script context of its main frame, kept on the page object as the document changes.
constexpr const char* kContextKey = "kestrune-main-frame-context";

struct HandedFile {
    int fd = -1;
    guint64 size = 0;
    guint64 offset = 0;
};

// Handed files by id, until read to the end or closed by the page.
std::map<std::string, HandedFile>& handed_files() {
    static std::map<std::string, HandedFile> files;
    return files;
}

void forget(const std::string& id) {
    auto& files = handed_files();
    const auto it = files.find(id);
    if (it == files.end()) return;
    close(it->second.fd);
    files.erase(it);
}

// The page's function gets (id, size, null) or (id, null, the reason).
void call_page(JSCContext* context, const std::string& id, const guint64* size, const char* error) {
    JSCValue* arrived = jsc_context_get_value(context, names::kArrivedFunction);
    if (jsc_value_is_function(arrived)) {
        JSCValue* name = jsc_value_new_string(context, id.c_str());
        JSCValue* length = size ? jsc_value_new_number(context, static_cast<double>(*size)) : jsc_value_new_null(context);
        JSCValue* reason = error ? jsc_value_new_string(context, error) : jsc_value_new_null(context);
        JSCValue* outcome = jsc_value_function_call(arrived, JSC_TYPE_VALUE, name, JSC_TYPE_VALUE, length,
                                                    JSC_TYPE_VALUE, reason, G_TYPE_NONE);
        for (JSCValue* value : {outcome, reason, length, name}) {
            if (value) g_object_unref(value);
        }
    }
    g_object_unref(arrived);
}

// The page function: fills `buffer` (an ArrayBuffer) with the next bytes of the handed file `id`
// and answers how many (0 at the end, which also closes the file; -1 on a failure or an unknown
// id). A buffer that is not an ArrayBuffer closes the file.
double read_piece(JSCValue* id_value, JSCValue* buffer, gpointer) {
    char* text = jsc_value_to_string(id_value);
    const std::string id = text ? text : "";
    g_free(text);
    auto& files = handed_files();
    const auto it = files.find(id);
    if (it == files.end()) return -1;
    if (!jsc_value_is_array_buffer(buffer)) {
        forget(id);
        return 0;
    }
    gsize capacity = 0;
    auto* data = static_cast<guint8*>(jsc_value_array_buffer_get_data(buffer, &capacity));
    HandedFile& file = it->second;
    const guint64 left = file.size - file.offset;
    const auto want = static_cast<size_t>(std::min<guint64>(left, capacity));
    if (want == 0) {
        forget(id);
        return 0;
    }
    if (!data) return -1;
    size_t done = 0;
    while (done < want) {
        const ssize_t got = pread(file.fd, data + done, want - done, static_cast<off_t>(file.offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    if (done == 0) {
        forget(id);
        return -1;
    }
    file.offset += done;
    return static_cast<double>(done);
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
    const int fd = g_unix_fd_list_get(descriptors, 0, nullptr);  // a duplicate of our own
    if (fd < 0) {
        call_page(context, id, nullptr, std::strerror(EBADF));
        return TRUE;
    }
    forget(id);
    handed_files()[id] = HandedFile{fd, size, 0};
    call_page(context, id, &size, nullptr);
    return TRUE;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* reader = jsc_value_new_function(context, names::kReadFunction, G_CALLBACK(read_piece), nullptr,
                                              nullptr, G_TYPE_DOUBLE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    jsc_context_set_value(context, names::kReadFunction, reader);
    g_object_unref(reader);
    // A new document forgets the files the last one did not finish.
    for (auto it = handed_files().begin(); it != handed_files().end(); it = handed_files().erase(it)) {
        close(it->second.fd);
    }
    g_object_set_data_full(G_OBJECT(page), kContextKey, context, g_object_unref);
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
