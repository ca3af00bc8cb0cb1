#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace lumicrate::host {

// How the web view paints: WebKit's default (layers composited through OpenGL), or never with
// hardware acceleration. On a software OpenGL renderer such as llvmpipe, compositing costs far
// more than it saves: scrolling a large grid ran at a fifth of the frame rate.
enum class Painting { webkit_default, without_acceleration };

// The choice for a renderer name (nullopt when no OpenGL context could be made) and the
// LUMICRATE_HARDWARE_ACCELERATION value ("never" or "default"; anything else is no choice). A
// window WebDriver may drive keeps WebKit's default unless the value says otherwise: WebDriver's
// screenshot waits for a frame, which a page painted without acceleration does not send while
// nothing on it changes.
Painting painting_for(std::optional<std::string_view> gl_renderer, const char* forced,
                      bool automated);

// Asks the window's OpenGL renderer (the window is realized for it) and sets the policy.
void choose_painting(WebKitSettings* settings, GtkWidget* window, bool automated);

}  // namespace lumicrate::host
