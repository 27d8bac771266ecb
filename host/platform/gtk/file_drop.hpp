// Files dragged onto the web view from a file manager: the drag is taken from WebKit and
// reported as "enter", "over", "leave" and "drop" (with the local paths).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrune {

using FileDropHandler = std::function<void(const std::string& type, const std::vector<std::string>& paths)>;

// Lives as long as the widget; call once.
void install_file_drop(GtkWidget* widget, FileDropHandler handler);

}  // namespace kestrune
