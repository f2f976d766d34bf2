// Probe sessions against the fake agent command lines in real terminals.
#include "core/usage/sonda.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

#include "core/plataforma/processos.hpp"
#include "core/usage/tela_claude.hpp"
#include "tests/support/fake_agents.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::usage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An upper bound and not a wait: a reading returns once its screen settles. The silent CLI test
// passes 4s instead, because there the limit has to run out.
constexpr auto kLimite = 30s;

// Each test gets its own fake programs and its own folder. Sessions are held in the test bodies,
// so they end, and their CLIs with them, before the directories below are removed.
class SondaTest : public ::testing::Test {
 protected:
  // The session name stays "claude" whatever program is asked for, so the pid file is "claude.pid"
  // in every test. Two sessions of one test share that file and the folder.
  std::shared_ptr<SessaoSonda> sessao(TipoCli tipo = TipoCli::claude_code, std::string programa = "claude") {
    return nova_sonda(tipo, pty::PtyCommand{std::move(programa), {}}, pasta, "claude");
  }
  // Sets what the fake prints in answer to "/usage", so it has to be called before the reading
  // that should see it.
  void tela_de_uso(const std::string& texto) const { test::write_file(fakes.dir() / "claude.usage", texto); }
  // The CLI process the pid file names.
  int pid_da_sonda() const { return std::stoi(test::read_file(pasta / "claude.pid")); }

  test::FakeAgents fakes;
  test::TempDir temp;
  // Initialised from temp, so it has to stay declared after it.
  fs::path pasta = temp / "sonda-limites";
};

// Holds a session window at 43% and an all-models week at 12%, which the Claude reader turns into
// the ids "5h" and "semanal".
const char* kTelaDeUso =
    "Claude Code v2.1.3\n"
    "  Current session\n"
    "  ████▌ 43% used\n"
    "  Resets 3pm (UTC)\n"
    "  Current week (all models)\n"
    "  ██ 12% used\n"
    "  Resets Jun 14 at 9am (UTC)\n";

// Follows one CLI through start, reuse, close and restart, using its pid and the pid file to tell
// a reused process from a new one.
TEST_F(SondaTest, ReadsTheUsageScreenAndKeepsTheCliForTheNextReading) {
  fakes.scenario("claude", {"raw", "print Claude Code (fake)", "probe"});
  tela_de_uso(kTelaDeUso);
  auto s = sessao();

  const auto tela = s->ler_tela_uso(kLimite);
  ASSERT_TRUE(tela.has_value()) << static_cast<int>(tela.error().codigo());
  // The instant only matters for the reset times, which this test leaves unchecked.
  const auto janelas = ler_tela_uso_claude(*tela, 1'800'000'000, date::locate_zone("UTC"));
  ASSERT_TRUE(janelas.has_value());
  ASSERT_EQ(janelas->size(), 2u);
  EXPECT_EQ((*janelas)[0].id, "5h");
  EXPECT_EQ((*janelas)[0].usado_pct, 43);
  EXPECT_EQ((*janelas)[1].id, "semanal");

  // The pid file names the CLI with its start time.
  const std::string pid_file = test::read_file(pasta / "claude.pid");
  const int pid = pid_da_sonda();
  // The whole file is compared: the pid, a newline and the start time, with nothing after them.
  EXPECT_EQ(pid_file, std::to_string(pid) + "\n" + plataforma::process_start_time(pid).value_or("?"));

  // The second reading types at once into the running CLI and writes no pid file.
  fs::remove(pasta / "claude.pid");
  // Had this reading started a CLI, the pid file just removed would be back.
  const auto segunda = s->ler_tela_uso(kLimite);
  ASSERT_TRUE(segunda.has_value()) << static_cast<int>(segunda.error().codigo());
  EXPECT_FALSE(fs::exists(pasta / "claude.pid"));
  EXPECT_TRUE(test::process_running(pid));
  // Both commands went to the same process. The Escape key sent after a good reading does not show
  // up as a typed line.
  EXPECT_EQ(fakes.typed("claude"), (std::vector<std::string>{"/usage", "/usage"}));

  // Closing ends the CLI; the next reading starts another.
  s->fechar_terminal_sonda();
  // Polled, because the process may take a moment to disappear after the close.
  EXPECT_TRUE(test::wait_until([&] { return !test::process_running(pid); }));
  ASSERT_TRUE(s->ler_tela_uso(kLimite).has_value());
  // The old pid file was deleted above, so the number read here can only come from the restart.
  EXPECT_NE(pid_da_sonda(), pid);
}

TEST_F(SondaTest, AMissingProgramIsNotInstalledAndWritesNoPidFile) {
  auto s = sessao(TipoCli::claude_code, "claude-that-does-not-exist");
  const auto tela = s->ler_tela_uso(kLimite);
  ASSERT_FALSE(tela.has_value());
  EXPECT_EQ(tela.error().tipo, ErroSonda::Tipo::nao_instalado);
  EXPECT_FALSE(fs::exists(pasta / "claude.pid"));
}

// The question can show up on the start screen or only in answer to the command; either way the
// reading must fail and the CLI must end.
TEST_F(SondaTest, ATrustPromptClosesTheTerminal) {
  struct Case {
    const char* name;
    std::vector<std::string> passos;
    const char* tela;
  };
  // The first case has a good usage screen ready, so only the start screen can cause its failure.
  // The second starts normally and meets the question after "/usage".
  const Case cases[] = {
      {"right after the start", {"raw", "print Do you trust this folder?", "probe"}, kTelaDeUso},
      {"only after the command",
       {"raw", "print Claude Code (fake)", "probe"},
       "Is this a project you created?\nDo you trust this folder? 1. Yes 2. No\n....................................\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.scenario("claude", c.passos);
    tela_de_uso(c.tela);
    // The session outlives the checks below, so the CLI ending is the work of the failed reading
    // and not of the destructor.
    auto s = sessao();
    const auto tela = s->ler_tela_uso(kLimite);
    ASSERT_FALSE(tela.has_value());
    EXPECT_EQ(tela.error().tipo, ErroSonda::Tipo::pasta_nao_confiavel);
    // The pid file is still there after the failure, which is how the test learns which process
    // has to end.
    const int pid = pid_da_sonda();
    EXPECT_TRUE(test::wait_until([&] { return !test::process_running(pid); }));
  }
}

// Cancelling comes before the first reading, and two readings follow to show that the state is
// permanent rather than used up by one call.
TEST_F(SondaTest, ACancelledSessionNeverStartsTheCli) {
  fakes.scenario("claude", {"raw", "print Claude Code (fake)", "probe"});
  auto s = sessao();
  s->cancelar_sonda();
  for (int i = 0; i < 2; ++i) {
    const auto tela = s->ler_tela_uso(kLimite);
    ASSERT_FALSE(tela.has_value());
    EXPECT_EQ(tela.error().tipo, ErroSonda::Tipo::sem_resposta);
  }
  // The fake leaves its arguments and its working folder behind when it runs; neither may exist.
  EXPECT_TRUE(fakes.argv("claude").empty());
  EXPECT_FALSE(fs::exists(fakes.dir() / "claude.cwd"));
}

// Gives both CLI types the same two-stage screen: a loading text that stands still for a while,
// then the real usage screen after a clear.
TEST_F(SondaTest, ClaudeWaitsOutLoadingWhileOtherCliReturnTheFirstSettledScreen) {
  fakes.scenario("claude", {"raw", "print Claude Code (fake)", "probe"});
  tela_de_uso(std::string("Loading usage data, please wait a moment while the screen fills in......\n"
                          "@quiet 1500\n@clear\n") +
              kTelaDeUso);
  {
    // The session is a temporary that ends with this statement, so its CLI is gone before the
    // second session uses the same name and folder.
    const auto tela = sessao(TipoCli::claude_code)->ler_tela_uso(kLimite);
    ASSERT_TRUE(tela.has_value());
    EXPECT_EQ(tela->find("Loading"), std::string::npos);
    EXPECT_NE(tela->find("43% used"), std::string::npos);
  }
  // The loading text is itself a settled screen, so this type returns it and does not wait for the
  // percentages.
  const auto tela = sessao(TipoCli::outro)->ler_tela_uso(kLimite);
  ASSERT_TRUE(tela.has_value());
  EXPECT_NE(tela->find("Loading"), std::string::npos);
}

// "idle" takes the place of "probe": the CLI starts and prints its banner but does not answer the
// command, so the reading has to end by its limit.
TEST_F(SondaTest, ASilentCliIsNoAnswerWithinTheLimit) {
  fakes.scenario("claude", {"raw", "print Claude Code (fake)", "idle"});
  auto s = sessao();
  const auto tela = s->ler_tela_uso(4s);
  ASSERT_FALSE(tela.has_value());
  EXPECT_EQ(tela.error().tipo, ErroSonda::Tipo::sem_resposta);
}

// Splits joined screens at the three-character separator. For "a\n\f\nb" the separator is found at
// 1, "a" is taken and the search goes on from 4; no further match leaves "b", as substr clamps the
// length to the end. An empty text gives one empty screen.
std::vector<std::string> telas(const std::string& juntas) {
  std::vector<std::string> out;
  std::size_t inicio = 0;
  while (true) {
    const std::size_t fim = juntas.find("\n\f\n", inicio);
    out.push_back(juntas.substr(inicio, fim - inicio));
    if (fim == std::string::npos) return out;
    inicio = fim + 3;
  }
}

// Starting on entry 3 of 5, the walk sees 3, 4, 5, 1, 2 and then 3 again. The screen that closes
// the round is kept, hence six screens for five entries.
TEST_F(SondaTest, WalksTheModelMenuOnceRound) {
  fakes.scenario("claude", {"raw", "print Claude Code (fake)", "probe"});
  test::write_file(fakes.dir() / "claude.models", "Default\nOpus\nSonnet\nHaiku\nSonnet 1M\n");
  test::write_file(fakes.dir() / "claude.model-start", "3");
  const auto lista = sessao()->sondar_lista_modelos(60s);
  ASSERT_TRUE(lista.has_value()) << static_cast<int>(lista.error().codigo());
  const auto vistas = telas(*lista);
  ASSERT_EQ(vistas.size(), 6u);
  std::vector<std::uint32_t> selecionados;
  // A screen without a marked entry would show up as 0, which no expected position has.
  for (const auto& t : vistas) selecionados.push_back(numero_selecionado(t).value_or(0));
  EXPECT_EQ(selecionados, (std::vector<std::uint32_t>{3, 4, 5, 1, 2, 3}));
  EXPECT_NE(vistas[0].find("4. Haiku"), std::string::npos);
}

// Without wrapping, the step past the last entry changes nothing. That unmoved screen is not added
// again, so three entries give three screens, where a full round would give four.
TEST_F(SondaTest, AMenuThatStopsAtItsLastEntryEndsWithoutFailure) {
  fakes.scenario("claude", {"raw", "print Claude Code (fake)", "probe"});
  test::write_file(fakes.dir() / "claude.models", "Default\nOpus\nSonnet\n");
  test::write_file(fakes.dir() / "claude.model-nowrap", "");
  const auto lista = sessao()->sondar_lista_modelos(60s);
  ASSERT_TRUE(lista.has_value());
  EXPECT_EQ(telas(*lista).size(), 3u);
}

TEST(NumeroSelecionado, ReadsTheMarkedEntry) {
  struct Case {
    const char* tela;
    std::optional<std::uint32_t> numero;
  };
  // A leading plus and zero are accepted, and a marked line without a number is passed over for
  // the next one. A plain ">" is no marker, 99999999999 does not fit 32 bits, and a blank must
  // follow the dot.
  const Case cases[] = {
      {"  1. a\n ❯ 2. b\n  3. c", 2}, {"❯ +7. x", 7},           {"❯ 0. x", 0},
      {"❯ x. y\n❯ 4. z", 4},          {"> 2. b", std::nullopt}, {"❯ 99999999999. big", std::nullopt},
      {"❯ 3.no blank", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tela);
    EXPECT_EQ(numero_selecionado(c.tela), c.numero);
  }
}

// A process whose parent has already ended, as a CLI left behind by a crash.
int orfao(const test::TempDir& temp) {
  const fs::path pid_file = temp / "orfao.pid";
  // The shell exits right after writing the pid, which leaves sleep without its parent. The
  // redirections keep sleep from holding the shell's output open, so the run can finish at once.
  const auto r = test::run_process(
      {"/bin/sh", "-c", "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $! > '" + pid_file.string() + "'"});
  EXPECT_EQ(r.exit_code, 0);
  return std::stoi(test::read_file(pid_file));
}

// Each case gets a fresh orphan. The pid file must go in all four; only the fate of the process
// differs.
TEST(LimparSobraDaSonda, EndsOnlyAnOrphanWithItsRecordedStartTime) {
  test::TempDir temp;
  const fs::path arquivo = temp / "claude.pid";
  struct Case {
    const char* name;
    std::string conteudo;  // {pid} and {inicio} replaced
    bool encerra;
  };
  // A start time that differs or is absent means the pid may since have passed to another process,
  // so the orphan must survive.
  const Case cases[] = {
      {"matching start time", "{pid}\n{inicio}", true},
      {"matching start time, leading plus and blanks", " +{pid} \n {inicio} ", true},
      {"a different start time", "{pid}\n2001-01-01T00:00:00.0000000+00:00", false},
      {"no start time recorded", "{pid}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int pid = orfao(temp);
    const std::string inicio = plataforma::process_start_time(pid).value_or("");
    std::string conteudo = c.conteudo;
    conteudo.replace(conteudo.find("{pid}"), 5, std::to_string(pid));
    // Looked up after the pid went in, because that replacement shifts the text behind it.
    if (const auto at = conteudo.find("{inicio}"); at != std::string::npos) conteudo.replace(at, 8, inicio);
    test::write_file(arquivo, conteudo);
    limpar_sobra_da_sonda(arquivo);
    EXPECT_FALSE(fs::exists(arquivo));
    // Survivors are killed by the test itself, or each would sleep on for up to 300 seconds.
    if (c.encerra) {
      EXPECT_TRUE(test::wait_until([&] { return !test::process_running(pid); }));
    } else {
      EXPECT_TRUE(test::process_running(pid));
      ::kill(pid, SIGKILL);
    }
  }
}

// In the first two parts the recorded start time is the true one, so it cannot be what protects
// the process.
TEST(LimparSobraDaSonda, LeavesLiveParentsLowPidsAndNonNumbersAlone) {
  test::TempDir temp;
  const fs::path arquivo = temp / "claude.pid";
  // A child of this test: its parent runs.
  test::FakeAgents fakes;
  // Keeps the child's parent, this test, alive through the check; the spawned sleep is therefore
  // no orphan.
  pty::PtyManager terminais([](pty::PtyEvent) {}, 1024);
  pty::PtySpawnRequest pedido;
  pedido.cwd = temp.path();
  pedido.command = pty::PtyCommand{"sleep", {"300"}};
  ASSERT_TRUE(terminais.spawn_terminal("p", std::move(pedido)));
  const int filho = static_cast<int>(*terminais.terminal_pid("p"));
  test::write_file(arquivo, std::to_string(filho) + "\n" + plataforma::process_start_time(filho).value_or(""));
  limpar_sobra_da_sonda(arquivo);
  EXPECT_FALSE(fs::exists(arquivo));
  EXPECT_TRUE(test::process_running(filho));

  // Process 1 has no ordinary parent, yet it must not be treated as a leftover. The file names a
  // number, so it is still deleted.
  test::write_file(arquivo, "1\n" + plataforma::process_start_time(1).value_or(""));
  limpar_sobra_da_sonda(arquivo);
  EXPECT_FALSE(fs::exists(arquivo));

  // With no number in it, the file is not taken for a pid file and stays in place.
  test::write_file(arquivo, "not a pid\n");
  limpar_sobra_da_sonda(arquivo);
  EXPECT_TRUE(fs::exists(arquivo));
}

}  // namespace
}  // namespace morvik::usage
