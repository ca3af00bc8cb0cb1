#include "lib/ui_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "lib/app_config.h"
#include "lib/gobject_ptr.h"

namespace lumicrate::host {

namespace {

void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_ui_file(WebKitURISchemeRequest* request, gpointer user_data) {
  auto* view = static_cast<WebKitWebView*>(user_data);
  if (webkit_uri_scheme_request_get_web_view(request) != view) {
    refuse(request, G_IO_ERROR_PERMISSION_DENIED, "not our view");
    return;
  }
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (uri.rfind(std::string(kOrigin) + "/", 0) != 0) {
    refuse(request, G_IO_ERROR_NOT_FOUND, "unknown host");
    return;
  }
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  if (path.find("..") != std::string::npos) {
    refuse(request, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }

  GBytes* bytes = g_resources_lookup_data((std::string(kResourceRoot) + path).c_str(),
                                          G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) {
    refuse(request, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }
  const gsize size = g_bytes_get_size(bytes);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);

  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  const char* type = content_type_for(path);
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  // Setting headers replaces all of them, the content type included, so it is repeated here.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Content-Security-Policy", kContentPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

const char* content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension;
    const char* content_type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},    {".woff2", "font/woff2"},
      {".svg", "image/svg+xml"},              {".png", "image/png"},
      {".ico", "image/x-icon"},               {".json", "application/json"},
  };
  for (const Type& type : kTypes) {
    if (path.ends_with(type.extension)) return type.content_type;
  }
  return "application/octet-stream";
}

void register_ui_scheme(WebKitWebContext* context, WebKitWebView* view) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_register_uri_scheme(context, kScheme, &serve_ui_file, view, nullptr);
}

}  // namespace lumicrate::host
