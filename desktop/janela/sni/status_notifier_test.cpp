/*
 * Tests the tray icon over a real bus connection, seen from both ends. The icon lives on a loop
 * thread, and it is created, changed and destroyed there through Loop::run, while the test thread
 * questions it through a separate client connection. The icon's handlers run on the loop thread
 * and append to a locked list, which the test thread polls. Replies are compared as printed
 * GVariant text, so both the values and their wire types are checked.
 */
#include "desktop/janela/sni/status_notifier.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "tests/support/process.hpp"
#include "tests/support/session_bus.hpp"

namespace morvik::janela {
namespace {

using morvik::test::wait_until;

// A main loop on a thread of its own, where the icon lives and hears the bus,
// as it would on the UI thread.
class Loop {
 public:
  Loop() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    // The context becomes the thread default before the loop runs, because the icon ties its bus
    // callbacks to the default context of the thread that creates it.
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~Loop() {
    g_main_loop_quit(loop_);
    // The thread uses the loop and the context until it ends, so the join has to come before both
    // unrefs.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Runs f on the loop thread and hands back its result, or rethrows what it threw. Called from
  // the loop thread itself, f runs at once instead of being queued, so this does not deadlock.
  template <class F>
  auto run(F f) -> decltype(f()) {
    using R = decltype(f());
    std::packaged_task<R()> task(std::move(f));
    auto result = task.get_future();
    g_main_context_invoke(
        context_,
        [](gpointer data) {
          (*static_cast<std::packaged_task<R()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        &task);
    // Blocking here keeps task alive: the loop thread holds only a pointer to this stack frame.
    return result.get();
  }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
};

// What the icon reported, from the loop's thread.
struct Heard {
  std::mutex mutex;
  std::vector<std::string> events;
  void add(std::string e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
  }
  // Returns a copy, so the caller compares it without holding the lock.
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return events;
  }
  bool has(const std::string& e) {
    std::lock_guard lock(mutex);
    return std::find(events.begin(), events.end(), e) != events.end();
  }
};

// The test's own client on the bus, as a desktop's tray would ask.
struct Client {
  GDBusConnection* bus;
  explicit Client(const std::string& address)
      : bus(g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr)) {}
  ~Client() {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }

  // The answer as GVariant text, or the error's message.
  std::string call(const std::string& name, const char* path, const char* interface, const char* method,
                   GVariant* args) {
    // A failed call returns its message as the answer, so a broken call shows up as readable text
    // in the failed expectation. The wait is limited to 3000 ms.
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(bus, name.c_str(), path, interface, method, args, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
    if (answer == nullptr) {
      std::string message = error->message;
      g_error_free(error);
      return message;
    }
    // With annotations off, the unsigned revision prints as 1 and not as uint32 1. Values inside a
    // variant still carry their types, which is why an empty list reads <@as []>.
    gchar* text = g_variant_print(answer, FALSE);
    std::string out = text;
    g_free(text);
    g_variant_unref(answer);
    return out;
  }
  std::string property(const std::string& name, const char* path, const char* interface, const char* property) {
    return call(name, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, property));
  }
  std::string items() {
    return property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                    "RegisteredStatusNotifierItems");
  }
};

TrayIcon sample_icon() {
  return TrayIcon{
      .id = "medidor",
      .title = "Morvik",
      .tooltip = "Morvik · Claude Code 60%",
      .icon_file = "/opt/morvik/morvik.svg",
      .menu = {{TrayMenuItem::Kind::info, "texto-0", "Claude Code"},
               {TrayMenuItem::Kind::separator, "", ""},
               {TrayMenuItem::Kind::action, "bandeja-sair", "Sair do Morvik"}},
  };
}

struct Tray : ::testing::Test {
  morvik::test::SessionBus bus;
  Loop loop;
  Heard heard;

  // The handlers capture the fixture, so the icon must be destroyed before heard is.
  Resultado<std::unique_ptr<StatusNotifierIcon>> create() {
    TrayHandlers handlers{
        .menu_chosen = [this](const std::string& id) { heard.add("menu " + id); },
        .activated = [this] { heard.add("activated"); },
        .lost = [this] { heard.add("lost"); },
    };
    return loop.run([&] { return StatusNotifierIcon::create(sample_icon(), handlers, bus.address()); });
  }
  // The icon has to be torn down on the thread whose context it uses. The caller's pointer is
  // empty afterwards, so its own destructor later does nothing on the test thread.
  void destroy(std::unique_ptr<StatusNotifierIcon>& icon) {
    loop.run([&] {
      icon.reset();
      return 0;
    });
  }
};

TEST_F(Tray, NoIconWithoutAWatcherOrWithAWatcherThatHasNoHost) {
  auto none = create();
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().texto.find("no system tray"), std::string::npos) << none.error().texto;

  morvik::test::FakeDesktop desktop(bus, {"--sem-host"});
  auto hostless = create();
  ASSERT_FALSE(hostless);
  EXPECT_EQ(hostless.error().texto, "no system tray: the StatusNotifierWatcher has no host");
  Client client(bus.address());
  // A refused creation must leave nothing registered with the watcher.
  EXPECT_EQ(client.items(), "(<@as []>,)");
}

TEST_F(Tray, TheWatcherListsTheIconWithItsTooltipMenuAndClicks) {
  morvik::test::FakeDesktop desktop(bus);
  auto icon = create();
  ASSERT_TRUE(icon) << icon.error().texto;
  const std::string name = (*icon)->bus_name();
  Client client(bus.address());
  EXPECT_EQ(client.items(), "(<['" + name + "/StatusNotifierItem']>,)");

  const auto item = [&](const char* p) {
    return client.property(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", p);
  };
  // The icon name is the file's stem and the theme path its folder: /opt/morvik/morvik.svg gives
  // morvik and /opt/morvik.
  EXPECT_EQ(item("ToolTip"), "(<('morvik', @a(iiay) [], 'Morvik · Claude Code 60%', '')>,)");
  EXPECT_EQ(item("IconThemePath"), "(<'/opt/morvik'>,)");
  EXPECT_EQ(item("Menu"), "(<objectpath '/MenuBar'>,)");
  EXPECT_EQ(item("ItemIsMenu"), "(<false>,)");

  const auto layout = [&] {
    // Parent 0 is the root, depth -1 asks for the whole tree, and the empty name list asks for
    // every property.
    return client.call(name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                       g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  };
  // Item ids are positions counted from 1, and the separator takes one too, so the action in third
  // place has id 3.
  EXPECT_EQ(layout(),
            "(1, (0, {'children-display': <'submenu'>}, "
            "[<(1, {'label': <'Claude Code'>, 'enabled': <false>}, @av [])>, "
            "<(2, {'type': <'separator'>}, @av [])>, "
            "<(3, {'label': <'Sair do Morvik'>, 'enabled': <true>}, @av [])>]))");

  const auto click = [&](int id) {
    return client.call(name, "/MenuBar", "com.canonical.dbusmenu", "Event",
                       g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  };
  // All three clicks get an empty reply, but only id 3 reaches the handler: 1 is an info row and 9
  // does not exist.
  EXPECT_EQ(click(1), "()");
  EXPECT_EQ(click(3), "()");
  EXPECT_EQ(click(9), "()");
  EXPECT_EQ(client.call(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "SecondaryActivate",
                        g_variant_new("(ii)", 0, 0)),
            "()");
  EXPECT_EQ(
      client.call(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 0, 0)),
      "()");
  // Activate was sent last, so the list is compared once it has been heard. The exact match also
  // shows that SecondaryActivate reported nothing.
  ASSERT_TRUE(wait_until([&] { return heard.has("activated"); }));
  EXPECT_EQ(heard.all(), (std::vector<std::string>{"menu bandeja-sair", "activated"}));

  loop.run([&] {
    (*icon)->set_menu({{TrayMenuItem::Kind::action, "bandeja-abrir", "Abrir Morvik"}});
    (*icon)->set_tooltip("Morvik");
    return 0;
  });
  // Replacing the menu raises the revision from 1 to 2 and restarts the ids at 1; the tooltip
  // change does not count towards it.
  EXPECT_EQ(layout(),
            "(2, (0, {'children-display': <'submenu'>}, "
            "[<(1, {'label': <'Abrir Morvik'>, 'enabled': <true>}, @av [])>]))");
  EXPECT_EQ(item("ToolTip"), "(<('morvik', @a(iiay) [], 'Morvik', '')>,)");

  destroy(*icon);
  // The watcher drops the entry in its own time, hence the polling. Destroying the icon on purpose
  // must not be reported as lost.
  EXPECT_TRUE(wait_until([&] { return client.items() == "(<@as []>,)"; })) << client.items();
  EXPECT_FALSE(heard.has("lost"));
}

TEST_F(Tray, AHostOrWatcherThatLeavesTakesTheIconWithIt) {
  morvik::test::FakeDesktop desktop(bus);
  auto icon = create();
  ASSERT_TRUE(icon) << icon.error().texto;
  desktop.host_leaves();
  EXPECT_TRUE(wait_until([&] { return heard.has("lost"); }));
  destroy(*icon);

  desktop.stop();
  morvik::test::FakeDesktop second(bus);
  {
    // Clears the first icon's report, so that the exact comparison below covers the second icon
    // alone.
    std::lock_guard lock(heard.mutex);
    heard.events.clear();
  }
  auto again = create();
  ASSERT_TRUE(again) << again.error().texto;
  second.stop();
  EXPECT_TRUE(wait_until([&] { return heard.has("lost"); }));
  // Losing the watcher is reported exactly once.
  EXPECT_EQ(heard.all(), std::vector<std::string>{"lost"});
  destroy(*again);
}

}  // namespace
}  // namespace morvik::janela
