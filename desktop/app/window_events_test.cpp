/*
 * Drives the window and run event handlers against a simulated window system and compares the
 * hooks they reach, in order, with an expected list. Some tests hand the handler an event
 * directly; others route events through the application, so that a close or an exit takes its
 * whole path through the window system's queue. That queue moves as a test drains it, lets time
 * elapse or runs the loop, and checks made before such a step see the state in between. Tests
 * about mission work and sharing put in real hooks, which find their workers or state among the
 * application's managed objects, so those are registered before the event is sent.
 */
#include "desktop/app/window_events.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

#include <fmt/format.h>

#include "desktop/app/registro_de_comandos.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/compartilhar.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "desktop/janela/test_window_system.hpp"
#include "desktop/missoes/motor/trabalhadores.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::app {
namespace {

using janela::WindowEventKind;

// Records which of the application's reactions a window or run event reached.
struct Recorder {
  // Entries are in the order the hooks ran. Tests compare the whole list, so a reaction too many
  // or out of order fails as a missing one does.
  std::vector<std::string> calls;
  // The three flags are read when a hook is called, not when `hooks()` builds it, so a test may
  // set them before or after.
  bool tray = false;
  bool state = false;
  bool cleaning = false;

  // The functions capture `this`: the recorder must outlive the hooks made from it.
  // `exit_after_mission_work` stays empty, and calling an empty `std::function` throws, so a test
  // whose exit meets running mission work has to fill it in.
  AppHooks hooks() {
    AppHooks h;
    h.app_setup = [](janela::App&) -> Resultado<void> { return {}; };
    h.app_state_registered = [this](janela::App&) { return state; };
    h.bandeja_medidor_ativa = [this](janela::App&) { return tray; };
    h.encerrar_compartilhamento = [this](janela::App&) { calls.push_back("encerrar_compartilhamento"); };
    h.shutdown_cleanup = [this](janela::App&) { calls.push_back("shutdown_cleanup"); };
    h.mission_work_running = [this](janela::App&) { return cleaning; };
    h.close_after_mission_work = [this](janela::App&) { calls.push_back("close_after_mission_work"); };
    // The focus flag becomes part of the entry, so gaining and losing focus cannot be mistaken for
    // one another in a comparison.
    h.atalho_ditado = [this](janela::App&, bool f) { calls.push_back(f ? "atalho_ditado on" : "atalho_ditado off"); };
    h.lancar_leitura_inicial_limites = [this](janela::App&, bool f) {
      calls.push_back(f ? "limites on" : "limites off");
    };
    h.stop_usage_probe = [this](janela::App&) { calls.push_back("stop_usage_probe"); };
    h.stop_terminals = [this](janela::App&) { calls.push_back("stop_terminals"); };
    h.liberar_ditado = [this](janela::App&) { calls.push_back("liberar_ditado"); };
    return h;
  }
};

// Grants the main page the window and event calls the tests send in its name. The sharing window
// is granted nothing here.
janela::AppConfig page_may_close() {
  janela::AppConfig config;
  for (const char* call : {"window:close", "event:listen", "event:unlisten"}) config.access.grant(kMainWindow, call);
  return config;
}

// An application with both windows open, so closing the main one can be seen to take the sharing
// one with it.
struct Fixture {
  Fixture() : app(windows, page_may_close()) {
    for (const char* label : {kMainWindow, kSharingWindow}) {
      janela::WindowConfig config;
      config.label = label;
      (void)app.create_window(config);
    }
  }
  // The window events reach `handle_window_event` with `hooks`, kept by the caller.
  void route_window_events(const AppHooks& hooks) {
    // `hooks` is captured by reference and used at each later event. Tests therefore keep it in a
    // local; a temporary passed straight from `recorder.hooks()` would be gone by the first event.
    app.set_window_event_handler([&hooks](janela::App& app, const std::string& label, janela::WindowEvent& event) {
      handle_window_event(app, hooks, label, event);
    });
  }
  // The main page starts or stops listening for the close request.
  void page_listens(const char* operation = "listen") {
    // The doubled braces are fmt's escapes for single ones. With "listen" the message reads
    // {"cmd":"event:listen","args":{"event":"..."}}, the event being the close request's own name.
    windows.send(kMainWindow,
                 fmt::format(R"({{"cmd":"event:{}","args":{{"event":"{}"}}}})", operation, kFecharPedido.nome));
  }

  // Declared before `app`, which is built on it: members are destroyed in reverse order, so the
  // window system outlives the application.
  janela::test::TestWindowSystem windows;
  janela::App app;
};

// Each row goes straight to the handler, with no window system behind the event. The main window's
// row without the tray thus shows "destroy compartilhar" and no destroy of main: the handler
// leaves that to whoever sent the event, by not setting `keep_open`.
TEST(WindowEvents, EachEventReachesItsReactions) {
  struct Case {
    const char* name;
    const char* label;
    WindowEventKind kind;
    bool focused;
    bool tray;
    std::vector<std::string> calls;
    // True where the handler replaces the close by something else, as with the tray icon, where
    // the main window is hidden.
    bool keep_open;
    // What the handler itself asked of the window system. Creating the fixture's two windows
    // leaves no entry, so an empty list means it asked nothing.
    std::vector<std::string> window_calls;
  };
  // Focus changes reach the dictation shortcut and the limits; a resize or a minimise reaches the
  // limits alone. Closing the sharing window ends the sharing without the shutdown cleanup, and a
  // label that is neither window reaches nothing.
  const Case cases[] = {
      {"main gains focus",
       kMainWindow,
       WindowEventKind::focus_changed,
       true,
       false,
       {"atalho_ditado on", "limites on"},
       false,
       {}},
      {"main loses focus",
       kMainWindow,
       WindowEventKind::focus_changed,
       false,
       false,
       {"atalho_ditado off", "limites off"},
       false,
       {}},
      {"main resized", kMainWindow, WindowEventKind::resized, false, false, {"limites off"}, false, {}},
      {"main minimised or restored",
       kMainWindow,
       WindowEventKind::minimized_changed,
       false,
       false,
       {"limites off"},
       false,
       {}},
      {"sharing window minimised", kSharingWindow, WindowEventKind::minimized_changed, false, false, {}, false, {}},
      {"main closed with the tray icon",
       kMainWindow,
       WindowEventKind::close_requested,
       false,
       true,
       {},
       true,
       {"hide main"}},
      {"main closed by the window manager before its page listens, without the tray icon",
       kMainWindow,
       WindowEventKind::close_requested,
       false,
       false,
       {"encerrar_compartilhamento", "shutdown_cleanup"},
       false,
       {"destroy compartilhar"}},
      {"main's page ended", kMainWindow, WindowEventKind::page_ended, false, false, {}, false, {}},
      {"sharing window closed",
       kSharingWindow,
       WindowEventKind::close_requested,
       false,
       false,
       {"encerrar_compartilhamento"},
       false,
       {}},
      {"sharing window focused", kSharingWindow, WindowEventKind::focus_changed, true, false, {}, false, {}},
      {"another label", "outra", WindowEventKind::close_requested, false, false, {}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture and recorder for each row, so no entry or window state carries over from the
    // row before.
    Fixture fixture;
    Recorder recorder;
    recorder.tray = c.tray;
    janela::WindowEvent event{c.kind};
    event.focused = c.focused;
    handle_window_event(fixture.app, recorder.hooks(), c.label, event);
    EXPECT_EQ(recorder.calls, c.calls);
    EXPECT_EQ(event.keep_open, c.keep_open);
    EXPECT_EQ(fixture.windows.calls, c.window_calls);
  }
}

// Mission work the quit must let end: a closed tab's cleanup, or a task start
// under way (its agent must not start once the terminals ended).
struct HeldWork {
  const char* name;
  // A plain function pointer suffices because the functions below capture nothing. It gives the
  // workers' two entry points one shape, so each quit test runs once for either kind of work.
  void (*hand_over)(missoes::MissionWorkers&, std::function<void()>);
};
const HeldWork kHeldWork[] = {
    {"a cleanup", [](missoes::MissionWorkers& w, std::function<void()> job) { w.finish(std::move(job)); }},
    {"a task start", [](missoes::MissionWorkers& w, std::function<void()> job) { w.run(std::move(job)); }},
};

// Work that runs until `release`, then sets `ended`; handed over once it began.
void hold_work(missoes::MissionWorkers& workers, const HeldWork& kind, std::atomic<bool>& release,
               std::atomic<bool>& ended) {
  // A local is enough here: the job writes it once, and the wait below holds this function until
  // that write. `release` and `ended` are used for as long as the job runs, so they belong to the
  // caller.
  std::atomic<bool> began{false};
  kind.hand_over(workers, [&] {
    began = true;
    (void)test::wait_until([&] { return release.load(); });
    // Set whether the release came or the wait gave up, so a failing test does not leave the
    // worker held.
    ended = true;
  });
  // Once this passes the work is running and not merely queued, so the quit that follows surely
  // meets it. A failed ASSERT returns from this helper alone, not from the test that called it.
  ASSERT_TRUE(test::wait_until([&] { return began.load(); }));
}

// Quitting while mission work runs: the close does not wait for it (the
// window would stop drawing); the window stays and closes once it ended.
TEST(WindowEvents, QuittingDuringMissionWorkKeepsTheWindowUntilItEnds) {
  for (const auto& kind : kHeldWork) {
    SCOPED_TRACE(kind.name);
    Fixture fixture;
    // The real hooks, not a recorder's: this test is about the put-off close they carry out
    // together.
    const auto hooks = default_hooks();
    fixture.route_window_events(hooks);
    auto workers = std::make_shared<missoes::MissionWorkers>(1);
    // The real hooks receive nothing but the application, so they can reach the workers only
    // through its managed objects. The test keeps its own pointer to hand them work.
    ASSERT_TRUE(fixture.app.managed().manage(workers));
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    hold_work(*workers, kind, release, ended);

    ASSERT_TRUE(fixture.app.close_confirmed(kMainWindow));  // as the page asks, once the user agreed
    // `release` is still false here, so a close that waited for the work could not have returned
    // with `ended` unset.
    EXPECT_FALSE(ended) << "the close waited for the work";
    EXPECT_TRUE(fixture.windows.has_window(kMainWindow));
    release = true;
    // The repeated close takes effect as this thread runs the window queue, so each try drains it
    // before looking. Without the drain the window would stay, however long the wait.
    EXPECT_TRUE(test::wait_until([&] {
      fixture.windows.drain();
      return !fixture.windows.has_window(kMainWindow);
    })) << "the window did not close once the work ended";
    EXPECT_TRUE(ended);
  }
}

// Quitting from the tray or a signal while mission work runs: the UI thread
// goes on running its queue, the page hears the application is ending, a
// second quit changes nothing, and the loop ends once the work ended.
TEST(WindowEvents, QuittingDuringMissionWorkLeavesTheUiThreadFree) {
  for (const auto& kind : kHeldWork) {
    SCOPED_TRACE(kind.name);
    Fixture fixture;
    Recorder recorder;
    // With no state registered the exit would skip `shutdown_cleanup`, and the order checked below
    // would lose its first entry.
    recorder.state = true;
    auto hooks = recorder.hooks();
    const auto real = default_hooks();
    // Only the question whether work is running and the put-off exit are real; the rest is
    // recorded, so no terminal or probe is needed.
    hooks.mission_work_running = real.mission_work_running;
    hooks.exit_after_mission_work = real.exit_after_mission_work;
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    bool ended_before_shutdown = false;
    hooks.shutdown_cleanup = [&](janela::App& app) {
      stop_mission_workers(app);  // what waits for the work
      // Copied at this moment because `ended` alone, read after the loop, could not tell whether
      // the work ended before or after the shutdown.
      ended_before_shutdown = ended;
      recorder.calls.push_back("shutdown_cleanup");
    };
    fixture.app.set_run_event_handler(
        [&hooks](janela::App& app, janela::RunEvent event) { run_event_handler(app, hooks, event); });
    auto workers = std::make_shared<missoes::MissionWorkers>(1);
    ASSERT_TRUE(fixture.app.managed().manage(workers));
    hold_work(*workers, kind, release, ended);

    bool ran_during_work = false;
    // Both tasks are queued before the loop runs. The first exit finds the work held and is put
    // off. The second task can run with `ended` still false only if that exit gave the thread
    // back. It releases the work after its own exit, so both requests meet work under way.
    fixture.app.post([&] { fixture.app.exit(); });
    fixture.app.post([&] {
      ran_during_work = !ended;
      fixture.app.exit();
      release = true;
    });
    // Returns once the loop has quit, which here needs the exit to be asked for again after the
    // work ended.
    fixture.app.run();

    EXPECT_TRUE(ran_during_work) << "the quit held the UI thread until the work ended";
    EXPECT_TRUE(ended);
    EXPECT_TRUE(ended_before_shutdown);
    // The two exits put off leave no entry; the whole cleanup appears once, from the exit that
    // went through.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"shutdown_cleanup", "stop_usage_probe", "liberar_ditado", "stop_terminals"}));
    EXPECT_EQ(std::ranges::count(fixture.windows.calls, "quit"), 1);
    const auto& scripts = fixture.windows.windows.at(kMainWindow).scripts;
    EXPECT_FALSE(scripts.empty()) << "the page did not hear the application is ending";
    // `all_of` is true for an empty list, hence the check before it. The number of messages is
    // left open: a second quit may announce the ending again, but nothing else may reach the page.
    EXPECT_TRUE(std::ranges::all_of(scripts, [](const std::string& script) {
      return script == janela::event_delivery_script(kEncerrando, "null");
    }));
  }
}

// The window system reports a minimise as an event, so the limits refresh
// hears of it whatever the order of the focus events around it.
TEST(WindowEvents, MinimisingAndRestoringTheMainWindowReachTheLimits) {
  Fixture fixture;
  Recorder recorder;
  const auto hooks = recorder.hooks();
  fixture.route_window_events(hooks);
  ASSERT_TRUE(fixture.windows.minimize(kMainWindow));
  // Already minimised, so nothing changes and no event is sent: three calls here give two entries.
  ASSERT_TRUE(fixture.windows.minimize(kMainWindow));
  ASSERT_TRUE(fixture.windows.unminimize(kMainWindow));
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"limites off", "limites off"})) << "one per change";
}

// Both run events are sent directly and their entries compared as one list, so the test fixes the
// order of the cleanup, not which of the two events does which part. No mission work runs, so the
// exit request is not put off.
TEST(WindowEvents, CleanupOnExitRunsOnlyOnceTheStateExists) {
  for (const bool state : {false, true}) {
    SCOPED_TRACE(state);
    Fixture fixture;
    Recorder recorder;
    recorder.state = state;
    run_event_handler(fixture.app, recorder.hooks(), janela::RunEvent::exit_requested);
    run_event_handler(fixture.app, recorder.hooks(), janela::RunEvent::exit);
    const std::vector<std::string> expected =
        state ? std::vector<std::string>{"shutdown_cleanup", "stop_usage_probe", "liberar_ditado", "stop_terminals"}
              : std::vector<std::string>{"stop_usage_probe", "liberar_ditado", "stop_terminals"};
    EXPECT_EQ(recorder.calls, expected);
  }
}

TEST(WindowEvents, ASecondLaunchBringsTheMainWindowForward) {
  Fixture fixture;
  ASSERT_TRUE(fixture.windows.minimize(kMainWindow));
  ASSERT_TRUE(fixture.windows.hide(kMainWindow));
  // Written into the simulated state directly, so that the focus expected below must come from the
  // second launch.
  fixture.windows.windows.at(kMainWindow).state.focused = false;
  // Drops the entries the minimise and hide above left, so the comparison sees the handler's calls
  // alone.
  fixture.windows.calls.clear();
  on_second_instance(fixture.app, {{"morvik"}, "/"});
  EXPECT_EQ(fixture.windows.calls, (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
  const auto state = *fixture.windows.state(kMainWindow);
  EXPECT_TRUE(state.visible && state.focused && !state.minimized);

  // With the main window gone, bringing it forward must ask nothing of the window system.
  ASSERT_TRUE(fixture.windows.destroy(kMainWindow));
  fixture.windows.calls.clear();
  show_main_window(fixture.app);
  EXPECT_TRUE(fixture.windows.calls.empty());
}

// Alt+F4 or the taskbar's close reach the page, which asks the user first
// as for its own close button; its close then ends the application. A page
// that would never answer (not listening yet, or gone with its web process)
// is not asked: the close ends the application as the page's own would.
TEST(WindowEvents, AWindowManagersCloseGoesThroughAPageThatListens) {
  // The rows differ in what the page did before the close. Listeners are counted: two added and
  // one removed still leave one to ask, while one added and one removed leave none. The end of the
  // web process counts as no listener, whatever was added before.
  const struct {
    const char* name;
    std::function<void(Fixture&)> page;
    bool asked;
  } cases[] = {
      {"the page listens", [](Fixture& f) { f.page_listens(); }, true},
      {"one of two listeners removed",
       [](Fixture& f) {
         f.page_listens();
         f.page_listens();
         f.page_listens("unlisten");
       },
       true},
      {"before the page listens", [](Fixture&) {}, false},
      {"the page stopped listening",
       [](Fixture& f) {
         f.page_listens();
         f.page_listens("unlisten");
       },
       false},
      {"the web process ended",
       [](Fixture& f) {
         f.page_listens();
         f.windows.page_ended(kMainWindow);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    Recorder recorder;
    const auto hooks = recorder.hooks();
    f.route_window_events(hooks);
    c.page(f);
    // The page's messages must be handled before the close, or the application would decide
    // without knowing about the listeners.
    f.windows.drain();
    ASSERT_TRUE(f.windows.close(kMainWindow));
    f.windows.drain();
    // A page that was asked holds everything up: the window stays, no hook has run and one request
    // was delivered. Its own close then leads to the same checks as the rows where nobody was
    // asked.
    if (c.asked) {
      EXPECT_TRUE(f.windows.has_window(kMainWindow));
      EXPECT_TRUE(recorder.calls.empty());
      EXPECT_EQ(f.windows.windows.at(kMainWindow).scripts,
                std::vector<std::string>{janela::event_delivery_script(kFecharPedido, "null")});
      f.windows.send(kMainWindow, R"({"cmd":"window:close","args":{}})", "morvik://localhost/");
      f.windows.drain();
    }
    EXPECT_FALSE(f.windows.has_window(kMainWindow));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"encerrar_compartilhamento", "shutdown_cleanup"}));
    EXPECT_EQ(std::ranges::count(f.windows.calls, "quit"), 1) << "the application did not end";
  }
}

// A page that is alive says at once that it has the close, before it asks
// the user anything; one that does not is frozen (a busy script, a hung web
// process) and would never answer. The close then ends the application as
// the page's own would once asked again or once the bound passed. A page that
// said it has it may take its time: its user may be reading its question.
TEST(WindowEvents, AWindowManagersCloseAFrozenPageDoesNotTakeEndsTheApplication) {
  using std::chrono_literals::operator""ms;
  using Step = std::function<void(Fixture&)>;
  const Step took_it = [](Fixture& f) { f.windows.send(kMainWindow, R"({"cmd":"janela_fechar_recebido","args":{}})"); };
  const Step page_closes = [](Fixture& f) { f.windows.send(kMainWindow, R"({"cmd":"window:close","args":{}})"); };
  const Step close_again = [](Fixture& f) { ASSERT_TRUE(f.windows.close(kMainWindow)); };
  // Each step keeps its own copy of the duration, since it runs long after this function returned.
  const auto elapse = [](std::chrono::milliseconds by) -> Step { return [by](Fixture& f) { f.windows.elapse(by); }; };
  // `asked`: how many requests reached the page, while its window stays.
  enum class Then { stays, ends, ends_without_page };
  // Follow the row of the first bound passing, with B as the bound: at B-1ms the page takes the
  // first request and a second close is sent; 1ms later the clock stands at B while that second
  // request is 1ms old and not taken. The window must stay, so the first request's bound must not
  // end the second.
  const struct {
    const char* name;
    // Run in order once the first close has reached the page, with the queue drained after each,
    // so a step sees the full effect of the one before.
    std::vector<Step> then;
    Then outcome;
    std::size_t asked = 0;
  } cases[] = {
      {"a second close", {close_again}, Then::ends_without_page},
      {"the bound passed", {elapse(kPrazoDoFecharPedido)}, Then::ends_without_page},
      {"short of the bound", {elapse(kPrazoDoFecharPedido - 1ms)}, Then::stays, 1},
      {"the page took it, the bound passed", {took_it, elapse(kPrazoDoFecharPedido)}, Then::stays, 1},
      {"the page took it, a second close", {took_it, close_again}, Then::stays, 2},
      {"the page took it, a second close it does not take, a third",
       {took_it, close_again, close_again},
       Then::ends_without_page},
      {"the page took the second close as the first's bound passed",
       {elapse(kPrazoDoFecharPedido - 1ms), took_it, close_again, elapse(1ms)},
       Then::stays,
       2},
      {"the page took it and closed, the bound passed",
       {took_it, page_closes, elapse(kPrazoDoFecharPedido)},
       Then::ends},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    Recorder recorder;
    const auto hooks = recorder.hooks();
    f.route_window_events(hooks);
    // The page's receipt is one of the application's own commands, so this test needs them
    // registered and routed; `window:close` needed no such handler in the test above.
    comandos::Comandos frame(f.app, 1, 1);
    registrar_comandos(frame);
    f.app.set_command_handler(
        [&frame](const janela::Invocation& call, janela::Responder r) { return frame.invoke(call, std::move(r)); });
    f.page_listens();
    f.windows.drain();
    ASSERT_TRUE(f.windows.close(kMainWindow));
    f.windows.drain();
    for (const auto& step : c.then) {
      step(f);
      f.windows.drain();
    }
    // A refused receipt would look just like a page that never answered, so the rows mean
    // something only if each message was accepted.
    EXPECT_TRUE(std::ranges::all_of(f.windows.replies, &janela::PageReply::ok));
    // The page is ended once where it failed to take a request, and not at all where the window
    // stays or the page closed by itself.
    EXPECT_EQ(std::ranges::count(f.windows.calls, "end_page main"), c.outcome == Then::ends_without_page ? 1 : 0);
    if (c.outcome == Then::stays) {
      ASSERT_TRUE(f.windows.has_window(kMainWindow)) << "the application ended";
      EXPECT_TRUE(recorder.calls.empty());
      // This constructor repeats one value: `asked` copies of the same request and nothing
      // besides.
      EXPECT_EQ(f.windows.windows.at(kMainWindow).scripts,
                std::vector<std::string>(c.asked, janela::event_delivery_script(kFecharPedido, "null")));
      continue;
    }
    EXPECT_FALSE(f.windows.has_window(kMainWindow)) << "the application did not end";
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"encerrar_compartilhamento", "shutdown_cleanup"}));
    EXPECT_EQ(std::ranges::count(f.windows.calls, "quit"), 1);
  }
}

// Runs the real hooks on a real application state, with project 4 shared, to see what closing the
// window does to the sharing itself.
TEST(WindowEvents, ClosingTheSharingWindowEndsTheSharing) {
  Fixture f;
  test::TempDir data;
  auto st = estado::test::make_app_state(data);
  f.app.managed().manage(st);
  const auto hooks = default_hooks();
  f.route_window_events(hooks);
  estado::begin_sharing(*st, 4);
  ASSERT_TRUE(f.windows.close(kSharingWindow));
  // Checked before the queue is drained: the sharing is already over when the close returns, while
  // the main page hears of it through the queue.
  EXPECT_EQ(estado::shared_project(*st), std::nullopt);
  f.windows.drain();
  // The order counts: first that no project is shared any more, then that the sharing ended.
  const std::vector<std::string> expected{
      janela::event_delivery_script("compartilhamento-mudou", R"({"projeto":null})"),
      janela::event_delivery_script("compartilhamento-encerrado", "[]")};
  EXPECT_EQ(f.windows.windows.at(kMainWindow).scripts, expected);
}

}  // namespace
}  // namespace morvik::app
