/*
 * Runs the limits commands through a test application and checks the JSON they answer. The fixture
 * points the environment at a temporary home, writes a usage screen and a session log for the
 * providers to be read from, and registers both states. Events are recorded in `events` instead of
 * going to windows. Each test then sends commands as JSON and parses what follows the `ok `
 * prefix.
 */
#include "desktop/limites/comandos_limites.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/support/env.hpp"
#include "tests/support/fake_agents.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::limites {
namespace {

namespace fs = std::filesystem;

// Claude Code's usage screen and a Codex session log, both read for real:
// the fake `claude` in a hidden terminal, the rollout from the temp home.
struct LimitsCommands : ::testing::Test {
  morvik::test::TempDir home;
  morvik::test::EnvGuard env;
  morvik::test::FakeAgents fakes;
  // Initialised from `home`, so it has to stay declared after it.
  fs::path data = home.path();
  comandos::test::TestFrame frame;
  std::shared_ptr<estado::AppState> st;
  std::shared_ptr<LimitesState> lim;
  std::mutex mutex;
  std::vector<std::string> events;

  LimitsCommands() {
    env.set("HOME", home.path().string());
    fakes.scenario("claude", {"raw", "print Claude Code (fake)", "probe"});
    fakes.scenario("agy", {"exit 1"});
    morvik::test::write_file(fakes.dir() / "claude.usage",
                             "  Current session\r\n"
                             "  ████▌     43% used\n"
                             "  Resets 3pm (UTC)\n"
                             "\n"
                             "  Current week (all models)\n"
                             "  ██        12.5% used\n"
                             "  Resets Jun 14 at 9am (UTC)\n");
    // The log's reset times are counted from now, one hour and one day ahead, so they lie in the
    // future whenever the test runs.
    const std::int64_t agora = system_clock().unix_seconds();
    const fs::path rollout = home / ".codex" / "sessions" / "2026" / "01" / "02" / "rollout-a.jsonl";
    fs::create_directories(rollout.parent_path());
    morvik::test::write_file(rollout,
                             fmt::format(R"({{"type":"event_msg","payload":{{"type":"token_count","rate_limits":)"
                                         R"({{"primary":{{"used_percent":90,"window_minutes":300,"resets_at":{}}},)"
                                         R"("secondary":{{"used_percent":40,"window_minutes":10080,"resets_at":{}}},)"
                                         R"("plan_type":"plus"}}}}}})"
                                         "\n",
                                         agora + 3'600, agora + 86'400));

    st = estado::test::make_app_state(home);
    lim = criar_estado_limites(data / "morvik.db", data / "sonda-limites");
    SaidasLimites saidas = saidas_do_app(frame.app);
    // Only the event output is replaced; toasts and ingestion stay as `saidas_do_app` made them.
    // `events` is written and read under `mutex`.
    saidas.emitir = [this](std::string_view name, std::string payload) {
      std::lock_guard lock(mutex);
      events.push_back(fmt::format("{} {}", name, payload));
    };
    lim->set_saidas(std::move(saidas));
    frame.app.managed().manage(st);
    frame.app.managed().manage(lim);
    registrar_comandos_de_limites(frame.comandos);
  }
  // Stops the refresher while the members are still alive, as the event output writes to `mutex`
  // and `events` through `this`.
  ~LimitsCommands() override { lim->parar(); }

  std::string call(std::string_view cmd, std::string_view args = "{}") {
    // `args` is pasted in unescaped, so it must already be valid JSON; the doubled braces come out
    // single.
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
};

// A list without what is counted from the moment it is built (time left to a
// renewal, OpenCode's "read now") or from a failed probe's latest try, so two
// lists built a second apart compare.
nlohmann::json sem_o_instante(std::string_view resposta) {
  // Skips the three characters of `ok `, so the caller has to check first that the command
  // succeeded.
  auto lista = nlohmann::json::parse(resposta.substr(3));
  for (auto& provedor : lista) {
    provedor.erase("menor_renovacao_s");
    provedor.erase("renova_compacto");
    const auto& tipo = provedor["estado"]["tipo"];
    if (tipo == "sem_medidor" || tipo == "falhou") provedor.erase("lido_em");
    for (auto& janela : provedor["janelas"]) janela.erase("renova_em");
  }
  return lista;
}

TEST_F(LimitsCommands, ARefreshReadsBothProvidersAndAnnouncesTheSameList) {
  // A null provider asks for no particular one, and the longer limit leaves time for the fake
  // terminal to be read.
  const std::string answer =
      frame.call("main", R"({"cmd":"limites_atualizar","args":{"provedor":null}})", std::chrono::seconds(60));
  ASSERT_TRUE(answer.starts_with("ok ")) << answer;
  const auto lista = nlohmann::json::parse(answer.substr(3));
  ASSERT_EQ(lista.size(), 4u) << answer;
  EXPECT_EQ(lista[0]["provedor"], "claude");
  EXPECT_EQ(lista[0]["estado"]["tipo"], "ok") << answer;
  EXPECT_EQ(lista[0]["janelas"][0]["usado_pct"], 43);
  EXPECT_EQ(lista[1]["provedor"], "codex");
  EXPECT_EQ(lista[1]["plano"], "Plus");
  // Index 1 is the log's `secondary` window, with 40 used; `primary`, with 90, comes first.
  EXPECT_EQ(lista[1]["janelas"][1]["usado_pct"], 40);
  EXPECT_EQ(lista[3]["provedor"], "opencode");
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(events.size(), 1u);
    // The event carries the very text of the reply, so a page that listens and the page that asked
    // get the same list.
    EXPECT_EQ(events[0], "limites-atualizados " + answer.substr(3));
  }
  const std::string lida = call("limites_ler");
  ASSERT_TRUE(lida.starts_with("ok ")) << lida;
  // Compared without the fields that depend on the moment, as this list is built later than the
  // first.
  EXPECT_EQ(sem_o_instante(lida), sem_o_instante(answer));

  const auto resumo = nlohmann::json::parse(call("medidor_resumo").substr(3));
  // What remains comes from the weekly windows, not the fullest ones: 100 - 12.5 = 87.5 for Claude
  // and 100 - 40 = 60 for Codex, although its five-hour window is at 90.
  EXPECT_EQ(
      resumo["provedores"],
      nlohmann::json::parse(R"([{"provedor":"claude","restante_pct":87.5},{"provedor":"codex","restante_pct":60}])"));
  // Codex's five-hour window at 90% used raises no alert here.
  EXPECT_EQ(resumo["alertas"], 0);
}

TEST_F(LimitsCommands, TheCatalogueReadTimeIsTheNewestAgentsOrNull) {
  // No models file has been written yet, which gives null and not an error.
  EXPECT_EQ(call("catalogo_lido_em"), "ok null");
  morvik::test::write_file(st->models_file, R"({"agentes":{"claude":{"modelos":[],"lido_em":100},)"
                                            R"("codex":{"modelos":[],"lido_em":250}}})");
  // The file is read again at each call, so the new content shows at once: the later of 100 and
  // 250.
  EXPECT_EQ(call("catalogo_lido_em"), "ok 250");
}

}  // namespace
}  // namespace morvik::limites
