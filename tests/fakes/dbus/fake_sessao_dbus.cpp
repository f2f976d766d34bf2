// The desktop's side of a session bus, for tests: a StatusNotifierWatcher that
// is its own host (the tray that draws icons) and a notification server that
// records each notification. It connects to $DBUS_SESSION_BUS_ADDRESS.
//
//   morvik-fake-sessao-dbus [--sem-host] [--notificacoes FILE]
//
// --sem-host       the watcher runs, but no host ever registers
// --notificacoes   appends each Notify as a JSON line {"app","titulo","texto"}
// SIGUSR1          the host leaves (IsStatusNotifierHostRegistered turns false)
//
// Prints "pronto" on its own line once both names are owned.
#include <gio/gio.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// main registers the interfaces by position, the watcher as interfaces[0] and the notifications as
// interfaces[1], so their order here matters. GDBus checks each incoming call against this XML
// before chamada runs, which is why the g_variant_get formats there can rely on the argument
// types.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>)xml";

// Handed to the callbacks as their user data. It lives on main's stack, which holds because main
// stays in the loop while they run.
struct Sessao {
  GDBusConnection* bus = nullptr;
  bool host = true;
  std::string notificacoes;
  guint32 ultima_notificacao = 0;
  // Counts names obtained, not names asked for; nome_obtido raises it.
  int nomes_pedidos = 0;
  // An item's entry as the watcher lists it ("<bus name><object path>") by the
  // watch on its bus name.
  std::map<std::string, guint> itens;
};

// A JSON string; UTF-8 passes as it is.
std::string json_texto(const char* texto) {
  std::string saida = "\"";
  for (const char* c = texto; *c != '\0'; ++c) {
    // Bytes of UTF-8 above 0x7f would be negative in a signed char and fall into the control
    // branch below; unsigned, they pass through.
    const auto byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte == '\\') {
      saida += '\\';
      saida += *c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      saida += escape;
    } else {
      saida += *c;
    }
  }
  return saida + "\"";
}

// GDBus calls this when a watched bus name has no owner, also right after the watch starts if
// nobody owns it then. One name may hold several items, so the whole map is searched and each
// match is announced as gone, unwatched and erased.
void item_saiu(GDBusConnection* bus, const gchar* nome, gpointer dados) {
  auto* s = static_cast<Sessao*>(dados);
  for (auto it = s->itens.begin(); it != s->itens.end();) {
    // The slash must follow the name at once: ":1.1" is a prefix of ":1.10/StatusNotifierItem"
    // too, but there the next character is "0", so that item stays.
    if (it->first.starts_with(nome) && it->first[std::string(nome).size()] == '/') {
      g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                    "StatusNotifierItemUnregistered", g_variant_new("(s)", it->first.c_str()), nullptr);
      // The watch id is kept only in the map, so it is used before the entry is erased.
      g_bus_unwatch_name(it->second);
      it = s->itens.erase(it);
    } else {
      ++it;
    }
  }
}

// Serves both objects, telling methods apart by name alone; this works while no two interfaces
// share a method name. Each branch must answer the invocation exactly once, or the caller waits
// until its timeout.
void chamada(GDBusConnection* bus, const gchar* remetente, const gchar*, const gchar*, const gchar* metodo,
             GVariant* parametros, GDBusMethodInvocation* invocacao, gpointer dados) {
  auto* s = static_cast<Sessao*>(dados);
  const std::string nome = metodo;
  if (nome == "RegisterStatusNotifierItem") {
    const gchar* servico = nullptr;
    g_variant_get(parametros, "(&s)", &servico);
    // An item may register by object path or by bus name. The path "/Item" sent from ":1.42" gives
    // ":1.42/Item"; the name "org.exemplo.App" gives "org.exemplo.App/StatusNotifierItem".
    const bool caminho = servico[0] == '/';
    const std::string dono = caminho ? remetente : servico;
    const std::string item = dono + (caminho ? servico : "/StatusNotifierItem");
    // A repeated registration keeps its first watch, since a second id would overwrite the one
    // needed to unwatch. The signal below is still sent.
    if (!s->itens.contains(item)) {
      s->itens[item] = g_bus_watch_name_on_connection(bus, dono.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                      &item_saiu, s, nullptr);
    }
    g_dbus_method_invocation_return_value(invocacao, nullptr);
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", item.c_str()), nullptr);
  } else if (nome == "RegisterStatusNotifierHost") {
    // Accepted without touching s->host, which only --sem-host and SIGUSR1 change.
    g_dbus_method_invocation_return_value(invocacao, nullptr);
  } else if (nome == "Notify") {
    const gchar *app = nullptr, *titulo = nullptr, *texto = nullptr;
    // The & strings are borrowed from parametros and need no freeing; each nullptr skips a value.
    g_variant_get(parametros, "(&su&s&s&s@as@a{sv}i)", &app, nullptr, nullptr, &titulo, &texto, nullptr, nullptr,
                  nullptr);
    if (!s->notificacoes.empty()) {
      // Opened and closed for each notification, so the line is already in the file when the
      // caller gets its reply.
      if (FILE* f = std::fopen(s->notificacoes.c_str(), "a")) {
        std::fprintf(f, "{\"app\":%s,\"titulo\":%s,\"texto\":%s}\n", json_texto(app).c_str(),
                     json_texto(titulo).c_str(), json_texto(texto).c_str());
        std::fclose(f);
      }
    }
    // Ids start at 1 and each call gets a new one, even when it asks to replace an earlier
    // notification.
    g_dbus_method_invocation_return_value(invocacao, g_variant_new("(u)", ++s->ultima_notificacao));
  } else if (nome == "CloseNotification") {
    g_dbus_method_invocation_return_value(invocacao, nullptr);
  } else if (nome == "GetCapabilities") {
    const gchar* capacidades[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocacao, g_variant_new("(^as)", capacidades));
  } else if (nome == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocacao, g_variant_new("(ssss)", "morvik-fake", "morvik", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_error(invocacao, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "%s", metodo);
  }
}

GVariant* propriedade(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* nome, GError**,
                      gpointer dados) {
  auto* s = static_cast<Sessao*>(dados);
  const std::string p = nome;
  if (p == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(s->host);
  if (p == "ProtocolVersion") return g_variant_new_int32(0);
  // Only RegisteredStatusNotifierItems is left among the declared properties. The explicit type
  // lets an empty map still give a valid empty array.
  GVariantBuilder itens;
  g_variant_builder_init(&itens, G_VARIANT_TYPE("as"));
  for (const auto& [item, vigia] : s->itens) g_variant_builder_add(&itens, "s", item.c_str());
  return g_variant_builder_end(&itens);
}

// Runs from the main loop rather than inside the signal handler, so emitting on the bus is allowed
// here. The source stays installed, and a further SIGUSR1 sends the signal again.
gboolean host_sai(gpointer dados) {
  auto* s = static_cast<Sessao*>(dados);
  s->host = false;
  g_dbus_connection_emit_signal(s->bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                "StatusNotifierHostUnregistered", nullptr, nullptr);
  return G_SOURCE_CONTINUE;
}

void nome_obtido(GDBusConnection*, const gchar*, gpointer dados) {
  auto* s = static_cast<Sessao*>(dados);
  if (++s->nomes_pedidos == 2) {
    std::printf("pronto\n");
    std::fflush(stdout);
  }
}

// Also called when a name cannot be had in the first place, as when another process owns it.
// Exiting spares a test from waiting for a "pronto" that would not come.
void nome_perdido(GDBusConnection*, const gchar* nome, gpointer) {
  std::fprintf(stderr, "morvik-fake-sessao-dbus: sem o nome %s\n", nome);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  Sessao s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sem-host") {
      s.host = false;
    } else if (arg == "--notificacoes" && i + 1 < argc) {
      // Takes the next argument as its value; as the last argument, --notificacoes falls through
      // to the usage error.
      s.notificacoes = argv[++i];
    } else {
      std::fprintf(stderr, "uso: %s [--sem-host] [--notificacoes ARQUIVO]\n", argv[0]);
      return 2;
    }
  }
  GError* erro = nullptr;
  s.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &erro);
  if (s.bus == nullptr) {
    std::fprintf(stderr, "morvik-fake-sessao-dbus: %s\n", erro->message);
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  const GDBusInterfaceVTable vtable{&chamada, &propriedade, nullptr, {}};
  // Both objects are registered before the names are requested, so a client that sees a name
  // appear can call it at once.
  g_dbus_connection_register_object(s.bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, &s, nullptr,
                                    nullptr);
  g_dbus_connection_register_object(s.bus, "/org/freedesktop/Notifications", info->interfaces[1], &vtable, &s, nullptr,
                                    nullptr);
  g_bus_own_name_on_connection(s.bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, &nome_obtido,
                               &nome_perdido, &s, nullptr);
  g_bus_own_name_on_connection(s.bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, &nome_obtido,
                               &nome_perdido, &s, nullptr);
  // Installed before the loop starts, and "pronto" is printed only from the loop, so whoever waits
  // for that line can send SIGUSR1 without killing the process.
  g_unix_signal_add(SIGUSR1, &host_sai, &s);
  GMainLoop* laco = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(laco);
  return 0;
}
