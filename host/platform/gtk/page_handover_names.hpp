// Names shared by the host and its web process extension for handing an opened file to the page.
#pragma once

namespace kestrune::page_handover {

// Web process → host, once per page: the extension is loaded and takes files.
inline constexpr const char* kReadyMessage = "kestrune-page-extension-ready";
// Host → web process: parameters (s id, t size), the opened file as the one descriptor.
inline constexpr const char* kFileMessage = "kestrune-page-file";
// The page's function the extension calls with (id, size or null, error text or null) once a
// file is there to be read.
inline constexpr const char* kArrivedFunction = "__kestruneFileArrived";
// The function the extension gives the page: (id, ArrayBuffer) fills the buffer with the file's
// next bytes and answers how many (0 at the end or, given no buffer, to close early; -1 failed).
inline constexpr const char* kReadFunction = "__kestruneReadFile";
// Folder, beside the executable, the extension is loaded from.
inline constexpr const char* kExtensionFolder = "page-extension";

}  // namespace kestrune::page_handover
