/*
 * Carries commands from the page's script to the storage worker and their JSON answers back.
 * Installing connects the message handler and injects the bridge script; from then on each message
 * is checked on the main thread, queued on the worker with its own copies of the data, and
 * answered through a reply kept alive until the result comes.
 */
#include "host/command_channel.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/trusted_pages.h"
#include "service/app_config.h"
#include "service/gobject_ptr.h"
#include "service/index_prefetch.h"

namespace lumicrate::host {

namespace {

// Owned by the signal connection made in install_command_channel. The view and the worker are
// plain pointers, so both must outlive that connection; the context is a copy.
struct Channel {
  WebKitWebView* view;
  service::CommandContext context;
  service::StorageWorker* worker;
};

// A missing property or one that is not a string reads as empty, so a message without a name still
// goes on to run_command, with an empty name.
std::string string_property(JSCValue* object, const char* name) {
  service::GObjectPtr<JSCValue> property(jsc_value_object_get_property(object, name));
  if (property == nullptr || !jsc_value_is_string(property.get())) return {};
  service::GCharPtr text(jsc_value_to_string(property.get()));
  return text ? std::string(text.get()) : std::string();
}

gboolean on_command(WebKitUserContentManager* /*content*/, JSCValue* message,
                    WebKitScriptMessageReply* reply, gpointer user_data) {
  const auto* channel = static_cast<const Channel*>(user_data);
  const char* page = webkit_web_view_get_uri(channel->view);
  // Checked again for each message, because the patterns the bridge is injected by leave out the
  // port and so match more pages than may use commands.
  if (page == nullptr || !trusted_pages_of(channel->view).serves_commands(page)) {
    webkit_script_message_reply_return_error_message(reply, "commands are only served to the app");
    return TRUE;
  }
  if (!jsc_value_is_object(message)) {
    webkit_script_message_reply_return_error_message(reply, "malformed command message");
    return TRUE;
  }
  std::string name = string_property(message, "name");
  std::string args = string_property(message, "args");
  // Must come before the name is moved into the job below.
  service::library_index_prefetch().before_command(name);

  // Answered once the storage worker has run it; the window goes on meanwhile.
  const auto held = service::main_thread_ref(webkit_script_message_reply_ref(reply),
                                             &webkit_script_message_reply_unref);
  // The reply string is built in the message's JS context after this handler has returned, so the
  // context needs a reference of its own.
  const auto js = service::main_thread_ref(
      JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))),
      +[](JSCContext* context) { g_object_unref(context); });
  // The job owns its strings and a copy of the context, since channel and message may be gone by
  // the time it runs.
  channel->worker->post<storage::JsonOutput>(
      [name = std::move(name), args = std::move(args), context = channel->context] {
        return service::run_command(name, args, context);
      },
      [held, js](storage::Result<storage::JsonOutput> result) {
        if (!result) {
          webkit_script_message_reply_return_error_message(held.get(), result.error().c_str());
          return;
        }
        // The reply is the JSON text, parsed by the page. Replying with a JS value built from the
        // text is faster, but WebKit reorders object members on the way to the page, and the
        // order of the library's members and of every record's members is part of what the page
        // receives.
        service::GObjectPtr<JSCValue> value(jsc_value_new_string(js.get(), result->c_str()));
        webkit_script_message_reply_return_value(held.get(), value.get());
      });
  // TRUE tells WebKit that the reply is dealt with here, even though it is sent later.
  return TRUE;
}

}  // namespace

void install_command_channel(WebKitUserContentManager* content, WebKitWebView* view,
                             const service::CommandContext& context,
                             service::StorageWorker& worker) {
  // Freed by the closure's destroy notify below, when the handler is disconnected or the content
  // manager goes.
  auto* channel = new Channel{view, context, &worker};
  g_signal_connect_data(
      content,
      (std::string("script-message-with-reply-received::") + service::kCommandHandler).c_str(),
      G_CALLBACK(on_command), channel,
      [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); }, G_CONNECT_DEFAULT);
  // Registered after the signal is connected, so that no message can arrive without a handler.
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, service::kCommandHandler, nullptr);

  GBytes* source =
      g_resources_lookup_data(service::kBridgeResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  g_assert(source != nullptr);  // built into the program
  const std::string script(static_cast<const char*>(g_bytes_get_data(source, nullptr)),
                           g_bytes_get_size(source));
  g_bytes_unref(source);
  // The view must have been given its trusted pages by now; trusted_pages_of asserts it.
  const std::vector<std::string> patterns = trusted_pages_of(view).page_patterns();
  std::vector<const char*> allowed;
  allowed.reserve(patterns.size() + 1);
  for (const std::string& pattern : patterns) allowed.push_back(pattern.c_str());
  // WebKit reads the allow list up to a null entry. The pointers before it borrow from patterns,
  // which must stay unchanged until the script is made.
  allowed.push_back(nullptr);
  WebKitUserScript* bridge =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed.data(), nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
}

}  // namespace lumicrate::host
