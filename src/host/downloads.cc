/*
 * Hooks each download as it starts, then picks its destination when WebKit asks for one, once the
 * suggested name is known.
 */
#include "host/downloads.h"

#include <system_error>

#include "service/download_folder.h"

namespace lumicrate::host {

namespace fs = std::filesystem;

namespace {

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
  const fs::path dir = service::downloads_dir();
  std::error_code ec;
  // The error_code form does not throw, as an exception must not pass through the C signal code
  // that calls this.
  fs::create_directories(dir, ec);
  const fs::path target =
      service::unique_download_path(dir, suggested_name != nullptr ? suggested_name : "");
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, target.c_str());
  // TRUE tells WebKit that the destination has been decided here.
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void route_downloads_to_folder(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace lumicrate::host
