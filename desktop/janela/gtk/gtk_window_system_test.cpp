// The real window system under a virtual display: two windows on one page,
// the bridge in both directions, the access table, the schemes.
#include "desktop/janela/gtk/gtk_window_system.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/janela/app.hpp"
#include "desktop/janela/test_assets.hpp"
#include "tests/support/env.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/virtual_display.hpp"

namespace morvik::janela {
namespace {

using nlohmann::json;

constexpr int kEvents = 300;

// The page asks who it is (with a label of its own choosing), tries a window
// service, loads a module on demand, reads two local files through the asset
// protocol, reports; then counts the events it is sent and reports them.
const char* kPageScript = R"JS(
const { invoke, convertFileSrc } = window.__MORVIK__;
const query = new URLSearchParams(location.search);
const seen = [];
window.__morvikEvento = (name, payload) => {
  if (name !== 'contagem') return;
  seen.push(payload.texto === 'ação \u2028 "aspas" </script> \\' ? payload.n : -1);
  if (seen.length === Number(query.get('eventos'))) invoke('eventos', { vistos: seen });
};
const report = {};
report.quem = await invoke('quem', { label: 'main' });
report.minimizar = await invoke('window:minimize').then(() => 'ok', (error) => error);
report.desconhecido = await invoke('nada').then(() => 'ok', (error) => error);
report.sobDemanda = (await import('./chunk-SOBDEMANDA.js')).valor;
const status = (path) => fetch(convertFileSrc(path)).then((r) => r.status, () => 'refused');
report.dentro = await status(query.get('dentro'));
report.fora = await status(query.get('fora'));
report.sumido = await status(query.get('dentro') + '.sumido');
await invoke('relatorio', report);
)JS";

struct Collected {
  std::mutex mutex;
  std::map<std::string, json> reports;
  std::map<std::string, json> events;
};

// A window system's options that keep its web view's data under `temp`.
GtkWindowSystemOptions options_in(const std::filesystem::path& temp) {
  GtkWindowSystemOptions options;
  options.application_name = "com.morvik.test";
  options.data_folder = temp / "webview/dados";
  options.cache_folder = temp / "webview/cache";
  return options;
}

// The event loop until the test ends it, or for a minute at most.
void run_for_a_minute_at_most(App& app) {
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) app.post([&app] { app.exit(); });
  });
  app.run();
  done = true;
  watchdog.join();
}

TEST(GtkWindowSystem, TwoWindowsTalkToTheApplicationThroughTheirOwnLabels) {
  morvik::test::VirtualDisplay display;
  morvik::test::EnvGuard env;
  env.set("DISPLAY", display.name());
  morvik::test::TempDir temp;
  std::filesystem::create_directories(temp / "projeto/.morvik/anexos");
  morvik::test::write_file(temp / "projeto/.morvik/anexos/print.png", "\x89PNG\r\n\x1a\n");
  morvik::test::write_file(temp / "projeto/segredo.txt", "segredo");

  const test::TestAssets files(std::map<std::string, std::string>{
      {"/index.html",
       "<!doctype html><html><head><script type=\"module\" src=\"main.js\"></script></head>"
       "<body><app-root></app-root></body></html>"},
      {"/main.js", kPageScript},
      {"/chunk-SOBDEMANDA.js", "export const valor = 42;"},
  });
  auto system = make_gtk_window_system(options_in(temp.path()));
  ASSERT_TRUE(system) << system.error().texto;

  AccessTable access;
  access.grant("main", "window:minimize");
  App app(**system, {{"Morvik", "0.2.5", "com.morvik.app"}, access, files.record(), {"**/.morvik/anexos/**"}});

  Collected collected;
  std::atomic<bool> emitting{false};
  std::vector<std::thread> threads;
  app.set_command_handler([&](const Invocation& call, Responder responder) {
    if (call.command == "quem") {
      // Answered later, from another thread.
      threads.emplace_back([label = call.label, responder] { responder.resolve(json(label).dump()); });
      return true;
    }
    if (call.command == "relatorio" || call.command == "eventos") {
      std::lock_guard lock(collected.mutex);
      auto& into = call.command == "relatorio" ? collected.reports : collected.events;
      into[call.label] = call.args;
      responder.resolve("null");
      if (collected.reports.size() == 2 && !emitting.exchange(true)) {
        threads.emplace_back([&app] {
          // Text a script of its own would have to escape, arriving as it was sent.
          for (int n = 0; n < kEvents; ++n) {
            app.emit("contagem", json{{"n", n}, {"texto", "a\u00e7\u00e3o \u2028 \"aspas\" </script> \\"}});
          }
        });
      }
      if (collected.events.size() == 2) app.exit();
      return true;
    }
    return false;
  });

  const std::string query = "index.html?eventos=" + std::to_string(kEvents) +
                            "&dentro=" + (temp / "projeto/.morvik/anexos/print.png").string() +
                            "&fora=" + (temp / "projeto/.morvik/anexos/../../projeto/segredo.txt").string();
  for (const char* label : {"main", "compartilhar"}) {
    WindowConfig config;
    config.label = label;
    config.url = query;
    config.width = 640;
    config.height = 480;
    ASSERT_TRUE(app.create_window(config));
  }
  run_for_a_minute_at_most(app);
  for (auto& thread : threads) thread.join();

  std::lock_guard lock(collected.mutex);
  ASSERT_EQ(collected.reports.size(), 2u) << "a page did not report";
  EXPECT_EQ(collected.reports["main"], (json{{"quem", "main"},
                                             {"minimizar", "ok"},
                                             {"desconhecido", "Command nada not found"},
                                             {"sobDemanda", 42},
                                             {"dentro", 200},
                                             {"fora", 403},
                                             {"sumido", 404}}));
  EXPECT_EQ(collected.reports["compartilhar"], (json{{"quem", "compartilhar"},
                                                     {"minimizar", "Command window:minimize not allowed by ACL"},
                                                     {"desconhecido", "Command nada not found"},
                                                     {"sobDemanda", 42},
                                                     {"dentro", 200},
                                                     {"fora", 403},
                                                     {"sumido", 404}}));
  std::vector<int> in_order(kEvents);
  for (int n = 0; n < kEvents; ++n) in_order[n] = n;
  ASSERT_EQ(collected.events.size(), 2u) << "the events did not all arrive";
  for (const char* label : {"main", "compartilhar"}) {
    EXPECT_EQ(collected.events[label]["vistos"], json(in_order)) << label;
  }
}

// The web process of a window's page, found among this process's children.
std::optional<int> web_process_pid() {
  for (const int pid : morvik::test::descendant_pids(getpid())) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name.starts_with("WebKitWebProc")) return pid;
  }
  return std::nullopt;
}

// The application over the real window system on a virtual display, its
// page the module `main_js`, which may listen for events; the test makes the
// window. No application when the window system could not start.
struct OnePage {
  explicit OnePage(const char* main_js)
      : files(std::map<std::string, std::string>{
            {"/index.html",
             "<!doctype html><html><head><script type=\"module\" src=\"main.js\"></script></head></html>"},
            {"/main.js", main_js},
        }) {
    env.set("DISPLAY", display.name());
    auto made = make_gtk_window_system(options_in(temp.path()));
    if (!made) {
      ADD_FAILURE() << made.error().texto;
      return;
    }
    system = std::move(*made);
    AccessTable access;
    access.grant("main", "event:listen");
    app = std::make_unique<App>(*system, AppConfig{{"Morvik", "0.2.5", "com.morvik.app"}, access, files.record(), {}});
  }

  morvik::test::VirtualDisplay display;
  morvik::test::EnvGuard env;
  morvik::test::TempDir temp;
  test::TestAssets files;
  std::unique_ptr<WindowSystem> system;
  std::unique_ptr<App> app;
};

// The page's web process killed: the window system reports the page gone,
// and the window no longer listens for the events its page asked for.
TEST(GtkWindowSystem, APageWhoseWebProcessEndsNoLongerListens) {
  OnePage page(
      "const { invoke } = window.__MORVIK__;\n"
      "await invoke('event:listen', { event: 'fechar' });\n"
      "await invoke('ouvindo');\n");
  ASSERT_TRUE(page.app);
  App& app = *page.app;

  bool listened = false;
  bool killed = false;
  std::optional<bool> listens_after;
  app.set_command_handler([&](const Invocation& call, Responder responder) {
    if (call.command != "ouvindo") return false;
    listened = app.listens("main", "fechar");
    responder.resolve("null");
    const auto pid = web_process_pid();
    killed = pid && kill(*pid, SIGKILL) == 0;
    if (!killed) app.exit();
    return true;
  });
  app.set_window_event_handler([&](App& app, const std::string& label, WindowEvent& event) {
    if (!killed || label != "main" || event.kind != WindowEventKind::page_ended) return;
    listens_after = app.listens("main", "fechar");
    app.exit();
  });
  WindowConfig config;
  config.label = "main";
  ASSERT_TRUE(app.create_window(config));
  run_for_a_minute_at_most(app);

  EXPECT_TRUE(listened) << "the page's listen did not reach the window";
  ASSERT_TRUE(killed) << "no web process to kill";
  ASSERT_TRUE(listens_after) << "the ended web process was not reported";
  EXPECT_FALSE(*listens_after);
}

// A page frozen in a script never says it has the close it is handed: once
// the bound passed, its web process is ended (it would spin on after the
// program) and the window closes.
TEST(GtkWindowSystem, AFrozenPageHandedACloseIsClosedWithoutIt) {
  OnePage page(
      "const { invoke } = window.__MORVIK__;\n"
      "await invoke('event:listen', { event: 'fechar' });\n"
      "invoke('congelada');\n"
      "for (;;) {}\n");
  ASSERT_TRUE(page.app);
  App& app = *page.app;

  bool listened = false;
  bool handed = false;
  app.set_command_handler([&](const Invocation& call, Responder responder) {
    if (call.command != "congelada") return false;
    listened = app.listens("main", "fechar");
    responder.resolve("null");
    app.hand_close_to_page("main", "fechar", std::chrono::milliseconds(0));
    handed = true;
    return true;
  });
  std::vector<WindowEventKind> seen;  // once the close was handed
  app.set_window_event_handler([&](App&, const std::string& label, WindowEvent& event) {
    const auto kind = event.kind;
    const bool closing = kind == WindowEventKind::page_ended || kind == WindowEventKind::close_requested ||
                         kind == WindowEventKind::destroyed;
    if (handed && label == "main" && closing) seen.push_back(kind);
  });
  WindowConfig config;
  config.label = "main";
  ASSERT_TRUE(app.create_window(config));
  run_for_a_minute_at_most(app);

  EXPECT_TRUE(listened) << "the page's listen did not reach the window";
  EXPECT_EQ(seen, (std::vector<WindowEventKind>{WindowEventKind::page_ended, WindowEventKind::close_requested,
                                                WindowEventKind::destroyed}))
      << "the page was not ended before its window closed";
}

// The window carries the given image as its icon, as the desktop reads it
// (one width, one height, then ARGB pixels per image), with no icon file.
TEST(GtkWindowSystem, TheWindowCarriesTheGivenIconWithoutAnyFile) {
  morvik::test::VirtualDisplay display;
  morvik::test::EnvGuard env;
  env.set("DISPLAY", display.name());
  morvik::test::TempDir temp;
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      pixels.insert(pixels.end(), {static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 0x40, 0xff});
    }
  }
  GtkWindowSystemOptions options = options_in(temp.path());
  options.icon = {32, 32, pixels};
  options.icon_files = {temp / "icons/ausente.png"};
  auto system = make_gtk_window_system(options);
  ASSERT_TRUE(system) << system.error().texto;
  const test::TestAssets files(std::map<std::string, std::string>{{"/index.html", "<html></html>"}});
  App app(**system, {{"Morvik", "0.2.5", "com.morvik.app"}, {}, files.record(), {}});
  WindowConfig config;
  config.label = "main";
  config.title = "Com ícone";
  ASSERT_TRUE(app.create_window(config));

  GtkWidget* window = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
    if (title != nullptr && title == config.title) window = GTK_WIDGET(item->data);
  }
  g_list_free(toplevels);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(gtk_widget_get_window(window), nullptr) << "a shown window is realized";
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  ASSERT_TRUE(gdk_property_get(gtk_widget_get_window(window), gdk_atom_intern_static_string("_NET_WM_ICON"), GDK_NONE,
                               0, G_MAXLONG, FALSE, &type, &format, &length, &data))
      << "the window has no icon";
  ASSERT_EQ(format, 32);
  // Items of format 32 come as longs, of which only the low 32 bits count.
  std::vector<std::uint32_t> items;
  for (std::size_t i = 0; i < static_cast<std::size_t>(length) / sizeof(long); ++i) {
    items.push_back(static_cast<std::uint32_t>(reinterpret_cast<const long*>(data)[i]));
  }
  g_free(data);
  std::vector<std::uint32_t> expected{32, 32};
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    expected.push_back(std::uint32_t{pixels[i + 3]} << 24 | std::uint32_t{pixels[i]} << 16 |
                       std::uint32_t{pixels[i + 1]} << 8 | pixels[i + 2]);
  }
  EXPECT_EQ(items, expected);
}

// Morvik may start inside a repository that holds an "xdg-open" of its own:
// with such a folder named relatively on PATH, a link still opens in the
// handler of an absolute folder, started away from our working folder.
TEST(GtkWindowSystem, ALinkNeverRunsAHandlerFromARelativeFolderOnPath) {
  morvik::test::VirtualDisplay display;
  morvik::test::EnvGuard env;
  env.set("DISPLAY", display.name());
  morvik::test::TempDir temp;
  const auto planted = temp / "planted-ran";
  const auto handled = temp / "handled";
  morvik::test::write_script(temp / "repo/xdg-open", "touch " + planted.string());
  morvik::test::write_script(temp / "bin/xdg-open", "printf '%s %s' \"$(pwd)\" \"$1\" > " + handled.string() +
                                                        ".tmp\nmv " + handled.string() + ".tmp " + handled.string());
  const GtkWindowSystemOptions options = options_in(temp.path());
  auto system = make_gtk_window_system(options);
  ASSERT_TRUE(system) << system.error().texto;

  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(temp / "repo");
  for (const char* relative : {".", "", "../repo"}) {
    SCOPED_TRACE(std::string("PATH entry \"") + relative + "\"");
    env.set("PATH", std::string(relative) + ":" + (temp / "bin").string() + ":/usr/bin:/bin");
    std::filesystem::remove(handled);
    EXPECT_TRUE((*system)->open_url("https://morvik.app/"));
    EXPECT_TRUE(morvik::test::wait_until([&] { return std::filesystem::exists(handled); }))
        << "the handler on the absolute folder did not run";
    EXPECT_EQ(morvik::test::read_file(handled), "/ https://morvik.app/");
    EXPECT_FALSE(std::filesystem::exists(planted)) << "the repository's xdg-open ran";
  }
  std::filesystem::current_path(previous);
}

// GTK and WebKit are not thread-safe, and a call from another thread shows
// only later, as a corrupt heap: the layer stops the program at the call.
TEST(GtkWindowSystemDeathTest, EndsTheProgramWhenCalledOffTheUiThread) {
  morvik::test::VirtualDisplay display;
  morvik::test::EnvGuard env;
  env.set("DISPLAY", display.name());
  morvik::test::TempDir temp;
  const GtkWindowSystemOptions options = options_in(temp.path());
  EXPECT_DEATH(
      {
        auto system = make_gtk_window_system(options);
        if (!system) std::abort();
        std::thread([&] { (void)(*system)->labels(); }).join();
      },
      "labels called off the UI thread");
}

}  // namespace
}  // namespace morvik::janela
