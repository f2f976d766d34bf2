// The real OpenCode of the newest pinned set, in a pane and as the model
// probe, over one home of their own: two of its starts at once over the
// same data can fail ("database is locked"), so the probe keeps out of a
// pane's start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "core/agents/agent_events.hpp"
#include "core/agents/catalogo.hpp"
#include "core/base/arquivos.hpp"
#include "core/pty/tela.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/paineis/comandos.hpp"
#include "desktop/paineis/lancamento.hpp"
#include "desktop/paineis/test_paineis.hpp"
#include "desktop/paineis/vigia.hpp"
#include "tests/build_paths.hpp"
#include "tests/support/env.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::paineis {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint16_t kOpencodeCols = 120;
constexpr std::uint16_t kOpencodeRows = 40;
constexpr auto kOpencodeStart = 120s;  // a real agent's start on a loaded machine

struct OpencodeClock {
  ManualClock clock{std::chrono::system_clock::time_point(1'700'000'000'000ms)};
};

// OpenCode set up as the end-to-end checks set it up, its data in a home of
// its own, and the application's data folder there, in which the probe runs.
struct OpencodeWorld : OpencodeClock, test::PaneWorld {
  morvik::test::TempDir home;
  morvik::test::EnvGuard env;
  agents::EventTail tail;
  agents::LiveCatalogue catalogue;
  agents::VagaSonda vaga;
  const std::atomic<bool> never = false;

  OpencodeWorld() : test::PaneWorld(clock) {
    const fs::path bin = fs::path(MORVIK_SOURCE_DIR) / "tests/agentes-reais/novos/node_modules/.bin";
    if (!fs::exists(bin / "opencode")) {
      throw std::runtime_error("OpenCode is not installed in " + bin.string() + " (scripts/install-deps installs it)");
    }
    env.set("HOME", home.path().string());
    env.set("XDG_CONFIG_HOME", (home / ".config").string());
    env.set("XDG_DATA_HOME", (home / ".local/share").string());
    env.set("XDG_STATE_HOME", (home / ".local/state").string());
    env.set("XDG_CACHE_HOME", (home / ".cache").string());
    const char* path = std::getenv("PATH");
    env.set("PATH", bin.string() + (path ? std::string(":") + path : ""));
    for (const char* off : {"OPENCODE_DISABLE_AUTOUPDATE", "OPENCODE_DISABLE_MODELS_FETCH",
                            "OPENCODE_DISABLE_LSP_DOWNLOAD", "OPENCODE_DISABLE_SHARE"}) {
      env.set(off, "1");
    }
    morvik::test::write_file(home / ".config/opencode/opencode.json", R"({
  "autoupdate": false,
  "share": "disabled",
  "model": "teste/modelo-de-teste",
  "small_model": "teste/modelo-de-teste",
  "provider": {
    "teste": {
      "npm": "@ai-sdk/openai-compatible",
      "name": "Modelo de teste",
      "options": {"baseURL": "http://127.0.0.1:9/v1", "apiKey": "sk-morvik-teste"},
      "models": {"modelo-de-teste": {"name": "Modelo de teste", "tool_call": true}}
    }
  }
})");
    fs::create_directories(home / ".config/com.morvik.app");
    fs::create_directories(st->events_log.parent_path());
    tail = agents::open_event_tail(st->events_log);
  }
  ~OpencodeWorld() { end_terminals(); }

  // A pass of the live catalogue with OpenCode due and the other agents
  // answering nothing; true when it read OpenCode's models.
  bool catalogue_pass() {
    agents::CatalogoConfig config;
    config.arquivo = data / "modelos.json";
    config.sondar = [this](AgentKind kind, const std::atomic<bool>& parar) {
      if (kind != AgentKind::opencode) return std::vector<agents::ModeloConhecido>{};
      return agents::sondar_modelos(kind, data / "sonda-modelos", vaga, st->opencode_starts, parar);
    };
    config.catalogo = &catalogue;
    config.relogio = &clock;
    agents::passo_catalogo(config, never);
    const auto read = agents::ler_modelos_lidos(config.arquivo);
    if (!read || !read->agentes.contains("opencode")) return false;
    const auto& models = read->agentes.at("opencode").modelos;
    return std::ranges::any_of(models, [](const auto& m) { return m.id == "teste/modelo-de-teste"; });
  }

  std::string start_pane() {
    const std::string pane = open_pane(AgentKind::opencode);
    PaneLaunchRequest request;
    request.folder = folder();
    request.agent = AgentKind::opencode;
    EXPECT_TRUE(spawn_agent_in_pane(*st, {}, pane, std::move(request), kOpencodeCols, kOpencodeRows));
    return pane;
  }
  // OpenCode's input box on the pane's screen: its start went through.
  bool box_drawn(const std::string& pane) const {
    return morvik::test::wait_until(
        [&] {
          const auto screen =
              pty::texto_da_tela(st->pty.program_output(pane).value_or(""), kOpencodeCols, kOpencodeRows);
          const auto seen = agents::read_quiet_screen(AgentKind::opencode, screen);
          return seen.drawn && seen.input_box;
        },
        kOpencodeStart);
  }
  // The watch's passes, quiet by the hand-moved clock, until they take the
  // agent as ready.
  bool taken_as_ready(const std::string& pane) {
    return morvik::test::wait_until([&] {
      clock.advance(2s);
      agent_watch_pass(*st, ui, tail, &pty::texto_da_tela);
      return st->trackers.tracker_state(pane) != agents::AgentState::starting;
    });
  }
};

// The running `opencode models` the probe started, once there is one.
std::optional<int> probe_process() {
  for (const int pid : morvik::test::descendant_pids(::getpid())) {
    const auto cmdline = morvik::read_whole_file("/proc/" + std::to_string(pid) + "/cmdline");
    if (cmdline && cmdline->find("opencode") != std::string::npos && cmdline->ends_with(std::string("models\0", 7))) {
      return pid;
    }
  }
  return std::nullopt;
}

TEST(OpencodeStart, TheModelProbeLeavesOpenCodeAloneWhileAPaneOfItStarts) {
  OpencodeWorld w;
  const std::string pane = w.start_pane();
  // Drawn, its database is ready: the probe could not fail now, and only
  // whether it keeps to its turn is looked at.
  ASSERT_TRUE(w.box_drawn(pane));
  EXPECT_FALSE(w.catalogue_pass()) << "the probe ran while the app still took the pane as starting";
  ASSERT_TRUE(w.taken_as_ready(pane));
  EXPECT_TRUE(w.catalogue_pass());
}

TEST(OpencodeStart, APaneOfOpenCodeStartsOnceTheProbeUnderWayHasEnded) {
  OpencodeWorld w;
  bool read = false;
  std::thread probing([&] { read = w.catalogue_pass(); });
  std::optional<int> probe;
  EXPECT_TRUE(morvik::test::wait_until([&] { return (probe = probe_process()).has_value(); }, kOpencodeStart));
  const std::string pane = w.start_pane();
  if (probe) {
    EXPECT_FALSE(morvik::test::process_running(*probe)) << "the pane's OpenCode started beside the probe's";
  }
  probing.join();
  EXPECT_TRUE(read);
  EXPECT_TRUE(w.box_drawn(pane));
}

// The pane is opened by the page, whose command runs on the window's thread:
// the window goes on while the probe runs, and the pane starts after it.
TEST(OpencodeStart, APaneOpenedWhileTheProbeRunsLeavesTheWindowFree) {
  OpencodeWorld w;
  comandos::test::TestFrame frame;
  frame.app.managed().manage(w.st);
  registrar_comandos_de_paineis(frame.comandos);
  janela::WindowConfig main_window;
  main_window.label = "main";
  ASSERT_TRUE(frame.app.create_window(main_window));

  // A probe under way until the test lets it end, at most as long as a real
  // one may take.
  std::promise<void> release;
  std::thread probing([&w, ended = release.get_future()] {
    w.st->opencode_starts.probe_apart([&] {
      ended.wait_for(std::chrono::seconds(30));
      return std::optional<std::string>();
    });
  });
  ASSERT_TRUE(morvik::test::wait_until([&] { return w.st->opencode_starts.probing(); }));

  const std::string pane = w.open_pane(AgentKind::opencode);
  frame.windows.send("main", fmt::format(R"({{"cmd":"pty_spawn","args":{{"pane":"{}","cols":{},"rows":{}}}}})", pane,
                                         kOpencodeCols, kOpencodeRows));
  frame.windows.drain();
  EXPECT_TRUE(frame.windows.replies.empty()) << "the window waited for the probe";
  EXPECT_FALSE(w.st->pty.terminal_exists(pane)) << "OpenCode started beside the probe's";

  release.set_value();
  probing.join();
  ASSERT_TRUE(morvik::test::wait_until([&] {
    frame.windows.drain();
    return !frame.windows.replies.empty();
  }));
  EXPECT_TRUE(frame.windows.replies.back().ok) << frame.windows.replies.back().text;
  EXPECT_TRUE(w.box_drawn(pane));
}

}  // namespace
}  // namespace morvik::paineis
