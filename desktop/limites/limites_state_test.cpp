/*
 * Runs the limits state against a real database file, with a clock moved by hand and a monitor
 * that only counts its calls. Settings and refused providers go through the command layer, while
 * freshness and forced refreshes call the refresh step directly. The last tests run the refresher
 * thread and the window rule, each case with a state of its own. Time stands still between calls
 * to `advance`, so the expected counts can be worked out exactly.
 */
#include "desktop/limites/limites_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "desktop/comandos/test_frame.hpp"
#include "desktop/limites/comandos_limites.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::limites {
namespace {

using ::testing::ElementsAre;

// A wall clock moved by hand, safe across the refresh step's threads.
class WallByHand final : public Clock {
 public:
  explicit WallByHand(std::int64_t s) : s_(s) {}
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::time_point(std::chrono::seconds(s_.load()));
  }
  // Shares the counter with the wall clock, so one `advance` moves both, and two calls with no
  // `advance` between them see the same instant.
  std::chrono::steady_clock::time_point steady_now() const override {
    return std::chrono::steady_clock::time_point(std::chrono::seconds(s_.load()));
  }
  void advance(std::int64_t s) { s_ += s; }

 private:
  std::atomic<std::int64_t> s_;
};

// Counts what the refresh asks of the monitor; reads nothing.
class CountingMonitor final : public usage::MonitorLimites {
 public:
  void atualizar(AgentKind p) override {
    note("atualizar", p);
    // The hook is taken out before it runs, so a reading that it causes does not run it again. It
    // is called after `note` has released the mutex. The exchange itself is unlocked, so set a
    // hook only when a single provider is being read.
    if (auto during = std::exchange(while_reading, nullptr)) during();
  }
  std::vector<usage::EstadoProvedor> ler() override { return {}; }
  void fechar_sonda(AgentKind p) override { note("fechar", p); }
  void limpar_texto(AgentKind p) override { note("limpar", p); }
  // An interval belongs to no provider, so it is filed under `opencode`, the default that `count`
  // looks up: `count("intervalo 12")` finds the key "intervalo 12 opencode".
  void definir_intervalo(std::uint32_t m) override { note("intervalo " + std::to_string(m), AgentKind::opencode); }
  std::vector<usage::AvisoLimite> avisos() override { return {}; }
  void cancelar_sondas() override {}

  int count(const std::string& what, AgentKind p = AgentKind::opencode) {
    std::lock_guard lock(mutex_);
    // A call never noted is added here with a count of 0, so asking for it is not an error.
    return calls_[what + " " + std::string(agent_kind_name(p))];
  }

 private:
  void note(const std::string& what, AgentKind p) {
    std::lock_guard lock(mutex_);
    ++calls_[what + " " + std::string(agent_kind_name(p))];
  }
  std::mutex mutex_;
  std::map<std::string, int> calls_;

 public:
  std::function<void()> while_reading;  // runs inside the next reading
};

constexpr std::int64_t kAgora = 1'800'000'000;

// Member order matters: `make()` uses `data`, `clock` and `monitor`, so all three must be declared
// before `lim`.
struct LimitsState : ::testing::Test {
  morvik::test::TempDir data;
  WallByHand clock{kAgora};
  std::shared_ptr<CountingMonitor> monitor = std::make_shared<CountingMonitor>();
  std::shared_ptr<LimitesState> lim = make();
  std::mutex events_mutex;
  std::vector<std::string> events;
  comandos::test::TestFrame frame;

  LimitsState() {
    SaidasLimites saidas;
    saidas.emitir = [this](std::string_view name, std::string payload) {
      std::lock_guard lock(events_mutex);
      events.push_back(fmt::format("{} {}", name, payload));
    };
    lim->set_saidas(std::move(saidas));
    // The commands and the direct calls work on the same state, so a test can save through one and
    // check through the other.
    frame.app.managed().manage(lim);
    registrar_comandos_de_limites(frame.comandos);
  }
  // Ends any work of the state while the event list, which its `emitir` callback writes to, still
  // exists.
  ~LimitsState() override { lim->parar(); }

  // Each call opens the same file through a new handle, so a second state sees what the first one
  // stored, while both share the counting monitor.
  std::shared_ptr<LimitesState> make() {
    auto banco = store::open_store(data / "morvik.db");
    if (!banco) throw std::runtime_error(banco.error().texto);
    return std::make_shared<LimitesState>(std::move(*banco), monitor, data / "sonda-limites", clock);
  }
  std::string call(std::string_view cmd, std::string_view args = "{}") {
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
  // Writes through a separate handle, as another user of the database would, so the state under
  // test learns of the reading only from the file.
  void reading(std::string provedor, std::int64_t lido_em) {
    auto s = store::open_store(data / "morvik.db");
    ASSERT_TRUE(s->insert_uso_leituras({{std::move(provedor), "5h", "r", 10, lido_em + 3'600, 300, lido_em}}));
  }
};

TEST_F(LimitsState, SettingsAreNormalisedStoredAndAnnounced) {
  // The cases run in order against one database. In the first, the second "codex" goes, "opencode"
  // keeps its place, the missing "claude" and "antigravity" follow, and 0 is raised to 1.
  const struct {
    const char* name;
    const char* config;
    const char* answer;
  } cases[] = {
      {"repeats and an unknown id", R"({"ordem":["codex","codex","opencode"],"ocultos":[],"intervalo_min":0})",
       R"(ok {"ordem":["codex","opencode","claude","antigravity"],"ocultos":[],"intervalo_min":1})"},
      {"interval above 30, hidden twice", R"({"ocultos":["codex","codex"],"intervalo_min":45})",
       R"(ok {"ordem":["claude","codex","antigravity"],"ocultos":["codex"],"intervalo_min":30})"},
      {"empty object", "{}", R"(ok {"ordem":["claude","codex","antigravity"],"ocultos":[],"intervalo_min":5})"},
      {"empty array", "[]", R"(ok {"ordem":["claude","codex","antigravity"],"ocultos":[],"intervalo_min":5})"},
      {"array of one", R"([["antigravity"]])",
       R"(ok {"ordem":["antigravity","claude","codex"],"ocultos":[],"intervalo_min":5})"},
      {"array of four", R"([[],[],5,1])",
       "erro invalid args `config` for command `limites_config_salvar`: invalid length 4, expected fewer elements "
       "in array"},
      {"not a record", "7",
       "erro invalid args `config` for command `limites_config_salvar`: invalid type: integer `7`, expected struct "
       "LimitesConfig"},
  };
  EXPECT_EQ(call("limites_config_ler"),
            R"(ok {"ordem":["claude","codex","antigravity"],"ocultos":[],"intervalo_min":5})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call("limites_config_salvar", fmt::format(R"({{"config":{}}})", c.config)), c.answer);
  }
  // The two refused cases stored nothing, so the settings of "array of one" are still there.
  EXPECT_EQ(call("limites_config_ler"),
            R"(ok {"ordem":["antigravity","claude","codex"],"ocultos":[],"intervalo_min":5})");
  std::lock_guard lock(events_mutex);
  // Five of the seven cases were accepted, and a refused one emits no event.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0], R"(limites-config {"ordem":["codex","opencode","claude","antigravity"],"ocultos":[],)"
                       R"("intervalo_min":1})");

  // Text that is not JSON is put straight into the store, past the saving code, to reach the parse
  // failure on loading.
  ASSERT_TRUE(lim->banco.lock()->set_app_state("limites_config", "{not json"));
  EXPECT_EQ(limites_config_ler(*lim), LimitesConfig{});
}

TEST_F(LimitsState, OnlyANewIntervalResetsTheMonitorAndTheTimer) {
  LimitesConfig config;
  ASSERT_TRUE(limites_config_salvar(*lim, config));
  // The new state already runs at the default of 5, so saving 5 again is no change.
  EXPECT_EQ(monitor->count("intervalo 5"), 0);
  config.intervalo_min = 12;
  ASSERT_TRUE(limites_config_salvar(*lim, config));
  EXPECT_EQ(monitor->count("intervalo 12"), 1);
  EXPECT_EQ(lim->timer.intervalo(), std::chrono::minutes(12));
  EXPECT_EQ(make()->timer.intervalo(), std::chrono::minutes(12)) << "a new state reads the stored interval";
}

TEST_F(LimitsState, RefreshesProbeEachProviderOnceASecondAndOnlyWhenStale) {
  const AgentKind claude = AgentKind::claude;
  atualizar_e_notificar(*lim, false);
  // The clock has not moved, so the first reading began at the very instant this forced refresh is
  // asked for and answers it. It returns before closing any probe, which is why a single "fechar"
  // is expected at the end.
  atualizar_e_notificar(*lim, true);
  for (AgentKind p : {AgentKind::claude, AgentKind::codex, AgentKind::antigravity}) {
    EXPECT_EQ(monitor->count("atualizar", p), 1) << agent_kind_name(p);
  }

  // A fresh reading stored by someone else: not probed, its outcome forgotten.
  clock.advance(1);
  reading("claude", kAgora + 1);
  // The stored reading has an age of 0 seconds and is one second newer than the end of the last
  // refresh, so the provider is skipped and its text cleared.
  atualizar_e_notificar(*lim, false, claude);
  EXPECT_EQ(monitor->count("atualizar", claude), 1);
  EXPECT_EQ(monitor->count("limpar", claude), 1);

  // Stale after the interval; forced at any time, starting the CLI afresh.
  clock.advance(5 * 60);
  // The stored reading is now exactly 300 seconds old, the first age that no longer counts as
  // fresh for 5 minutes.
  atualizar_e_notificar(*lim, false, claude);
  EXPECT_EQ(monitor->count("atualizar", claude), 2);
  clock.advance(1);
  // The last reading began one second before this request, so it cannot answer it.
  atualizar_e_notificar(*lim, true, claude);
  EXPECT_EQ(monitor->count("atualizar", claude), 3);
  EXPECT_EQ(monitor->count("fechar", claude), 1);
  EXPECT_EQ(monitor->count("atualizar", AgentKind::codex), 1);
}

// The refresh that ends a folder's confirmation is forced: a reading that
// began before it was asked, and ends after, does not answer it.
TEST_F(LimitsState, AForcedRefreshIsAnsweredOnlyByAReadingBegunSinceItWasAsked) {
  const AgentKind claude = AgentKind::claude;
  std::jthread forced;
  // The reading begins at `kAgora` and the forced request comes at `kAgora + 1`. Judged by the end
  // of the reading, also `kAgora + 1`, it would pass as answered; judged by the beginning, it
  // needs a second reading.
  monitor->while_reading = [&] {
    clock.advance(1);
    // Asked a second later, while this reading runs or once it ended.
    forced = std::jthread([&] { atualizar_e_notificar(*lim, true, claude); });
  };
  // The hook starts the forced refresh but must not join it: that refresh needs the guard which
  // this reading holds until it returns.
  atualizar_e_notificar(*lim, false, claude);
  forced.join();
  EXPECT_EQ(monitor->count("atualizar", claude), 2);
}

TEST_F(LimitsState, AnUnknownProviderIsRefusedBeforeAnythingRuns) {
  // Ids are matched exactly, so a capital letter is enough to be refused, and "opencode" is an
  // agent kind without limits here.
  EXPECT_EQ(call("limites_atualizar", R"({"provedor":"Claude"})"), "erro provedor desconhecido: Claude");
  EXPECT_EQ(call("limites_atualizar", R"({"provedor":"opencode"})"), "erro provedor desconhecido: opencode");
  EXPECT_EQ(monitor->count("atualizar", AgentKind::claude), 0);
  std::lock_guard lock(events_mutex);
  EXPECT_TRUE(events.empty());
}

// A refresh round that throws is logged and the refresher waits for its next
// round; an ingestion that throws costs the round nothing.
TEST_F(LimitsState, ARoundThatThrowsIsLoggedAndTheRefresherGoesOn) {
  const struct {
    const char* name;
    bool ingestion_throws;
    const char* logged;
  } cases[] = {
      {"the usage ingestion", true, "passo da ingestão do uso interrompido por uma exceção: ledger ilegível"},
      {"the event to the page", false, "passo dos limites interrompido por uma exceção: página fora do ar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    morvik::test::LogCapture log;
    auto counting = std::make_shared<CountingMonitor>();
    auto banco = store::open_store(data / "morvik.db");
    ASSERT_TRUE(banco);
    auto state = std::make_shared<LimitesState>(std::move(*banco), counting, data / "sonda-limites", clock);
    std::atomic<int> ingestions{0}, lists{0};
    SaidasLimites saidas;
    saidas.ingerir = [&] {
      // Only the first round's ingestion throws, so the second round shows that the refresher
      // recovered.
      if (ingestions++ == 0 && c.ingestion_throws) throw std::runtime_error("ledger ilegível");
    };
    saidas.emitir = [&](std::string_view name, std::string) {
      // The name is tested first, so only list events are counted, and the count rises before the
      // throw. `lists` is therefore 1 after the first round in both cases.
      if (name == kLimitesAtualizados.nome && lists++ == 0 && !c.ingestion_throws) {
        throw std::runtime_error("página fora do ar");
      }
    };
    state->set_saidas(std::move(saidas));
    state->iniciar_atualizador();
    // The loop reaches its timer only after a round, so this waits for the first one to end.
    // Moving the clock earlier could change the time that round sees.
    ASSERT_TRUE(morvik::test::wait_until([&] { return state->timer.contagens() == 1; }));
    EXPECT_EQ(counting->count("atualizar", AgentKind::claude), 1);
    EXPECT_EQ(lists, 1);
    clock.advance(5 * 60);
    // Moving the clock by hand wakes nobody, so the timer has to be told that the 5 minutes are
    // over.
    state->timer.relogio_mudou();
    EXPECT_TRUE(morvik::test::wait_until([&] { return lists == 2; }));
    // The callbacks refer to counters declared after `state`, which are destroyed before it, so
    // the refresher has to end here.
    state->parar();
    EXPECT_EQ(counting->count("atualizar", AgentKind::claude), 2);
    EXPECT_TRUE(log.has(c.logged));
  }
}

// The periodic refresh runs while the main window is in view or the tray
// meter is on; a focus event on a window in view adds one refresh at once.
TEST_F(LimitsState, FocusAndMinimiseDecideWhetherTheRefreshRuns) {
  // `periodic` is expected when the window is in view or the tray is on, and `at_once` when it is
  // both focused and in view. Hidden with the tray on and focused thus gives a periodic refresh
  // but none at once.
  const struct {
    const char* name;
    bool window;
    bool visible;
    bool minimized;
    bool tray;
    bool focused;
    bool periodic;
    bool at_once;
  } cases[] = {
      {"focused in view", true, true, false, false, true, true, true},
      {"focus lost in view", true, true, false, false, false, true, false},
      {"minimised", true, true, true, false, false, false, false},
      {"a focus event while minimised", true, true, true, false, true, false, false},
      {"minimised with the tray meter", true, true, true, true, false, true, false},
      {"hidden behind the tray meter, focused", true, false, false, true, true, true, false},
      {"hidden without the tray meter", true, false, false, false, false, false, false},
      {"no main window counts as in view", false, false, false, false, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A frame for each case keeps its window and managed state from reaching the next one.
    comandos::test::TestFrame own;
    if (c.window) {
      janela::WindowConfig config;
      config.label = "main";
      ASSERT_TRUE(own.app.create_window(config));
      auto& state = own.windows.windows.at("main").state;
      state.visible = c.visible;
      state.minimized = c.minimized;
    }
    auto counting = std::make_shared<CountingMonitor>();
    auto banco = store::open_store(data / "morvik.db");
    ASSERT_TRUE(banco);
    auto state = std::make_shared<LimitesState>(std::move(*banco), counting, data / "sonda-limites", clock);
    SaidasLimites saidas;
    saidas.bandeja_ativa = [tray = c.tray] { return tray; };
    state->set_saidas(std::move(saidas));
    // Off first, so every case shows the rule's own answer.
    state->timer.set_enabled(!c.periodic);
    // The state has to be managed before the call below, which receives only the app and the focus
    // flag.
    own.app.managed().manage(state);
    lancar_leitura_inicial_limites(own.app, c.focused);
    EXPECT_EQ(state->timer.enabled(), c.periodic);
    state->parar();  // waits for a refresh started by the event
    // An unforced refresh reads all three providers when nothing is stored, so counting one of
    // them is enough to tell whether it ran.
    EXPECT_EQ(counting->count("atualizar", AgentKind::claude), c.at_once ? 1 : 0);
    clock.advance(3600);
  }
}

}  // namespace
}  // namespace morvik::limites
