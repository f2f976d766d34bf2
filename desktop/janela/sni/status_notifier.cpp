/*
 * Puts an icon with a menu in the system tray over D-Bus, using GLib's GDBus. create connects,
 * checks that a tray host exists, exports an item object and a menu object, takes a bus name and
 * registers it with the watcher. After that the host pulls: it reads properties and the menu
 * layout from icon_, and its clicks arrive as method calls that end in handlers_. The setters
 * change icon_ and emit a signal that makes the host read again. Losing the watcher, the last host
 * or the connection leads to report_lost. No lock guards this state, so use the object on the
 * thread that created it, whose main context runs the callbacks.
 */
#include "desktop/janela/sni/status_notifier.hpp"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include <fmt/format.h>

namespace morvik::janela {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kMenuPath = "/MenuBar";
// Bounds each synchronous call, during which the calling thread is blocked. connect makes three in
// a row, so an unresponsive bus can hold it for about 9 seconds in those calls.
constexpr gint kCallTimeoutMs = 3000;

// The order of the interfaces matters: connect takes the first for the item and the second for the
// menu. GDBus checks incoming calls against these signatures before the callbacks see them, so the
// format strings used to unpack arguments and build replies must change together with this text.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
  </interface>
</node>)xml";

GDBusNodeInfo* introspection() {
  // Parsed on first use and kept for the rest of the process, since both object registrations of
  // every icon use it.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info;
}

// Takes ownership of the error and frees it, so the caller must not touch it afterwards. A null
// error gives "?" as the reason.
std::unexpected<Erro> failure_from(GError* error, std::string_view what) {
  auto failure = falha(fmt::format("{}: {}", what, error != nullptr ? error->message : "?"));
  if (error != nullptr) g_error_free(error);
  return failure;
}

// Has a floating reference, which the container or property reply it is put into takes over. An
// empty list leaves the host with the icon's name and theme folder.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Unique per process, so an icon made again never meets its old name on the bus.
std::string next_bus_name() {
  // In process 4242 the first icon gets org.kde.StatusNotifierItem-4242-1 and the next one ends in
  // -2.
  static std::atomic<int> counter{0};
  return fmt::format("org.kde.StatusNotifierItem-{}-{}", ::getpid(), ++counter);
}

}  // namespace

StatusNotifierIcon::StatusNotifierIcon(TrayIcon icon, TrayHandlers handlers)
    : icon_(std::move(icon)), handlers_(std::move(handlers)) {}

Resultado<std::unique_ptr<StatusNotifierIcon>> StatusNotifierIcon::create(const TrayIcon& icon, TrayHandlers handlers,
                                                                          const std::string& address) {
  std::unique_ptr<StatusNotifierIcon> made(new StatusNotifierIcon(icon, std::move(handlers)));
  // When connect fails part of the way, dropping `made` runs the destructor, which undoes just the
  // steps that were reached.
  if (auto connected = made->connect(address); !connected) return std::unexpected(connected.error());
  return made;
}

// An empty address means the user's session bus; any other address is used as given. The order of
// the steps matters: watch for losses, ask for a host, export the objects, take the name and only
// then register.
Resultado<void> StatusNotifierIcon::connect(const std::string& address) {
  GError* error = nullptr;
  gchar* session = address.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error) : nullptr;
  if (address.empty() && session == nullptr) return failure_from(error, "no session bus");
  // A connection of its own rather than the shared one from g_bus_get, so the destructor can close
  // it without cutting off other users of the bus. The message bus flag makes GDBus do the initial
  // Hello exchange, without which the bus would not accept other calls.
  bus_ = g_dbus_connection_new_for_address_sync(
      address.empty() ? session : address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(session);
  if (bus_ == nullptr) return failure_from(error, "no session bus");

  // Watched before asking, so a watcher or host leaving in between is not missed.
  owner_watch_ = g_dbus_connection_signal_subscribe(bus_, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                    "NameOwnerChanged", "/org/freedesktop/DBus", kWatcher,
                                                    G_DBUS_SIGNAL_FLAGS_NONE, &on_watcher_owner, this, nullptr);
  host_watch_ = g_dbus_connection_signal_subscribe(bus_, nullptr, kWatcher, "StatusNotifierHostUnregistered",
                                                   kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_host_gone, this,
                                                   nullptr);
  closed_handler_ = g_signal_connect(bus_, "closed", G_CALLBACK(&on_closed), this);

  // False has two meanings here: with an error set the question could not be answered, without one
  // the watcher answered that no host is present.
  if (!host_registered(&error)) {
    if (error != nullptr) return failure_from(error, "no system tray");
    return falha("no system tray: the StatusNotifierWatcher has no host");
  }

  GDBusNodeInfo* info = introspection();
  static const GDBusInterfaceVTable item_vtable{&on_sni_call, &on_sni_property, nullptr, {}};
  static const GDBusInterfaceVTable menu_vtable{&on_menu_call, &on_menu_property, nullptr, {}};
  // Both objects are exported before the name is announced, because a host may read the properties
  // and the menu as soon as it hears of the item. An id of 0 means the export failed.
  item_object_ =
      g_dbus_connection_register_object(bus_, kItemPath, info->interfaces[0], &item_vtable, this, nullptr, &error);
  if (item_object_ == 0) return failure_from(error, "tray icon not exported");
  menu_object_ =
      g_dbus_connection_register_object(bus_, kMenuPath, info->interfaces[1], &menu_vtable, this, nullptr, &error);
  if (menu_object_ == 0) return failure_from(error, "tray menu not exported");

  bus_name_ = next_bus_name();
  GVariant* owned =
      g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", bus_name_.c_str(), 4u /* do not queue */),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (owned == nullptr) return failure_from(error, "tray icon name not taken");
  guint32 reply = 0;
  g_variant_get(owned, "(u)", &reply);
  g_variant_unref(owned);
  // Reply 1 means this connection now owns the name. As queueing is refused, any other reply means
  // the name cannot be used for registration.
  if (reply != 1) return falha(fmt::format("tray icon name not taken: {}", bus_name_));

  // Without auto-start, the call fails when no watcher is running instead of launching one.
  GVariant* registered = g_dbus_connection_call_sync(
      bus_, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
      nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  if (registered == nullptr) return failure_from(error, "tray icon not registered");
  g_variant_unref(registered);
  return {};
}

// Also runs after a connect that stopped early, so each step is undone only if its id was set, and
// a connection that was never made ends it at once.
StatusNotifierIcon::~StatusNotifierIcon() {
  // A report still waiting in the main loop holds a plain pointer to this object, so it must be
  // removed first. It is looked up in the current thread's context, which has to be the one
  // report_lost attached it to.
  if (lost_source_ != 0) {
    GSource* pending = g_main_context_find_source_by_id(g_main_context_get_thread_default(), lost_source_);
    if (pending != nullptr) g_source_destroy(pending);
  }
  if (bus_ == nullptr) return;
  // Disconnected before the connection is closed below; otherwise closing it here would itself be
  // reported as a loss.
  if (closed_handler_ != 0) g_signal_handler_disconnect(bus_, closed_handler_);
  if (owner_watch_ != 0) g_dbus_connection_signal_unsubscribe(bus_, owner_watch_);
  if (host_watch_ != 0) g_dbus_connection_signal_unsubscribe(bus_, host_watch_);
  if (item_object_ != 0) g_dbus_connection_unregister_object(bus_, item_object_);
  if (menu_object_ != 0) g_dbus_connection_unregister_object(bus_, menu_object_);
  // Closing drops the name too, which tells the watcher the item is gone.
  g_dbus_connection_close_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
}

// Returns false with `error` set when the call fails, and false without an error when the watcher
// says no or answers with something other than a boolean.
bool StatusNotifierIcon::host_registered(GError** error) {
  GVariant* answer = g_dbus_connection_call_sync(bus_, kWatcher, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                                                 g_variant_new("(ss)", kWatcher, "IsStatusNotifierHostRegistered"),
                                                 G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                                                 nullptr, error);
  if (answer == nullptr) return false;
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  const bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(answer);
  return registered;
}

// One host leaving does not mean the tray is gone, as another may still be registered, so the
// watcher is asked again. A failed question counts as a loss too.
void StatusNotifierIcon::check_host() {
  GError* error = nullptr;
  const bool registered = host_registered(&error);
  if (error != nullptr) g_error_free(error);
  if (!registered) report_lost();
}

void StatusNotifierIcon::report_lost() {
  // One breakdown can be noticed several ways, for example by the closed connection and by the
  // watcher's name losing its owner. The flag is not cleared, so the owner hears of it once.
  if (lost_) return;
  lost_ = true;
  // Out of the bus callback that noticed it: the handler may destroy this object.
  GSource* idle = g_idle_source_new();
  g_source_set_callback(idle, &on_lost_idle, this, nullptr);
  // The context holds its own reference after attaching, so the local one can be dropped. The id
  // is kept for the destructor to cancel the call.
  lost_source_ = g_source_attach(idle, g_main_context_get_thread_default());
  g_source_unref(idle);
}

gboolean StatusNotifierIcon::on_lost_idle(gpointer self) {
  auto* icon = static_cast<StatusNotifierIcon*>(self);
  // Cleared first because this source is already running: if the handler destroys the icon, the
  // destructor must not look for it. The handler is copied for the same reason, as destroying the
  // icon would destroy the function while it runs.
  icon->lost_source_ = 0;
  auto lost = icon->handlers_.lost;
  lost();
  return G_SOURCE_REMOVE;
}

// A watcher that left took our registration with it; a new one has never heard of us.
void StatusNotifierIcon::on_watcher_owner(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                          GVariant*, gpointer self) {
  static_cast<StatusNotifierIcon*>(self)->report_lost();
}

void StatusNotifierIcon::on_host_gone(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                      GVariant*, gpointer self) {
  static_cast<StatusNotifierIcon*>(self)->check_host();
}

void StatusNotifierIcon::on_closed(GDBusConnection*, gboolean, GError*, gpointer self) {
  static_cast<StatusNotifierIcon*>(self)->report_lost();
}

// With no destination the signal goes to everyone listening. A floating `parameters` value is
// consumed here, and null means a signal without arguments.
void StatusNotifierIcon::emit(const char* path, const char* interface, const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(bus_, nullptr, path, interface, signal, parameters, nullptr);
}

void StatusNotifierIcon::set_menu(const std::vector<TrayMenuItem>& menu) {
  icon_.menu = menu;
  // Raised before the signal, so the number announced is the one GetLayout then returns. Parent 0
  // is the root, which tells the host to read the whole menu again.
  ++revision_;
  emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", revision_, 0));
}

void StatusNotifierIcon::set_tooltip(std::string_view tooltip) {
  icon_.tooltip = tooltip;
  // The signal carries no text; the host answers it by reading the ToolTip property, so the new
  // value must be stored first.
  emit(kItemPath, kItemInterface, "NewToolTip", nullptr);
}

// Together with icon_folder this splits the file into the name and theme path a host looks up:
// /opt/icons/tray.png becomes "tray" and "/opt/icons". Without a file both are empty.
std::string StatusNotifierIcon::icon_name() const {
  return icon_.icon_file.empty() ? std::string() : std::filesystem::path(icon_.icon_file).stem().string();
}

std::string StatusNotifierIcon::icon_folder() const {
  return icon_.icon_file.empty() ? std::string() : std::filesystem::path(icon_.icon_file).parent_path().string();
}

void StatusNotifierIcon::on_sni_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                     GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
  auto* icon = static_cast<StatusNotifierIcon*>(self);
  // None of the item's methods returns a value, so one empty reply fits them all. It goes out
  // before the handler runs, so the host does not wait for the application's work.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // A left click; the menu opens on the other button, and the rest does nothing.
  if (g_strcmp0(method, "Activate") == 0) icon->handlers_.activated();
}

GVariant* StatusNotifierIcon::on_sni_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                              const gchar* name, GError**, gpointer self) {
  const auto* icon = static_cast<StatusNotifierIcon*>(self);
  const std::string_view property = name;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(icon->icon_.id.c_str());
  if (property == "Title") return g_variant_new_string(icon->icon_.title.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconName") return g_variant_new_string(icon->icon_name().c_str());
  if (property == "IconThemePath") return g_variant_new_string(icon->icon_folder().c_str());
  if (property == "ToolTip") {
    // The fields are icon name, pixmaps, title and description. The tooltip text goes in as the
    // title, and the description stays empty.
    return g_variant_new("(s@a(iiay)ss)", icon->icon_name().c_str(), empty_pixmaps(), icon->icon_.tooltip.c_str(), "");
  }
  // False tells the host that a left click should call Activate rather than open the menu.
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path(kMenuPath);
  // Answers the main, overlay and attention pixmaps alike. The type must be the declared array, so
  // these cannot fall through to the empty string below.
  if (property.ends_with("Pixmap")) return empty_pixmaps();
  return g_variant_new_string("");  // the overlay and attention names and the movie
}

// Item ids are positions in the menu counted from 1; 0 is the root.
GVariant* StatusNotifierIcon::menu_item(std::size_t index) const {
  // The index is not checked here; each caller makes sure it is below the menu's size.
  const TrayMenuItem& item = icon_.menu[index];
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  if (item.kind == TrayMenuItem::Kind::separator) {
    g_variant_builder_add(&properties, "{sv}", "type", g_variant_new_string("separator"));
  } else {
    g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(item.text.c_str()));
    // Items that are neither separators nor actions are shown but greyed out, and menu_event
    // ignores clicks on them as well.
    g_variant_builder_add(&properties, "{sv}", "enabled",
                          g_variant_new_boolean(item.kind == TrayMenuItem::Kind::action));
  }
  // Adding 1 keeps id 0 free for the root. The null builder stands for an empty child list, since
  // items have no submenus.
  return g_variant_new("(ia{sv}av)", static_cast<gint32>(index + 1), &properties, nullptr);
}

GVariant* StatusNotifierIcon::layout(gint32 parent) const {
  // A valid item id gives just that item. The root, negative ids and ids past the end all give the
  // whole menu: with three items, ids 1 to 3 select one and 4 gives the root.
  if (parent > 0 && static_cast<std::size_t>(parent) <= icon_.menu.size()) {
    return menu_item(static_cast<std::size_t>(parent - 1));
  }
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (std::size_t i = 0; i < icon_.menu.size(); ++i) g_variant_builder_add(&children, "v", menu_item(i));
  return g_variant_new("(ia{sv}av)", 0, &properties, &children);
}

void StatusNotifierIcon::menu_event(gint32 item, const gchar* event) {
  // The host may still show an older, longer menu after set_menu, so an id beyond the current end
  // is dropped. Other events, such as hovering, are ignored.
  if (g_strcmp0(event, "clicked") != 0 || item < 1 || static_cast<std::size_t>(item) > icon_.menu.size()) return;
  const TrayMenuItem& chosen = icon_.menu[static_cast<std::size_t>(item - 1)];
  if (chosen.kind != TrayMenuItem::Kind::action) return;
  // Copied because the handler may call set_menu, which replaces the vector that `chosen` refers
  // to.
  const std::string id = chosen.id;
  handlers_.menu_chosen(id);
}

// Each branch replies exactly once, as GDBus requires. Branches that lead to a handler reply first
// and take out the arguments they need before that, because replying gives up the invocation that
// holds them.
void StatusNotifierIcon::on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* icon = static_cast<StatusNotifierIcon*>(self);
  const std::string_view name = method;
  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = 0;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, nullptr);
    // The requested depth and property names are not applied: the menu is one level deep and is
    // sent with all its properties.
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u@(ia{sv}av))", icon->revision_, icon->layout(parent)));
  } else if (name == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(ai@as)", &ids, nullptr);
    GVariantBuilder found;
    g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id)) {
      // Unknown ids are left out of the answer rather than failing the whole call; the root's id 0
      // is skipped too.
      if (id < 1 || static_cast<std::size_t>(id) > icon->icon_.menu.size()) continue;
      GVariant* item = icon->menu_item(static_cast<std::size_t>(id - 1));
      // Child 1 of the (id, properties, children) tuple is the property map, returned with a
      // reference of its own.
      GVariant* properties = g_variant_get_child_value(item, 1);
      g_variant_builder_add(&found, "(i@a{sv})", id, properties);
      g_variant_unref(properties);
      // The item was never put into a container, so its floating reference is sunk and then
      // released to free it.
      g_variant_unref(g_variant_ref_sink(item));
    }
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &found));
  } else if (name == "GetProperty") {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such property");
  } else if (name == "Event") {
    gint32 id = 0;
    const gchar* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    // The text points into the call's parameters, so it is copied before the reply.
    const std::string what = event;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    icon->menu_event(id, what.c_str());
  } else if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    // The events are gathered first so that the iterator and parameters are finished with before
    // any handler runs. Each step of the iterator yields a new reference to `data`, which is
    // released in the loop.
    std::vector<std::pair<gint32, std::string>> clicked;
    gint32 id = 0;
    const gchar* event = nullptr;
    GVariant* data = nullptr;
    guint32 timestamp = 0;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, &data, &timestamp)) {
      clicked.emplace_back(id, event);
      g_variant_unref(data);
    }
    g_variant_iter_free(events);
    // The list of failed ids is always empty, even when menu_event later ignores an id.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    for (const auto& [item, what] : clicked) icon->menu_event(item, what.c_str());
  } else if (name == "AboutToShow") {
    // Nothing is built at the moment of opening, as set_menu already announces each change, so the
    // host is told that no update is needed.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    GVariant* none = g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", none, g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "unknown method");
  }
}

// These answers are the same for every icon, so the object pointer is not used. The last return
// covers the one remaining declared property with an empty list of strings.
GVariant* StatusNotifierIcon::on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                               const gchar* name, GError**, gpointer) {
  const std::string_view property = name;
  if (property == "Version") return g_variant_new_uint32(3);
  if (property == "TextDirection") return g_variant_new_string("ltr");
  if (property == "Status") return g_variant_new_string("normal");
  return g_variant_new_strv(nullptr, 0);  // IconThemePath
}

}  // namespace morvik::janela
