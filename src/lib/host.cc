/*
 * Builds the application's single window around one web view and runs the GTK main loop until that
 * window is destroyed. run_application creates the web context, then the view, then attaches the
 * page scheme, the command channel, downloads and the signal handlers, and loads the start page
 * last so that they are all in place for it. The policy handlers keep the view on the
 * application's own pages and refuse new windows. A setup step that fails ends the process through
 * fatal.
 */
#include "lib/host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/app_config.h"
#include "lib/command_channel.h"
#include "lib/downloads.h"
#include "lib/gobject_ptr.h"
#include "lib/ui_scheme.h"
#include "storage/app_paths.h"

namespace lumicrate::host {

namespace {

// Leaves through std::exit, which does not unwind the stack, so destructors of the callers' local
// objects do not run.
[[noreturn]] void fatal(const std::string& description) {
  std::fprintf(stderr, "error while running %s application: %s\n", kProductName,
               description.c_str());
  std::exit(EXIT_FAILURE);
}

// Tests prefixes only. The slash added to the origin matters: without it, a longer host name that
// merely begins with the same characters would pass. A null address becomes an empty string and is
// refused.
bool is_own_page(const char* uri) {
  const std::string text = uri != nullptr ? uri : "";
  const std::string origin = std::string(kOrigin) + "/";
  // A download from the page arrives as a navigation to one of its blob: URLs.
  return text.rfind(origin, 0) == 0 || text.rfind("blob:" + origin, 0) == 0 ||
         text == "about:blank";
}

// TRUE tells WebKit that the decision has been made here; FALSE leaves it to WebKit's default
// handling, as for own pages and for response decisions.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      if (!is_own_page(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// The one window: new windows are never opened.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Hands the automation session the view already in the window, where WebKit would expect a new
// one. It must have been constructed with is-controlled-by-automation set, as run_application does
// under the same option.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kProductName);
  webkit_application_info_set_version(info, 1, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), view);
}

WebKitWebContext* create_web_context(const HostOptions& options) {
  // The web view's own data (the browser store that an earlier version used, caches) lives
  // beside the library, never inside its directory, which commands alone create.
  const std::string data = std::string(g_get_user_data_dir()) + "/lumicrate/webview";
  const std::string cache = std::string(g_get_user_cache_dir()) + "/lumicrate/webview";
  // The context takes its own reference to the manager, so this one may end with the function. The
  // context itself is returned with a reference that the caller must release.
  GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager.get());
  if (context == nullptr) fatal("the web view context could not be created");
  webkit_web_context_set_automation_allowed(context, options.allow_automation);
  return context;
}

}  // namespace

int run_application(int& argc, char**& argv, const HostOptions& options) {
  // Unlike gtk_init, this returns FALSE when no display can be opened, which leaves room for a
  // message naming the display. GTK removes the options it recognises from argc and argv, hence
  // the references.
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = gdk_get_display_arg_name();
    fatal(std::string("cannot open display") + (display != nullptr ? std::string(" ") + display : ""));
  }
  g_set_prgname("lumicrate");
  g_set_application_name(kProductName);

  GObjectPtr<WebKitWebContext> context(create_web_context(options));
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", options.developer_tools, "javascript-can-open-windows-automatically",
      FALSE, "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
      nullptr);
  // The context, the content manager and the automation flag can be set only at construction, so
  // they are passed here. The view starts with a floating reference, which gtk_container_add later
  // takes over for the window.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(),
      "settings", settings, "is-controlled-by-automation", options.allow_automation, nullptr));
  // The view keeps its own reference to the settings.
  g_object_unref(settings);
  if (view == nullptr) fatal("the web view could not be created");

  register_ui_scheme(context.get(), view);
  install_command_channel(content.get(), view, CommandContext{&storage::xdg_app_data_dir});
  route_downloads_to_folder(context.get());
  // Connected before the first load, so the start page's own navigation is also judged by
  // is_own_page.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  if (options.allow_automation) {
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), view);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) fatal("the window could not be created");
  gtk_window_set_title(GTK_WINDOW(window), kProductName);
  gtk_window_set_role(GTK_WINDOW(window), kWindowLabel);
  gtk_window_set_default_size(GTK_WINDOW(window), kInitialWidth, kInitialHeight);
  // Only the minimum size is filled in, and GDK_HINT_MIN_SIZE tells GTK to read nothing else from
  // the structure.
  GdkGeometry minimum{};
  minimum.min_width = kMinimumWidth;
  minimum.min_height = kMinimumHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Closing the window destroys it by default, which ends gtk_main below and lets run_application
  // return success.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(view, kStartPage);
  gtk_widget_show_all(window);
  gtk_main();
  return EXIT_SUCCESS;
}

}  // namespace lumicrate::host
