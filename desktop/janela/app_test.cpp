/*
 * Drives the App through a test window system that records replies, calls and scripts. The usual
 * path is to send a page message, drain the queue of posted tasks and compare what was recorded;
 * without the drain, answers and events are still waiting. The fixture opens two windows with
 * different grants, so the same call can pass in one and fail in the other. The tests of origin,
 * lifetime and assets build their own App, because they need another configuration or must outlive
 * it.
 */
#include "desktop/janela/app.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "desktop/janela/test_assets.hpp"
#include "desktop/janela/test_window_system.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::janela {
namespace {

using nlohmann::json;

// `main` is granted calls of several services and web addresses, `compartilhar` nothing but
// event:listen. No other label has an entry, which is what the refusal cases rely on.
AccessTable sample_access() {
  AccessTable table;
  for (const char* call : {"event:listen", "event:emit", "event:emit_to", "window:minimize", "window:is_maximized",
                           "opener:open_url", "dialog:open", "notification:notify"}) {
    table.grant("main", call);
  }
  table.grant("compartilhar", "event:listen");
  table.allow_urls("main", {"http://*", "https://*"});
  return table;
}

std::string call(const std::string& cmd, const json& args = json::object()) {
  return json{{"cmd", cmd}, {"args", args}}.dump();
}

class AppTest : public ::testing::Test {
 protected:
  // The braces fill AppConfig in member order: info, access, assets, asset scope. The page origin
  // is left out and keeps its default, the application's own.
  AppTest() : app(windows, {{"Morvik", "0.2.5", "com.morvik.app"}, sample_access(), {}, {}}) {
    for (const char* label : {"main", "compartilhar"}) {
      WindowConfig config;
      config.label = label;
      EXPECT_TRUE(app.create_window(config));
    }
  }

  // Drains first, since answers are posted and not given on the spot. A success is parsed, so its
  // text must be JSON, and comes back under "ok"; an error stays plain text under "err".
  json last_reply() {
    windows.drain();
    EXPECT_FALSE(windows.replies.empty());
    // EXPECT_FALSE does not stop the test, and `back` on an empty list would be undefined
    // behaviour.
    if (windows.replies.empty()) return json();
    const auto& reply = windows.replies.back();
    return reply.ok ? json{{"ok", json::parse(reply.text)}} : json{{"err", reply.text}};
  }

  // Declared before `app`, so it is built first and destroyed last: the App keeps a reference to
  // it.
  test::TestWindowSystem windows;
  App app;
};

TEST_F(AppTest, CommandsCarryTheSendingWindowsLabelAndAnswerInAnEnvelope) {
  std::vector<Invocation> seen;
  app.set_command_handler([&](const Invocation& invocation, Responder responder) {
    if (invocation.command != "eco") return false;
    seen.push_back(invocation);
    responder.resolve(invocation.args.dump());
    return true;
  });
  // The arguments claim the label "main" while the message comes from `compartilhar`. The
  // invocation must name the real sender, and the arguments must come through untouched.
  windows.send("compartilhar", call("eco", {{"label", "main"}, {"n", 1}}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].label, "compartilhar");
  EXPECT_EQ(last_reply(), (json{{"ok", {{"label", "main"}, {"n", 1}}}}));

  struct Case {
    const char* name;
    std::string body;
    std::string page;
    std::string error;
  };
  // The foreign page calls "eco", which the handler knows, so that refusal can come only from the
  // page's origin.
  const Case cases[] = {
      {"unknown command", call("nada"), "morvik://localhost/index.html", "Command nada not found"},
      {"a page of another origin", call("eco"), "https://example.com/", "Command eco not allowed by ACL"},
      {"not JSON", "{cmd", "morvik://localhost/index.html", "invalid bridge message"},
      {"no command name", R"({"args":{}})", "morvik://localhost/index.html", "invalid bridge message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    windows.send("main", c.body, c.page);
    EXPECT_EQ(last_reply(), (json{{"err", c.error}}));
  }
}

TEST_F(AppTest, ServicesPassOnlyWhereTheAccessTableGrantsThem) {
  struct Case {
    const char* label;
    std::string body;
    std::string page;
    json reply;
    const char* call;  // what the window system must have been asked, if anything
  };
  // Each refused case differs from a passing one in its label, its page's origin or its address.
  // The label "outra" has no window at all, and the refusal still comes from the missing grant. In
  // the last case false is the answer itself, not a refusal.
  const Case cases[] = {
      {"main", call("window:minimize"), "morvik://localhost/", json{{"ok", nullptr}}, "minimize main"},
      {"compartilhar", call("window:minimize"), "morvik://localhost/",
       json{{"err", "Command window:minimize not allowed by ACL"}}, nullptr},
      {"main", call("window:minimize"), "https://example.com/",
       json{{"err", "Command window:minimize not allowed by ACL"}}, nullptr},
      {"outra", call("event:listen", {{"event", "x"}}), "morvik://localhost/",
       json{{"err", "Command event:listen not allowed by ACL"}}, nullptr},
      {"compartilhar", call("event:listen", {{"event", "x"}}), "morvik://localhost/", json{{"ok", nullptr}}, nullptr},
      {"main", call("opener:open_url", {{"url", "https://morvik.app/"}}), "morvik://localhost/", json{{"ok", nullptr}},
       "open_url https://morvik.app/"},
      {"main", call("opener:open_url", {{"url", "mailto:ana@x.org"}}), "morvik://localhost/",
       json{{"err", "Not allowed to open url mailto:ana@x.org"}}, nullptr},
      {"main", call("opener:open_url", {{"url", "file:///etc/passwd"}}), "morvik://localhost/",
       json{{"err", "Not allowed to open url file:///etc/passwd"}}, nullptr},
      {"main", call("notification:notify", {{"title", "Oi"}, {"body", "b"}}), "morvik://localhost/",
       json{{"ok", nullptr}}, "notify Oi / b"},
      {"main", call("window:is_maximized"), "morvik://localhost/", json{{"ok", false}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body + " from " + c.label);
    // Cleared for each case, so that a refused call can be shown to have reached nothing in the
    // window system.
    windows.calls.clear();
    windows.send(c.label, c.body, c.page);
    EXPECT_EQ(last_reply(), c.reply);
    if (c.call) EXPECT_EQ(windows.calls, std::vector<std::string>{c.call});
    else EXPECT_TRUE(windows.calls.empty());
  }
}

TEST_F(AppTest, TheFolderDialogAnswersOnePathOrNull) {
  windows.dialog_answer = std::vector<std::string>{"/home/ana/projeto"};
  // `multiple` is not sent, so the single path comes back as a plain string and not as an array of
  // one.
  windows.send("main", call("dialog:open", {{"directory", true}, {"title", "Escolha a pasta do projeto"}}));
  EXPECT_EQ(last_reply(), (json{{"ok", "/home/ana/projeto"}}));
  EXPECT_TRUE(windows.last_dialog.directory);
  EXPECT_EQ(windows.last_dialog.title, "Escolha a pasta do projeto");
  // No value here stands for a cancelled dialog, which the page sees as null.
  windows.dialog_answer.reset();
  windows.send("main", call("dialog:open", {{"directory", true}}));
  EXPECT_EQ(last_reply(), (json{{"ok", nullptr}}));
}

TEST_F(AppTest, AsynchronousAnswersArriveLaterOnTheUiThreadAndADroppedResponderRejects) {
  std::optional<Responder> kept;
  app.set_command_handler([&](const Invocation& invocation, Responder responder) {
    // Keeping a copy holds the call open after the handler returns. For "esquecido" the handler
    // also returns true but keeps nothing, so the last copy goes unanswered and the rejection
    // comes from its destruction.
    if (invocation.command == "depois") kept = responder;
    return invocation.command == "depois" || invocation.command == "esquecido";
  });
  windows.send("main", call("depois"));
  windows.drain();
  EXPECT_TRUE(windows.replies.empty());
  // The copy shares its state with `kept`, so this answer, given off the UI thread, also uses up
  // the one that `kept` could give.
  std::thread([responder = *kept] { responder.resolve("42"); }).join();
  kept->reject("late second answer");  // a responder answers once
  // Drops the last copy of an answered call, which must add no rejection; the count of one reply
  // below shows it.
  kept.reset();
  EXPECT_EQ(last_reply(), (json{{"ok", 42}}));
  EXPECT_EQ(windows.replies.size(), 1u);

  windows.send("main", call("esquecido"));
  EXPECT_EQ(last_reply(), (json{{"err", "command ended without an answer"}}));
}

TEST_F(AppTest, EventsFromManyThreadsReachEachWindowInEmissionOrder) {
  constexpr int kPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int n = 0; n < kPerThread; ++n) app.emit("pty-output", json{{"pane", std::to_string(t)}, {"n", n}});
    });
  }
  for (auto& thread : threads) thread.join();
  // Sent after the joins, so it is queued behind every event of the threads and must be the last
  // script of its window.
  app.emit_to("compartilhar", "compartilhar-layout", std::string(R"({"type":"pane"})"));
  windows.drain();

  const auto& main_scripts = windows.windows.at("main").scripts;
  ASSERT_EQ(main_scripts.size(), 4u * kPerThread);
  // Order is promised per sender only: the four threads may interleave in any way, so each one has
  // its own counter. If thread 2 has delivered 0 and 1, its next event must carry 2, whatever the
  // others sent meanwhile.
  std::vector<int> next(4, 0);
  for (const auto& script : main_scripts) {
    // 13 is the length of the quoted name with its comma: 10 letters and hyphen, 2 quotes, 1
    // comma. The payload starts right behind it and ends before the closing `);void 0`.
    const auto open = script.find("\"pty-output\",") + 13;
    const auto payload = json::parse(script.substr(open, script.find(");void 0") - open));
    const int thread = std::stoi(payload["pane"].get<std::string>());
    EXPECT_EQ(payload["n"], next[thread]++);
  }
  const auto& sharing_scripts = windows.windows.at("compartilhar").scripts;
  // 4 threads with 200 events each make 800, and the event sent to this window alone makes 801.
  EXPECT_EQ(sharing_scripts.size(), 4u * kPerThread + 1);
  EXPECT_EQ(sharing_scripts.back(),
            R"(window.__morvikEvento&&window.__morvikEvento("compartilhar-layout",{"type":"pane"});void 0)");
}

TEST_F(AppTest, PageEmitsGoToAllWindowsOrTheNamedOne) {
  windows.send("main", call("event:emit_to", {{"target", "compartilhar"}, {"event", "e"}, {"payload", 1}}));
  windows.send("main", call("event:emit", {{"event", "todos"}, {"payload", {{"a", 1}}}}));
  windows.drain();
  // `main` gets only the event meant for all, its own emit included; `compartilhar` gets that one
  // and the one addressed to it.
  EXPECT_EQ(windows.windows.at("main").scripts.size(), 1u);
  EXPECT_EQ(windows.windows.at("compartilhar").scripts.size(), 2u);
}

TEST_F(AppTest, TheLastWindowGoneRequestsTheExitOnce) {
  std::vector<RunEvent> events;
  app.set_run_event_handler([&](App&, RunEvent event) { events.push_back(event); });
  ASSERT_TRUE(windows.destroy("compartilhar"));
  // One window is still open, so no exit may be asked for yet.
  EXPECT_TRUE(events.empty());
  ASSERT_TRUE(windows.destroy("main"));
  // RunEvent::exit is missing because it is raised by `run`, which this test does not call.
  EXPECT_EQ(events, std::vector<RunEvent>{RunEvent::exit_requested});
  EXPECT_EQ(windows.calls.back(), "quit");
  // The handler did not postpone the exit, so it is still under way and a further request must not
  // reach the handler.
  app.exit();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(AppTest, AnExitSignalEndsTheRunAsTheAppsOwnExitDoes) {
  std::vector<RunEvent> events;
  app.set_run_event_handler([&](App&, RunEvent event) { events.push_back(event); });
  windows.exit_signal();
  EXPECT_EQ(events, std::vector<RunEvent>{RunEvent::exit_requested});
  EXPECT_EQ(windows.calls.back(), "quit");
  windows.exit_signal();
  EXPECT_EQ(events.size(), 1u) << "a second signal during the exit asks nothing more";
}

TEST_F(AppTest, ResizesAndDropsReachTheirOwnWindowsPage) {
  WindowEvent resized{WindowEventKind::resized};
  resized.width = 1280;
  resized.height = 720;
  windows.host()->on_window_event("main", resized);
  windows.host()->on_drop("main", {{"/tmp/a b.png"}, 30, 40});
  windows.drain();
  const auto& scripts = windows.windows.at("main").scripts;
  ASSERT_EQ(scripts.size(), 2u);
  // The JSON library keeps object keys sorted, so "height" comes before "width" whatever order the
  // code names them in.
  EXPECT_EQ(scripts[0], event_delivery_script(kResizedEvent, R"({"height":720,"width":1280})"));
  // The coordinates are floating point, so 30 and 40 arrive as 30.0 and 40.0.
  EXPECT_EQ(scripts[1],
            event_delivery_script(kDragDropEvent,
                                  R"({"paths":["/tmp/a b.png"],"position":{"x":30.0,"y":40.0},"type":"drop"})"));
  EXPECT_TRUE(windows.windows.at("compartilhar").scripts.empty());
}

// Only pages of the configured origin may call the program: the
// application's own by default, a development server's when it is named.
TEST(AppOrigin, OnlyThePagesOfTheConfiguredOriginCallTheProgram) {
  struct Case {
    const char* name;
    std::string page_origin;
    std::string page;
    bool reaches_the_program;
  };
  const Case cases[] = {
      {"own page, own origin", std::string(kAppOrigin), "morvik://localhost/index.html", true},
      {"development page, own origin", std::string(kAppOrigin), "http://localhost:4200/index.html", false},
      {"development page, development origin", "http://localhost:4200/", "http://localhost:4200/index.html", true},
      {"another port, development origin", "http://localhost:4200/", "http://localhost:42000/", false},
      {"own page, development origin", "http://localhost:4200/", "morvik://localhost/index.html", false},
      {"no origin at all", "", "morvik://localhost/index.html", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, so the calls compared at the end belong to this case alone.
    test::TestWindowSystem windows;
    AppConfig config{{"Morvik", "0.2.5", "com.morvik.app"}, sample_access(), {}, {}};
    config.page_origin = c.page_origin;
    App app(windows, std::move(config));
    WindowConfig window;
    window.label = "main";
    ASSERT_TRUE(app.create_window(window));
    int reached = 0;
    app.set_command_handler([&](const Invocation&, Responder responder) {
      ++reached;
      responder.resolve("null");
      return true;
    });
    // A program command and a granted service call take different branches in the App, and the
    // origin must stop both. Hence one count for the handler and one list for the window system.
    windows.send("main", call("eco"), c.page);
    windows.send("main", call("window:minimize"), c.page);
    windows.drain();
    EXPECT_EQ(reached, c.reaches_the_program ? 1 : 0);
    EXPECT_EQ(windows.calls,
              c.reaches_the_program ? std::vector<std::string>{"minimize main"} : std::vector<std::string>{});
  }
}

// A thread still holding the any-thread part once the App is gone reaches
// nothing: no event, no posted task, no managed object.
TEST(AnyThreadApp, ReachesTheAppWhileItLivesAndNothingAfter) {
  // Lives outside the App's block, so tasks queued while the App existed can still be run after
  // its end.
  test::TestWindowSystem windows;
  std::shared_ptr<AnyThreadApp> part;
  int ran = 0;
  {
    App app(windows, {{"Morvik", "0.2.5", "com.morvik.app"}, sample_access(), {}, {}});
    WindowConfig config;
    config.label = "main";
    ASSERT_TRUE(app.create_window(config));
    app.managed().manage(std::make_shared<int>(7));
    part = app.any_thread();
    // Joined before the drain, so both posts are in the queue by then, while the managed object is
    // read straight from the other thread.
    std::thread([&] {
      part->emit("vivo", "1");
      part->on_ui_thread([&](App& on_ui) { ran += on_ui.windows().has_window("main") ? 1 : 0; });
      EXPECT_EQ(*part->get<int>(), 7);
    }).join();
    windows.drain();
    EXPECT_EQ(ran, 1);
    ASSERT_EQ(windows.windows.at("main").scripts.size(), 1u);
    // Posted while the App lived, run after it went.
    part->on_ui_thread([&](App&) { ++ran; });
  }
  std::thread([&] {
    part->emit("morto", "1");
    part->post([&] { ++ran; });
    EXPECT_EQ(part->get<int>(), nullptr);
  }).join();
  // Also runs the task queued before the App went. It finds no App and skips its body, so the
  // count stays at 1.
  windows.drain();
  EXPECT_EQ(ran, 1);
}

TEST(AppAssets, TheAssetProtocolServesOnlyItsScope) {
  morvik::test::TempDir temp;
  std::filesystem::create_directories(temp / "p/.morvik/anexos");
  morvik::test::write_file(temp / "p/.morvik/anexos/a.png", "\x89PNG\r\n\x1a\n");
  morvik::test::write_file(temp / "p/fora.txt", "x");
  test::TestWindowSystem windows;
  const test::TestAssets files(std::map<std::string, std::string>{{"/index.html", "<html></html>"}});
  App app(windows, {{}, {}, files.record(), {"**/.morvik/anexos/**"}});
  // Writes the slashes of the path as %2F behind one plain leading slash: "/p/a" becomes
  // "/%2Fp%2Fa".
  const auto request = [](const std::filesystem::path& path) {
    std::string encoded = "/";
    for (const char c : path.string()) encoded += c == '/' ? std::string("%2F") : std::string(1, c);
    return encoded;
  };
  const auto allowed = app.on_asset_request(request(temp / "p/.morvik/anexos/a.png"));
  EXPECT_EQ(allowed.status, 200);
  EXPECT_EQ(allowed.content_type, "image/png");
  // This file exists but matches no glob, so it is refused; the next one lies within the scope but
  // does not exist, so it is not found.
  EXPECT_EQ(app.on_asset_request(request(temp / "p/fora.txt")).status, 403);
  EXPECT_EQ(app.on_asset_request(request(temp / "p/.morvik/anexos/b.png")).status, 404);
  // The record holds only the index page, and an unknown path of the application's origin is
  // answered with it.
  EXPECT_EQ(app.on_app_request("/qualquer").body, "<html></html>");
}

}  // namespace
}  // namespace morvik::janela
