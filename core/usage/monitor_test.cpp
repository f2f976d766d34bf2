#include "core/usage/monitor.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/usage/relogio_fixture.hpp"
#include "tests/support/env.hpp"
#include "tests/support/fake_agents.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::usage {
namespace {

namespace fs = std::filesystem;
using test::kAgora;

// Each test gets its own HOME, database path and clock. A test may create several monitors on the
// same `banco`, which is how a restart is imitated.
class MonitorTest : public ::testing::Test {
 protected:
  MonitorTest() : relogio(std::chrono::system_clock::time_point(std::chrono::seconds(kAgora))) {
    // Codex sessions are looked up under "~/.codex/sessions", so HOME has to point at the
    // temporary folder before any monitor reads them.
    env.set("HOME", temp.path().string());
  }

  // The clock goes in by reference, so it lives in the fixture and outlasts the monitors that the
  // test bodies hold.
  std::shared_ptr<MonitorLimites> monitor(ConfigAlertas config = config_alertas_padrao()) {
    return criar_monitor_limites(banco, temp / "sonda-limites", std::move(config), relogio);
  }
  // A handle of the test's own on the monitor's database.
  store::Store store() {
    auto s = store::open_store(banco);
    EXPECT_TRUE(s) << s.error().texto;
    return std::move(*s);
  }
  // Writes one session line holding `rate_limits` as raw JSON; the caller passes a complete
  // object.
  void sessao_codex(std::string_view rate_limits) {
    const fs::path arquivo = temp / ".codex/sessions/2026/rollout-1.jsonl";
    fs::create_directories(arquivo.parent_path());
    test::write_file(arquivo, R"({"payload":{"rate_limits":)" + std::string(rate_limits) + "}}\n");
    const auto escrito = std::chrono::sys_seconds(std::chrono::seconds(kAgora - 10));
    // The file is dated ten seconds before the manual clock, so its age does not depend on the day
    // the test runs.
    fs::last_write_time(arquivo, std::chrono::file_clock::from_sys(escrito));
  }
  // Rows share the same default reset, 50,000 s ahead, so two readings of a window count as one
  // period unless a test passes another `reinicia`.
  void ler_linha(store::Store& s, std::string provedor, std::string janela, double pct, std::int64_t lido_em,
                 std::optional<std::int64_t> reinicia = kAgora + 50'000) {
    // An ASSERT in a helper returns from the helper only; the test itself carries on after the
    // failure is recorded.
    ASSERT_TRUE(s.insert_uso_leituras({{std::move(provedor), janela, "r", pct, reinicia, 300, lido_em}}));
  }
  void tokens(store::Store& s, std::string chave, std::int64_t quando_s, std::int64_t entrada,
              std::string provedor = "claude") {
    store::UsoTokenRow t;
    t.chave = std::move(chave);
    t.fonte = "teste";
    t.provedor = std::move(provedor);
    // Token rows are stamped in milliseconds, while readings and the helper's argument are in
    // seconds.
    t.quando = quando_s * 1000;
    t.entrada = entrada;
    ASSERT_TRUE(s.ingest_uso_tokens({t}, {}));
  }

  // `temp` must stay declared before `banco`, whose initialiser uses it, and before `env`, so that
  // HOME is restored before the folder goes away.
  test::TempDir temp;
  test::EnvGuard env;
  fs::path banco = temp / "dados" / "morvik.db";
  ManualClock relogio;
};

// Thirty days are 2,592,000 s: the row exactly that old stays and the one a second older goes.
// Both are seeded before the refresh, because the refresh is what prunes.
TEST_F(MonitorTest, ARefreshStoresEveryWindowWithOneReadInstantAndPrunesAfterThirtyDays) {
  sessao_codex(R"({"primary":{"used_percent":12,"window_minutes":300,"resets_at":1800003600},)"
               R"("secondary":{"used_percent":40,"window_minutes":10080,"resets_at":1800500000},"plan_type":"pro"})");
  {
    auto s = store();
    ler_linha(s, "claude", "velha", 1, kAgora - 2'592'001);
    ler_linha(s, "claude", "limite", 1, kAgora - 2'592'000);
  }
  auto m = monitor();
  m->atualizar(AgentKind::codex);

  auto s = store();
  const auto linhas = s.latest_uso_leituras();
  ASSERT_TRUE(linhas);
  std::vector<std::string> vistas;
  for (const auto& l : *linhas) vistas.push_back(l.provedor + " " + l.janela + " " + std::to_string(l.lido_em));
  const std::string agora = std::to_string(kAgora);
  // "velha" is missing from the list, and both Codex windows carry the same instant, the clock's,
  // not the session file's date.
  EXPECT_EQ(vistas, (std::vector<std::string>{"claude limite " + std::to_string(kAgora - 2'592'000),
                                              "codex 5h " + agora, "codex semanal " + agora}));
  const auto planos = s.list_uso_planos();
  ASSERT_TRUE(planos);
  ASSERT_EQ(planos->size(), 1u);
  EXPECT_EQ((*planos)[0].plano, "pro");

  const auto estados = m->ler();
  ASSERT_EQ(estados.size(), 2u);  // claude from its stored row, codex read now
  EXPECT_EQ(estados[1].provedor, AgentKind::codex);
  EXPECT_EQ(estados[1].janelas.size(), 2u);
  EXPECT_EQ(estados[1].lido_em, kAgora);
  EXPECT_FALSE(estados[1].desatualizada);
  EXPECT_TRUE(estados[0].desatualizada);
}

// A missing sessions folder is a successful reading with nothing in it: no error, not stale, and
// stamped with the time of the attempt.
TEST_F(MonitorTest, CodexWithoutSessionsIsReadWithNoWindows) {
  auto m = monitor();
  EXPECT_TRUE(m->ler().empty());  // nothing stored, nothing read yet
  m->atualizar(AgentKind::codex);
  EXPECT_EQ(m->ler(), (std::vector<EstadoProvedor>{{AgentKind::codex, {}, std::nullopt, kAgora, false}}));
}

// The limit is inclusive: at 5 minutes, 900 s is still fresh and 901 s is stale. An interval of 0
// behaves as 1 minute, hence 180 and 181.
TEST_F(MonitorTest, StalenessIsThreeRefreshIntervals) {
  struct Case {
    std::uint32_t intervalo;
    std::int64_t idade;
    bool velha;
  };
  for (const auto& c :
       {Case{5, 900, false}, Case{5, 901, true}, Case{0, 180, false}, Case{0, 181, true}, Case{1, 181, true}}) {
    SCOPED_TRACE(std::to_string(c.intervalo) + " min, " + std::to_string(c.idade) + " s");
    // Each case starts from an empty database; removing a file that is not there yet is no error
    // on the first pass.
    fs::remove(banco);
    {
      auto s = store();
      ler_linha(s, "antigravity", "semanal:gemini", 10, kAgora - c.idade);
      ler_linha(s, "gemini", "semanal", 10, kAgora);  // not a provider of the limits
    }
    ConfigAlertas config = config_alertas_padrao();
    config.intervalo_min = c.intervalo;
    const auto estados = monitor(config)->ler();
    ASSERT_EQ(estados.size(), 1u);
    EXPECT_EQ(estados[0].provedor, AgentKind::antigravity);
    EXPECT_EQ(estados[0].desatualizada, c.velha);
  }
}

// The rise from 0 to 10 % took 1,000 tokens, or 0.01 % a token. Another 500 tokens since then add
// 5, giving 15; 20,000 would add 200 and are cut at 100. Where no estimate applies, the stored 10
// comes back unchanged.
TEST_F(MonitorTest, AStaleWindowIsEstimatedFromTheTokensUsedSince) {
  struct Case {
    const char* name;
    std::int64_t desde;
    std::optional<std::int64_t> reinicia_anterior;
    std::string provedor;
    double esperado;
  };
  const std::int64_t t0 = kAgora - 5'000;
  // The last reading is 1,000 s old, past the 900 s of the default interval, so the window is
  // stale and open to an estimate.
  const std::int64_t t1 = kAgora - 1'000;
  const Case cases[] = {
      {"the worked example", 500, kAgora + 50'000, "claude", 15},
      {"capped at 100", 20'000, kAgora + 50'000, "claude", 100},
      {"readings on either side of a reset", 500, kAgora + 40'000, "claude", 10},
      {"codex is estimated too", 500, kAgora + 50'000, "codex", 15},
      {"antigravity never is", 500, kAgora + 50'000, "antigravity", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(banco);
    {
      auto s = store();
      // Only this earlier row takes the case's reset time. When it differs from the later row's,
      // the two readings belong to different periods and their rise means nothing.
      ler_linha(s, c.provedor, "5h", 0, t0, c.reinicia_anterior);
      ler_linha(s, c.provedor, "5h", 10, t1);
      // One row falls between the readings and sets the rate, the next falls after them and is
      // what gets extrapolated. The 7,000 of another provider must not count, or the first case
      // would reach 85.
      tokens(s, "a", t0 + 10, 1'000, c.provedor);
      tokens(s, "b", t1 + 10, c.desde, c.provedor);
      tokens(s, "c", t1 + 20, 7'000, "outro");
    }
    const auto estados = monitor()->ler();
    ASSERT_EQ(estados.size(), 1u);
    ASSERT_EQ(estados[0].janelas.size(), 1u);
    EXPECT_DOUBLE_EQ(estados[0].janelas[0].usado_pct, c.esperado);
  }
}

TEST_F(MonitorTest, AnUnreadableScreenIsKeptAndItsOutcomeMarksStoredWindowsStale) {
  test::FakeAgents fakes;
  fakes.scenario("claude", {"raw", "print Claude Code (fake)", "probe"});
  test::write_file(
      fakes.dir() / "claude.usage",
      "Claude Code v9.9\nCurrent week (all models)\n  10% used\n................................................\n");
  {
    auto s = store();
    // Ten seconds old, so age alone would leave this window fresh; only the failed probe can mark
    // it stale.
    ler_linha(s, "claude", "5h", 30, kAgora - 10);
  }
  auto m = monitor();
  m->atualizar(AgentKind::claude);
  EXPECT_TRUE(fs::exists(temp / "sonda-limites" / "ultima-tela-claude-parcial.txt"));
  const auto estados = m->ler();
  ASSERT_EQ(estados.size(), 1u);
  // The version is taken from the screen's "v9.9" even though the rest of the screen could not be
  // read.
  EXPECT_EQ(estados[0].resultado, (ErroSonda{ErroSonda::Tipo::falhou, "9.9"}));
  EXPECT_EQ(estados[0].janelas.size(), 1u);
  EXPECT_TRUE(estados[0].desatualizada);
  // Clearing drops the remembered outcome.
  m->limpar_texto(AgentKind::claude);
  EXPECT_FALSE(m->ler()[0].resultado.has_value());
  m->cancelar_sondas();
}

// An agent installed while Morvik runs (the introduction's own path) is read
// at the next reading, without the user asking for it.
TEST_F(MonitorTest, AnAgentPutOnThePathAfterStartIsReadAtTheNextReading) {
  // The system's folders only: the stand-in agents run under bash.
  env.set_search_path("/usr/bin:/bin");
  // Created while no agent can be found, so a lookup done once at the start would fail the last
  // part of this test.
  auto m = monitor();
  m->atualizar(AgentKind::antigravity);
  const ErroSonda nao_instalado{ErroSonda::Tipo::nao_instalado, std::nullopt};
  // A failed attempt still sets `lido_em`, and the provider is listed as stale although it has no
  // windows.
  EXPECT_EQ(m->ler(), (std::vector<EstadoProvedor>{{AgentKind::antigravity, {}, nao_instalado, kAgora, true}}));
  // A second attempt gives the same outcome, so the failure is stable until the program appears.
  m->atualizar(AgentKind::antigravity);
  EXPECT_EQ(m->ler()[0].resultado, nao_instalado);

  test::FakeAgents fakes;
  fakes.scenario("agy", {"raw", "print agy", "probe"});
  test::write_file(
      fakes.dir() / "agy.usage",
      "  Usage\n  GEMINI MODELS\n  Models within this group share a quota\n  [██        ] 20%\n  Refreshes in 45m\n");
  m->atualizar(AgentKind::antigravity);
  EXPECT_TRUE(fs::exists(fakes.dir() / "agy.argv"));
  const auto estados = m->ler();
  ASSERT_EQ(estados.size(), 1u);
  EXPECT_EQ(estados[0].resultado, std::nullopt);
  EXPECT_EQ(estados[0].janelas.size(), 1u);
  m->cancelar_sondas();
}

// Quitting hangs every probe up before it waits for any: each CLI here
// keeps running after its hang-up until the other one has had its own.
TEST_F(MonitorTest, CancellingHangsEveryProbeUpBeforeWaitingForAny) {
  test::FakeAgents fakes;
  fakes.scenario("claude", {"raw", "print Claude Code (fake)", "hangup-until agy.hangup", "probe"});
  fakes.scenario("agy", {"raw", "print agy", "hangup-until claude.hangup", "probe"});
  test::write_file(fakes.dir() / "claude.usage", "Claude Code v2.1.3\n  Current session\n  ██ 43% used\n");
  test::write_file(fakes.dir() / "agy.usage", "  Usage\n  GEMINI MODELS\n  [██        ] 20%\n  Refreshes in 45m\n");
  auto m = monitor();
  m->atualizar(AgentKind::claude);
  m->atualizar(AgentKind::antigravity);
  // Both CLIs must have received their command and still be running, or the hang-ups below would
  // prove nothing.
  ASSERT_EQ(fakes.typed("claude"), (std::vector<std::string>{"/usage"}));
  ASSERT_EQ(fakes.typed("agy"), (std::vector<std::string>{"/usage"}));

  m->cancelar_sondas();
  // The second line of each file appears only once the other CLI has been hung up. Hanging up one
  // and waiting for it before the other would leave the first without it.
  EXPECT_EQ(test::read_file(fakes.dir() / "claude.hangup"), "hung up\nthen agy.hangup\n");
  EXPECT_EQ(test::read_file(fakes.dir() / "agy.hangup"), "hung up\nthen claude.hangup\n");
}

// 85 lies between the default thresholds of 80 and 95, so exactly one alert is due, at level "80".
// The second call finds it recorded and returns nothing.
TEST_F(MonitorTest, AlertsAreRecordedAndGivenOnce) {
  {
    auto s = store();
    ASSERT_TRUE(s.insert_uso_leituras({{"codex", "semanal", "7 dias", 85, kAgora + 1'000, 10080, kAgora - 5}}));
  }
  auto m = monitor();
  const auto primeiros = m->avisos();
  ASSERT_EQ(primeiros.size(), 1u);
  EXPECT_EQ(primeiros[0].nivel, "80");
  EXPECT_TRUE(m->avisos().empty());
  auto s = store();
  const auto gravados = s.uso_avisos_since(0);
  ASSERT_TRUE(gravados);
  ASSERT_EQ(gravados->size(), 1u);
  // The record bears the time the alert was given, not the reading's, which is five seconds
  // earlier.
  EXPECT_EQ((*gravados)[0].avisado_em, kAgora);
  // A restart remembers them too.
  EXPECT_TRUE(monitor()->avisos().empty());
}

}  // namespace
}  // namespace morvik::usage
