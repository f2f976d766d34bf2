/*
 * Checks the catalogue from single passes up to the thread. The pass tests use a fixture with a
 * manual clock, scripted answers and a real file in a temporary folder, and look at who was asked,
 * what was stored and how often a change was announced. The probe tests run real shell scripts,
 * since exit codes, leftover children and the working folder only show with true processes. The
 * last ones stop a thread in the middle of a probe and read a fake Claude Code menu.
 */
#include "core/agents/catalogo.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <fmt/format.h>

#include "core/usage/sonda.hpp"
#include "tests/support/env.hpp"
#include "tests/support/fake_agents.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::agents {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kAgora = 1'800'000'000;
const std::vector<ModeloConhecido> kOpus{{"claude-opus-4-5", "Opus 4.5"}};
const std::vector<ModeloConhecido> kGpt{{"gpt-6-sol", "GPT-6-Sol"}};

// The recorded state (`sondados`, `eventos`, the file and the live catalogue) builds up over
// several passes within one test, so a test that needs a fresh list clears it itself.
class CatalogoTest : public ::testing::Test {
 protected:
  CatalogoTest() : relogio(std::chrono::system_clock::time_point(std::chrono::seconds(kAgora))) {}

  // A pass with probes that answer `respostas` (absent kinds fail).
  bool passo(std::map<AgentKind, std::vector<ModeloConhecido>> respostas) {
    // The catalogue and clock are replaced by the fixture's own, as the defaults are the
    // program-wide ones and would leak between tests.
    CatalogoConfig config;
    config.arquivo = arquivo;
    config.sondar = [this, respostas](AgentKind k, const std::atomic<bool>&) {
      sondados.push_back(k);
      const auto it = respostas.find(k);
      return it == respostas.end() ? std::vector<ModeloConhecido>{} : it->second;
    };
    config.ao_mudar = [this] { ++eventos; };
    config.catalogo = &catalogo;
    config.relogio = &relogio;
    return passo_catalogo(config, nunca_parar);
  }

  // Every agent read `idade` seconds ago, codex `idade_codex` ago.
  void lidos(std::int64_t idade, std::int64_t idade_codex) const {
    ModelosLidos l;
    for (const char* nome : {"claude", "antigravity", "opencode"}) l.agentes[nome] = {kAgora - idade, kOpus};
    l.agentes["codex"] = {kAgora - idade_codex, kGpt};
    ASSERT_TRUE(write_modelos_lidos(arquivo, l));
  }

  test::TempDir temp;
  fs::path arquivo = temp / "modelos.json";
  ManualClock relogio;
  LiveCatalogue catalogo;
  std::vector<AgentKind> sondados;
  int eventos = 0;
  const std::atomic<bool> nunca_parar = false;
};

TEST_F(CatalogoTest, AReadingIsDueOnceItIsADayOld) {
  struct Case {
    std::int64_t idade_codex;
    bool devido;
  };
  // Covers both sides of the limit and a reading from the future. The due case comes last, so the
  // checks after the loop see its effect; the others are 10 s old and stay out of it.
  for (const auto& c : {Case{86'399, false}, Case{-3'600, false}, Case{86'400, true}}) {
    SCOPED_TRACE(c.idade_codex);
    sondados.clear();
    lidos(10, c.idade_codex);
    passo({{AgentKind::codex, kGpt}});
    EXPECT_EQ(sondados, c.devido ? std::vector<AgentKind>{AgentKind::codex} : std::vector<AgentKind>{});
  }
  // The same list as before still renews the reading: written, and the UI told.
  EXPECT_EQ(ler_modelos_lidos(arquivo)->agentes.at("codex").lido_em, kAgora);
  // One event for three passes: in the first two nobody was due, so they returned before any
  // probe.
  EXPECT_EQ(eventos, 1);
  EXPECT_EQ(catalogo.live_models_for(AgentKind::codex), kGpt);
}

TEST_F(CatalogoTest, WhenEveryProbeFailsNothingIsWrittenAndNothingSent) {
  EXPECT_FALSE(passo({}));
  // Without a file every agent is due, so all four are asked.
  EXPECT_EQ(sondados.size(), 4u);
  EXPECT_FALSE(fs::exists(arquivo));
  EXPECT_EQ(eventos, 0);
  // They stay due for the next pass.
  sondados.clear();
  // One hour is the thread's pause between passes; failures leave no stamp, so it makes no agent
  // wait out a day.
  relogio.advance(3600s);
  passo({});
  EXPECT_EQ(sondados.size(), 4u);
}

TEST_F(CatalogoTest, AFailedAgentKeepsItsReadingAndUnknownNamesSurvive) {
  ModelosLidos l;
  // 100,000 s is past the day, so codex is asked, has no scripted answer and fails; its old stamp
  // has to survive.
  l.agentes["codex"] = {kAgora - 100'000, kGpt};
  l.agentes["futuro"] = {5, kOpus};
  ASSERT_TRUE(write_modelos_lidos(arquivo, l));
  ASSERT_TRUE(passo({{AgentKind::claude, kOpus}}));
  const auto escrito = ler_modelos_lidos(arquivo);
  ASSERT_TRUE(escrito);
  EXPECT_EQ(escrito->agentes.at("codex").lido_em, kAgora - 100'000);
  EXPECT_EQ(escrito->agentes.at("claude"), (LeituraAgente{kAgora, kOpus}));
  EXPECT_EQ(escrito->agentes.at("futuro").lido_em, 5);
  EXPECT_EQ(catalogo.live_models_for(AgentKind::claude), kOpus);
  EXPECT_EQ(eventos, 1);
  // The newest of three stamps: claude's at `kAgora`, ahead of codex's older one and the 5 under
  // the unknown name.
  EXPECT_EQ(catalogo_lido_em(arquivo), kAgora);
  EXPECT_FALSE(fs::exists(temp / "modelos.json.tmp"));
}

TEST(ModelosLidos, WrittenFormAndReading) {
  test::TempDir temp;
  const fs::path arquivo = temp / "modelos.json";
  ModelosLidos l;
  // Inserted before claude on purpose: the map sorts by name, so the written text has claude
  // first.
  l.agentes["codex"] = {300, kGpt};
  l.agentes["claude"] = {100, kOpus};
  ASSERT_TRUE(write_modelos_lidos(arquivo, l));
  EXPECT_EQ(test::read_file(arquivo),
            "{\n  \"agentes\": {\n    \"claude\": {\n      \"lido_em\": 100,\n      \"modelos\": [\n        {\n"
            "          \"id\": \"claude-opus-4-5\",\n          \"rotulo\": \"Opus 4.5\"\n        }\n      ]\n    },\n"
            "    \"codex\": {\n      \"lido_em\": 300,\n      \"modelos\": [\n        {\n"
            "          \"id\": \"gpt-6-sol\",\n          \"rotulo\": \"GPT-6-Sol\"\n        }\n      ]\n    }\n  }\n}");
  EXPECT_EQ(catalogo_lido_em(arquivo), 300);
  EXPECT_EQ(catalogo_lido_em(temp / "nada.json"), std::nullopt);
  // In turn: text after the JSON value, a reading without its required "modelos", and an object
  // without "agentes".
  for (const char* ruim : {"{\"agentes\":{}} x", "{\"agentes\":{\"codex\":{\"lido_em\":1}}}", "{}"}) {
    SCOPED_TRACE(ruim);
    test::write_file(arquivo, ruim);
    EXPECT_FALSE(ler_modelos_lidos(arquivo).has_value());
  }
  // An unknown key is ignored, and an empty "agentes" is a valid file, unlike a missing one.
  test::write_file(arquivo, "{\"outro\":1,\"agentes\":{}}");
  EXPECT_TRUE(ler_modelos_lidos(arquivo).has_value());
}

TEST(RunCliProbe, TakesOnlyTheOutputOfAProgramThatSucceeds) {
  test::TempDir temp;
  const std::atomic<bool> nunca_parar = false;
  struct Case {
    const char* name;
    const char* corpo;
    std::optional<std::string> esperado;
  };
  // In the third case the shell exits with 0 while its `sleep` keeps the output open, so the text
  // arrives only because the job is ended first. In the fourth, `exec` makes the sleep the probed
  // process itself; the 2 s limit ends it and what it had printed is dropped.
  const Case cases[] = {
      {"a list printed with success", "printf 'a/b\\nc/d\\n'", "a/b\nc/d\n"},
      {"a list printed then code 1", "echo a/b; exit 1", std::nullopt},
      {"a grandchild left behind holding the output", "echo a/b; sleep 300 &", "a/b\n"},
      {"a program that never ends", "echo a/b; exec sleep 300", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path programa = temp / "sonda";
    test::write_script(programa, c.corpo);
    EXPECT_EQ(run_cli_probe(programa.string(), {"models"}, 2s, nunca_parar), c.esperado);
  }
  EXPECT_EQ(run_cli_probe((temp / "missing").string(), {}, 2s, nunca_parar), std::nullopt);
}

// The folder a probe starts in is opened by OpenCode as a project: never the
// one the application happened to start from.
TEST(RunCliProbe, RunsInTheApplicationsOwnFolder) {
  test::TempDir temp;
  const std::atomic<bool> nunca_parar = false;
  test::EnvGuard env;
  env.set("XDG_CONFIG_HOME", (temp / "config").string());
  const fs::path dados = temp / "config" / "com.morvik.app";
  fs::create_directories(dados);
  const fs::path programa = temp / "sonda";
  // Prints the folder twice: `pwd -P` with links resolved, `$PWD` as the shell was given it. The
  // two differ where the temporary folder is reached through a link.
  test::write_script(programa, "printf '%s|%s' \"$(pwd -P)\" \"$PWD\"");
  const auto canonical = fs::canonical(dados).string();
  EXPECT_EQ(run_cli_probe(programa.string(), {"models"}, 5s, nunca_parar), canonical + "|" + dados.string());
}

// Quitting stops the thread while a probe hangs: the hour-long limit would
// keep the destructor waiting if the probe did not see the stop.
TEST(CatalogoThread, StoppingEndsAHangingProbeAndAsksNoFurtherAgent) {
  test::TempDir temp;
  const fs::path programa = temp / "sonda";
  // `exec` keeps the process id the shell has just written, so the file names the very process
  // that hangs.
  test::write_script(programa, fmt::format("echo $$ > '{}'; exec sleep 3600", (temp / "pid").string()));
  std::vector<AgentKind> sondados;
  // Starts with a text no probe gives, so the later nullopt proves the probe ran and returned.
  std::optional<std::string> saida = "not asked";
  CatalogoConfig config;
  config.arquivo = temp / "modelos.json";
  config.sondar = [&](AgentKind k, const std::atomic<bool>& parar) {
    sondados.push_back(k);
    saida = run_cli_probe(programa.string(), {"models"}, 1h, parar);
    return std::vector<ModeloConhecido>{};
  };
  auto thread = std::make_unique<CatalogoThread>(std::move(config));
  // Waits for the newline, as the file exists before the id is fully written.
  ASSERT_TRUE(
      test::wait_until([&] { return fs::exists(temp / "pid") && test::read_file(temp / "pid").ends_with("\n"); }, 10s));
  const pid_t sonda = std::stoi(test::read_file(temp / "pid"));
  // Destroying the thread object joins the thread, so the locals its callback wrote can be read
  // afterwards without a lock.
  thread.reset();
  EXPECT_EQ(saida, std::nullopt);
  EXPECT_EQ(sondados.size(), 1u);
  // Signal 0 only tests whether the process exists. It would still succeed on an ended process
  // nobody had collected, so this also covers the wait after the kill.
  EXPECT_NE(::kill(sonda, 0), 0) << "the probe's process outlived the stop";
}

TEST(ProbeClaudeModels, ReadsTheFakeMenuAndEmptiesTheSlot) {
  test::FakeAgents fakes;
  test::TempDir temp;
  fakes.scenario("claude", {"raw", "print Claude Code (fake)", "probe"});
  // Five menu lines but four ids expected: the "Default" line names no model of its own and is
  // dropped.
  test::write_file(fakes.dir() / "claude.models", "Default (recommended)\nOpus 4.5\nSonnet 4.5\nHaiku 4.5\nSonnet 4\n");
  VagaSonda vaga;
  const auto modelos = probe_claude_models(temp / "sonda-modelos", vaga);
  std::vector<std::string> ids;
  for (const auto& m : modelos) ids.push_back(m.id);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"claude-opus-4-5", "claude-sonnet-4-5", "claude-haiku-4-5", "claude-sonnet-4"}));
  EXPECT_EQ(vaga.sessao, nullptr);
  // The test never creates this folder, so the file in it shows that the probe made it and worked
  // there.
  EXPECT_TRUE(fs::exists(temp / "sonda-modelos" / "claude-modelos.pid"));
}

}  // namespace
}  // namespace morvik::agents
