/*
 * Decides whether the web view should paint without hardware acceleration. choose_painting gathers
 * the environment variable and, if needed, the name of the window's OpenGL renderer; painting_for
 * makes the decision from those values alone, without touching a window.
 */
#include "host/painting.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace lumicrate::host {

namespace {

// Names Mesa and others give their renderers that draw with the processor.
constexpr std::string_view kSoftwareRenderers[] = {"llvmpipe", "softpipe", "swrast", "swiftshader",
                                                   "software rasterizer"};

std::string lower_case(std::string_view text) {
  std::string lowered(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char outside ASCII may be.
  std::ranges::transform(lowered, lowered.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

// The window must be realized first, as the context is made from its GdkWindow. Failure to create
// or realize a context gives nullopt.
std::optional<std::string> gl_renderer_of(GtkWidget* window) {
  GError* error = nullptr;
  GdkGLContext* context = gdk_window_create_gl_context(gtk_widget_get_window(window), &error);
  if (context == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::optional<std::string> renderer;
  if (gdk_gl_context_realize(context, &error)) {
    // glGetString answers only for the current context, and its text is copied into renderer
    // before the context is cleared.
    gdk_gl_context_make_current(context);
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER)); name) {
      renderer = name;
    }
    gdk_gl_context_clear_current();
  }
  g_clear_error(&error);
  g_object_unref(context);
  return renderer;
}

}  // namespace

Painting painting_for(std::optional<std::string_view> gl_renderer, const char* forced,
                      bool automated) {
  const std::string_view choice = forced == nullptr ? "" : forced;
  // The order sets the precedence: "never" holds even for an automated window, and automation
  // comes before the renderer's name.
  if (choice == "never") return Painting::without_acceleration;
  if (choice == "default" || automated) return Painting::webkit_default;
  // Without OpenGL there is nothing to accelerate with.
  if (!gl_renderer) return Painting::without_acceleration;
  // Renderer strings carry more than the bare name, so a part is enough: "Mesa LLVMpipe" becomes
  // "mesa llvmpipe", which contains "llvmpipe".
  const std::string name = lower_case(*gl_renderer);
  const bool software = std::ranges::any_of(
      kSoftwareRenderers, [&](std::string_view part) { return name.find(part) != name.npos; });
  return software ? Painting::without_acceleration : Painting::webkit_default;
}

void choose_painting(WebKitSettings* settings, GtkWidget* window, bool automated) {
  const char* forced = std::getenv("LUMICRATE_HARDWARE_ACCELERATION");
  // The renderer matters only when neither the variable nor automation decides.
  const std::string_view choice = forced == nullptr ? "" : forced;
  std::optional<std::string> renderer;
  // These cases must match the early returns in painting_for. If the query were skipped in another
  // case, the empty renderer would be taken for missing OpenGL and turn acceleration off.
  if (choice != "never" && choice != "default" && !automated) {
    gtk_widget_realize(window);
    renderer = gl_renderer_of(window);
  }
  if (painting_for(renderer, forced, automated) == Painting::without_acceleration) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace lumicrate::host
