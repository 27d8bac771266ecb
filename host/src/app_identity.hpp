// Fixed identity and window configuration of the application.
#pragma once

namespace kestrune::identity {

inline constexpr const char* kAppIdentifier = "com.quenlor.viewer3d.kestrune";
inline constexpr const char* kWindowLabel = "main";
inline constexpr const char* kInitialTitle = "Kestrune — Просмотрщик 3D и CAD моделей";
inline constexpr int kInitialWidth = 1440;
inline constexpr int kInitialHeight = 900;
inline constexpr int kMinWidth = 960;
inline constexpr int kMinHeight = 620;
inline constexpr const char* kFatalStartMessage = "error while running Kestrune";

// Origins of the three schemes the page talks to.
inline constexpr const char* kAppScheme = "kestrune";
inline constexpr const char* kAppOrigin = "kestrune://localhost";
inline constexpr const char* kIpcScheme = "ipc";
inline constexpr const char* kFileScheme = "localfile";
inline constexpr const char* kFileUrlPrefix = "localfile://localhost";

}  // namespace kestrune::identity
