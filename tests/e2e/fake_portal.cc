// A stand-in for the desktop's Settings portal (org.freedesktop.portal.Desktop on the session
// bus), for the end-to-end tests: it serves org.freedesktop.appearance's color-scheme, starting
// at the value given as its argument, and each line read from standard input (a number) becomes
// the new value, announced with SettingChanged. It prints "ready" once it owns the portal's name
// and "changed N" once it has announced a change. With --read-only it is a portal of the older
// version: Read alone, which boxes the value twice, and no ReadOne.
#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kName = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

constexpr const char* kCurrentInterface = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// GDBus checks incoming calls against the registered description, so leaving ReadOne out here is
// enough to have it refused; on_method needs no test for the older version.
constexpr const char* kOlderInterface = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// The state the callbacks share through their user data pointer. It lives on main's stack for as
// long as the loop runs, and the callbacks run on that loop's thread, so it needs no lock.
struct Portal {
  guint32 value = 0;
  bool older = false;
  GDBusConnection* bus = nullptr;
  GMainLoop* loop = nullptr;
  std::string input;
};

// Answers all the methods of the interface: ReadAll returns early with the whole dictionary, and
// what remains is Read or ReadOne, which take the same two strings and differ only in how the
// value is boxed.
void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  const auto* portal = static_cast<const Portal*>(data);
  if (std::strcmp(method, "ReadAll") == 0) {
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
    GVariantBuilder appearance;
    g_variant_builder_init(&appearance, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&appearance, "{sv}", kKey, g_variant_new_uint32(portal->value));
    // Adding a builder to another, or passing it to g_variant_new, ends it and takes over its
    // contents, so neither builder is cleared here.
    g_variant_builder_add(&all, "{sa{sv}}", kNamespace, &appearance);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sv}})", &all));
    return;
  }
  const char* name_space = nullptr;
  const char* key = nullptr;
  // "&s" lends pointers into `parameters` instead of copying, so there is nothing to free.
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  if (std::strcmp(name_space, kNamespace) != 0 || std::strcmp(key, kKey) != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* value = g_variant_new_uint32(portal->value);
  // Read boxes the value once more than ReadOne does.
  if (std::strcmp(method, "Read") == 0) value = g_variant_new_variant(value);
  // "v" adds one box itself. For the value 1, ReadOne answers (<uint32 1>,) and Read answers
  // (<<uint32 1>>,). The new variants are floating, so each wrapper takes ownership of the one
  // inside it.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GError**, gpointer data) {
  // `version` is the only property described, so its name is not looked at.
  return g_variant_new_uint32(static_cast<const Portal*>(data)->older ? 1 : 2);
}

void announce(Portal& portal, guint32 value) {
  // Stored before the signal goes out, so a client that reads the setting in response gets the new
  // value.
  portal.value = value;
  g_dbus_connection_emit_signal(
      portal.bus, nullptr, kPath, kInterface, "SettingChanged",
      g_variant_new("(ssv)", kNamespace, kKey, g_variant_new_uint32(value)), nullptr);
  // Flushed before "changed" is printed, so whoever reads that line knows the signal has already
  // been written to the bus connection.
  g_dbus_connection_flush_sync(portal.bus, nullptr, nullptr);
  std::printf("changed %u\n", value);
  std::fflush(stdout);
}

// A read may end in the middle of a line or bring several, so bytes collect in `input` and only
// finished lines are taken out. If "1\n2" arrives, 1 is announced at once and "2" waits for its
// newline.
gboolean on_input(gint fd, GIOCondition, gpointer data) {
  auto& portal = *static_cast<Portal*>(data);
  char chunk[256];
  const ssize_t got = read(fd, chunk, sizeof chunk);
  // End of input or a read error ends the program: a test stops the portal by closing its standard
  // input. A last line without a newline is dropped.
  if (got <= 0) {
    g_main_loop_quit(portal.loop);
    return G_SOURCE_REMOVE;
  }
  portal.input.append(chunk, static_cast<size_t>(got));
  for (size_t end; (end = portal.input.find('\n')) != std::string::npos;) {
    const std::string line = portal.input.substr(0, end);
    portal.input.erase(0, end + 1);
    // Empty lines are skipped, since strtoul would read them as 0 and announce that.
    if (!line.empty())
      announce(portal, static_cast<guint32>(std::strtoul(line.c_str(), nullptr, 10)));
  }
  return G_SOURCE_CONTINUE;
}

void on_name_acquired(GDBusConnection*, const char*, gpointer) {
  std::printf("ready\n");
  // Standard output is usually a pipe here and so fully buffered; without the flush the waiting
  // test would not see the line.
  std::fflush(stdout);
}

// GLib calls this both when the name could not be had at first and when it is lost later.
void on_name_lost(GDBusConnection*, const char* name, gpointer data) {
  std::fprintf(stderr, "fake portal: could not own %s\n", name);
  g_main_loop_quit(static_cast<Portal*>(data)->loop);
}

}  // namespace

int main(int argc, char** argv) {
  Portal portal;
  // The flag and the number may come in either order; of several numbers the last counts.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--read-only") == 0) {
      portal.older = true;
    } else {
      portal.value = static_cast<guint32>(std::strtoul(argv[i], nullptr, 10));
    }
  }
  GError* error = nullptr;
  portal.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (portal.bus == nullptr) {
    std::fprintf(stderr, "fake portal: no session bus: %s\n", error->message);
    return EXIT_FAILURE;
  }
  GDBusNodeInfo* node =
      g_dbus_node_info_new_for_xml(portal.older ? kOlderInterface : kCurrentInterface, nullptr);
  // The empty third entry is the property setter, not needed as the one property is read-only.
  const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
  // The object is registered before the name is requested, so it can already answer when a client
  // sees the name appear or a test reads "ready".
  g_dbus_connection_register_object(portal.bus, kPath, node->interfaces[0], &vtable, &portal,
                                    nullptr, nullptr);
  portal.loop = g_main_loop_new(nullptr, FALSE);
  // Only starts the request: the outcome reaches on_name_acquired or on_name_lost once the loop
  // below runs.
  g_bus_own_name_on_connection(portal.bus, kName, G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired,
                               on_name_lost, &portal, nullptr);
  g_unix_fd_add(STDIN_FILENO, G_IO_IN, on_input, &portal);
  // Blocks until on_input or on_name_lost quits the loop.
  g_main_loop_run(portal.loop);
  g_main_loop_unref(portal.loop);
  g_dbus_node_info_unref(node);
  g_object_unref(portal.bus);
  return EXIT_SUCCESS;
}
