// Owning holders for GLib, GObject and WebKit references: each gives its pointer back with
// the matching unref or free when it goes out of scope.
#pragma once

#include <glib-object.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace kestrune {

template <auto Release>
struct ReleaseWith {
    template <typename T>
    void operator()(T* p) const noexcept {
        Release(p);
    }
};

// Each holder owns one reference. A callback that keeps an object alive takes a reference
// when it is made and adopts it into a holder when it runs, so the object is released on
// the thread that runs the callback, whichever thread drops the callback's copies.
template <typename T>
using GObjectPtr = std::unique_ptr<T, ReleaseWith<&g_object_unref>>;
using GCharPtr = std::unique_ptr<gchar, ReleaseWith<&g_free>>;
using GStrvPtr = std::unique_ptr<gchar*, ReleaseWith<&g_strfreev>>;
using GBytesPtr = std::unique_ptr<GBytes, ReleaseWith<&g_bytes_unref>>;
using UserScriptPtr = std::unique_ptr<WebKitUserScript, ReleaseWith<&webkit_user_script_unref>>;
using ApplicationInfoPtr =
    std::unique_ptr<WebKitApplicationInfo, ReleaseWith<&webkit_application_info_unref>>;
using ScriptDialogPtr =
    std::unique_ptr<WebKitScriptDialog, ReleaseWith<&webkit_script_dialog_unref>>;

}  // namespace kestrune
