#pragma once

// The application's fixed configuration, applied by the host at start-up.
namespace lumicrate::service {

inline constexpr const char* kProductName = "Lumicrate";
inline constexpr const char* kVersion = "1.1.0";
inline constexpr const char* kWindowLabel = "main";
// The application's identity on the session bus: a second start hands over to the first.
inline constexpr const char* kApplicationId = "com.quillbin.desktop";
// Said by a second start that finds the library open without a session bus to hand over on.
inline constexpr const char* kAlreadyRunning = "Lumicrate is already running.";

inline constexpr int kInitialWidth = 1280;
inline constexpr int kInitialHeight = 840;
inline constexpr int kMinimumWidth = 860;
inline constexpr int kMinimumHeight = 600;

// The embedded UI is served from this origin only; the command channel and navigation are
// confined to it.
inline constexpr const char* kScheme = "app";
inline constexpr const char* kOrigin = "app://localhost";
inline constexpr const char* kStartPage = "app://localhost/index.html";
// Where a development build loads the page from instead (the UI's Vite server, hot reloading).
inline constexpr const char* kDevelopmentServer = "http://localhost:5173";

inline constexpr const char* kContentPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self'; connect-src 'self'; script-src 'self'; object-src 'none'; "
    "base-uri 'self'; frame-ancestors 'none'";

// Name of the page's message handler that carries commands; the page-side object built on it is
// `window.lumicrate`.
inline constexpr const char* kCommandHandler = "lumicrate";

// Where the build puts the embedded files inside the program.
inline constexpr const char* kResourceRoot = "/com/quillbin/desktop/ui";
inline constexpr const char* kBridgeResource = "/com/quillbin/desktop/command_bridge.js";
// The window's icon (256 x 256), made from the logo at build time like the installed icons.
inline constexpr const char* kIconResource = "/com/quillbin/desktop/icon.png";

}  // namespace lumicrate::service
