/*
 * Calls the assistant terminal commands as the page does and lets them start fake programs in real
 * terminals. A test puts the programs it needs on a private PATH, writes a scenario for each to
 * follow, runs an action and compares the answer's text, "ok" with JSON or "erro" with the
 * message. It then checks what the fake noted about its folder and arguments, and which terminals
 * and registry entries exist. An answer comes once a terminal has started, not when its program is
 * done, so whatever the program leaves behind has to be waited for.
 */
#include "desktop/assistentes/terminal_de_assistente.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/comandos/test_frame.hpp"
#include "desktop/limites/limites_state.hpp"
#include "desktop/paineis/comandos.hpp"
#include "desktop/paineis/test_paineis.hpp"
#include "tests/build_paths.hpp"
#include "tests/support/env.hpp"
#include "tests/support/fake_agents.hpp"
#include "tests/support/language.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::assistentes {
namespace {

namespace fs = std::filesystem;

// The app's PATH holds only the programs a test puts in `bin`, then the
// system's folders the fakes' interpreters come from. The terminals' ends
// reach the pane code, as in the application.
struct AssistantTerminals : ::testing::Test {
  // Owns the application state and records the events sent to the page; `st` below is the same
  // state, shared.
  paineis::test::PaneWorld world;
  morvik::test::TempDir data;
  morvik::test::TempDir home;
  morvik::test::TempDir bin;
  // The fake npm reads its scenario here and leaves its arguments and folder here, told where by
  // MORVIK_FAKE_NPM_DIR.
  morvik::test::TempDir npm_dir;
  morvik::test::FakeAgents fakes;
  morvik::test::EnvGuard env;
  // False selects Portuguese, so answers are in Portuguese unless a test puts an English guard
  // over this one.
  morvik::test::LanguageGuard language{false};
  comandos::test::TestFrame frame;
  std::shared_ptr<estado::AppState> st;
  std::shared_ptr<limites::LimitesState> lim;

  AssistantTerminals() {
    // Sign-in and install run in the user's folder, so their answers must name this one.
    env.set("HOME", home.path().string());
    env.set_search_path(bin.path().string() + ":/usr/bin:/bin");
    env.set("MORVIK_FAKE_NPM_DIR", npm_dir.path().string());
    st = world.st;
    // The meter folder is named here but not made: the first confirm action makes it, and tests
    // check both its absence and its creation.
    lim = limites::criar_estado_limites(data / "morvik.db", data / "sonda-limites");
    frame.app.managed().manage(st);
    frame.app.managed().manage(lim);
    registrar_comandos_de_terminal_de_assistente(frame.comandos);
    // The pane commands are needed as well, since a page joins a run through `pty_spawn`.
    paineis::registrar_comandos_de_paineis(frame.comandos);
  }
  // A destructor's body runs before the members are destroyed, so the programs end while the
  // folders they run in still exist.
  ~AssistantTerminals() override { world.end_terminals(); }

  // The link's name is what the application looks for, whatever the fake behind it is called.
  void on_path(const std::string& program, const std::string& fake) { fs::create_symlink(fake, bin / program); }
  void agent_on_path(const std::string& kind) {
    on_path(kind, std::string(MORVIK_SOURCE_DIR) + "/tests/fakes/agents/bin/" + kind);
  }
  std::string run(const std::string& id, const std::string& acao) {
    return frame.call(
        fmt::format(R"({{"cmd":"assistente_executar","args":{}}})", nlohmann::json{{"id", id}, {"acao", acao}}.dump()));
  }
  // The answer of a run that started: its pane and the folder it runs in.
  static std::string started(const std::string& pane, const fs::path& folder) {
    // The JSON library sorts an object's keys, and "pane" before "pasta" is also the order in
    // which the answer's fields are written, so the texts can be compared whole.
    return "ok " + nlohmann::json{{"pane", pane}, {"pasta", folder.string()}}.dump();
  }
  std::string end(const std::string& pane) {
    return frame.call(fmt::format(R"({{"cmd":"assistente_encerrar","args":{{"pane":"{}"}}}})", pane));
  }
  // What the page's terminal gets when it joins the pane.
  std::string join(const std::string& pane) {
    return frame.call(fmt::format(R"({{"cmd":"pty_spawn","args":{{"pane":"{}","cols":80,"rows":14}}}})", pane));
  }
  // Tells whether the page was told of the pane's end before the wait gave up.
  bool exit_told(const std::string& pane) {
    return morvik::test::wait_until([&] {
      for (const auto& p : world.ui.payloads("pty-exit")) {
        if (p["pane"] == pane) return true;
      }
      return false;
    });
  }
  // The folder the fake of `kind` started in, once it has.
  std::string cwd_of(const std::string& kind) {
    // The file can exist before its line is written, so the wait also asks for content. The text
    // keeps its final line break, which callers add to the folder they expect.
    const auto file = fakes.dir() / (kind + ".cwd");
    morvik::test::wait_until([&] { return fs::exists(file) && !morvik::test::read_file(file).empty(); });
    return fs::exists(file) ? morvik::test::read_file(file) : std::string();
  }
  bool registered(const std::string& pane) {
    for (const auto& entry : st->process_registry.registro_listar()) {
      if (entry.painel == pane) return true;
    }
    return false;
  }
};

// The programs are on the path, so a refusal cannot come from a missing one. Ids and actions are
// compared exactly: "Claude" and "ENTRAR" are unknown.
TEST_F(AssistantTerminals, RefusesWhatCannotRunWithoutStartingAnything) {
  agent_on_path("claude");
  agent_on_path("codex");
  struct Case {
    const char* id;
    const char* acao;
    bool english;
    const char* answer;
  };
  const Case cases[] = {
      {"codex", "confiar", false, "erro Codex não tem pasta para confirmar"},
      {"opencode", "confiar", true, "erro OpenCode has no folder to confirm"},
      {"antigravity", "instalar", false, "erro Antigravity não tem instalação automática"},
      {"claude", "ENTRAR", false, "erro ação desconhecida: ENTRAR"},
      {"claude", "ENTRAR", true, "erro unknown action: ENTRAR"},
      {"x", "entrar", false, "erro assistente desconhecido: x"},
      {"Claude", "entrar", false, "erro assistente desconhecido: Claude"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.id, c.acao));
    morvik::test::LanguageGuard in(c.english);
    EXPECT_EQ(run(c.id, c.acao), c.answer);
  }
  EXPECT_TRUE(st->pty.list_terminal_panes().empty());
  // An action is refused before its folder is prepared, so even a refused confirm leaves no meter
  // folder.
  EXPECT_FALSE(fs::exists(data / "sonda-limites"));
}

TEST_F(AssistantTerminals, AMissingProgramIsNamedAndLeavesNoTerminalOrRegistryEntry) {
  // Nothing but the empty test folder: the system's own npm must not run here.
  env.set_search_path(bin.path().string());
  // The message names the program that was looked for, not the assistant: npm for an install, agy
  // for Antigravity.
  EXPECT_EQ(run("codex", "entrar"), R"(erro Não encontrei "codex" neste computador.)");
  EXPECT_EQ(run("claude", "instalar"), R"(erro Não encontrei "npm" neste computador.)");
  {
    morvik::test::LanguageGuard in(true);
    EXPECT_EQ(run("antigravity", "entrar"), R"(erro Could not find "agy" on this computer.)");
  }
  EXPECT_TRUE(st->pty.list_terminal_panes().empty());
  // A pane is registered after its program started, so a failed start leaves no entry to remove.
  EXPECT_FALSE(registered("assistente-codex-entrar"));
}

TEST_F(AssistantTerminals, SignInRunsTheAssistantsOwnProgramInTheHomeFolderOnce) {
  agent_on_path("claude");
  agent_on_path("codex");
  agent_on_path("opencode");
  fakes.scenario("claude", {"raw", "print sign in", "idle"});
  EXPECT_EQ(run("claude", "entrar"), started("assistente-claude-entrar", home.path()));
  const auto pid = st->pty.terminal_pid("assistente-claude-entrar");
  ASSERT_TRUE(pid);
  EXPECT_EQ(run("claude", "entrar"), started("assistente-claude-entrar", home.path()));
  // The answers of both runs are equal, so the unchanged process id is what shows that the second
  // started nothing.
  EXPECT_EQ(st->pty.terminal_pid("assistente-claude-entrar"), pid);
  EXPECT_EQ(st->pty.list_terminal_panes(), std::vector<std::string>{"assistente-claude-entrar"});
  EXPECT_EQ(cwd_of("claude"), home.path().string() + "\n");
  EXPECT_EQ(st->pty.terminal_size("assistente-claude-entrar"), (pty::TerminalSize{80, 24}));
  // The path is read again for each run and handed over explicitly; here it must come out as the
  // fixture set it.
  EXPECT_EQ(fakes.env("claude")["PATH"], bin.path().string() + ":/usr/bin:/bin");
  EXPECT_TRUE(registered("assistente-claude-entrar"));

  struct Case {
    const char* id;
    std::vector<std::string> argv;
  };
  // Each assistant has its own sign-in arguments, which must arrive as separate words.
  for (const auto& c : {Case{"codex", {"login"}}, Case{"opencode", {"auth", "login"}}}) {
    SCOPED_TRACE(c.id);
    fakes.scenario(c.id, {"idle"});
    EXPECT_EQ(run(c.id, "entrar"), started(fmt::format("assistente-{}-entrar", c.id), home.path()));
    EXPECT_EQ(cwd_of(c.id), home.path().string() + "\n");
    EXPECT_EQ(fakes.argv(c.id), c.argv);
  }
}

TEST_F(AssistantTerminals, ConfirmingRunsTheAssistantInTheMeterFolderItMakes) {
  agent_on_path("claude");
  fakes.scenario("claude", {"idle"});
  EXPECT_EQ(run("claude", "confiar"), started("assistente-claude-confiar", data / "sonda-limites"));
  EXPECT_EQ(cwd_of("claude"), (data / "sonda-limites").string() + "\n");
  // Another action of the same assistant gets a terminal of its own.
  EXPECT_EQ(run("claude", "entrar"), started("assistente-claude-entrar", home.path()));
  // The action is part of the pane's name, so confirming and signing in run side by side.
  EXPECT_EQ(st->pty.list_terminal_panes().size(), 2u);
}

TEST_F(AssistantTerminals, AMeterFolderThatCannotBeMadeIsSaid) {
  agent_on_path("agy");
  // A plain file where the folder should go makes its creation fail, though the program itself
  // could be started.
  morvik::test::write_file(data / "sonda-limites", "in the way");
  const auto answer = run("antigravity", "confiar");
  // Only the start is compared, because the rest is the system's own wording of the error.
  EXPECT_TRUE(answer.starts_with("erro Não consegui criar a pasta do medidor: ")) << answer;
  EXPECT_TRUE(st->pty.list_terminal_panes().empty());
}

TEST_F(AssistantTerminals, InstallRunsNpmAsItIsWithThePathReadNow) {
  on_path("npm", morvik::test::fake_program("npm/npm"));
  // Tells the fake to print, to link the installed program into `bin` and to exit with 0.
  morvik::test::write_file(npm_dir / "npm.scenario",
                           fmt::format("print adding\nlink {}\nexit 0\n", bin.path().string()));
  EXPECT_EQ(run("opencode", "instalar"), started("assistente-opencode-instalar", home.path()));
  // The answer came when npm started; the link appears some time later.
  ASSERT_TRUE(morvik::test::wait_until([&] { return fs::exists(bin / "opencode"); }));
  EXPECT_EQ(morvik::test::read_file(npm_dir / "npm.argv"), "install -g opencode-ai\n");
  EXPECT_EQ(morvik::test::read_file(npm_dir / "npm.cwd"), home.path().string() + "\n");
  // What the install put on the path runs at once.
  fakes.scenario("opencode", {"idle"});
  EXPECT_EQ(run("opencode", "entrar"), started("assistente-opencode-entrar", home.path()));
  EXPECT_EQ(cwd_of("opencode"), home.path().string() + "\n");
  EXPECT_EQ(fakes.argv("opencode"), (std::vector<std::string>{"auth", "login"}));
}

TEST_F(AssistantTerminals, APageJoiningARunAlreadyOverGetsItsWholeOutputAndCode) {
  on_path("npm", morvik::test::fake_program("npm/npm"));
  const std::string pane = "assistente-claude-instalar";
  morvik::test::write_file(npm_dir / "npm.scenario", "print npm ERR! code EACCES\nexit 1\n");
  ASSERT_EQ(run("claude", "instalar"), started(pane, home.path()));
  // Joining before the end would give an answer without a code, so the exit has to be seen first.
  ASSERT_TRUE(exit_told(pane));
  // The size marker, then what the run printed (the fake's CR LF through the terminal).
  const std::string over =
      R"(ok {"history":"\u001b]7717;80;24\u0007npm ERR! code EACCES\r\r\n","started":false,"code":1})";
  // The joining page asks for 14 rows, yet the marker says 24: the history keeps the size the run
  // was printed at.
  EXPECT_EQ(join(pane), over);
  // A second page, or the same one again, gets the same.
  EXPECT_EQ(join(pane), over);
  // No terminal is left, so both answers came from what was kept of the finished run.
  EXPECT_FALSE(st->pty.terminal_exists(pane));

  // The next run shows only its own output, and while it runs it has no code.
  morvik::test::write_file(npm_dir / "npm.scenario", "print segunda\nquiet 20000\nexit 0\n");
  ASSERT_EQ(run("claude", "instalar"), started(pane, home.path()));
  ASSERT_TRUE(morvik::test::wait_until([&] { return join(pane).find("segunda") != std::string::npos; }));
  EXPECT_EQ(join(pane), R"(ok {"history":"\u001b]7717;80;24\u0007segunda\r\r\n","started":false})");
  // Ended on purpose, the run leaves nothing to show.
  EXPECT_EQ(end(pane), "ok null");
  // Ending also forgets the run, and without it the pane is unknown to the pane code, as a pane of
  // no open project.
  EXPECT_EQ(join(pane), "erro painel não pertence a nenhum projeto aberto");
}

TEST_F(AssistantTerminals, EndingTouchesOnlyAssistantPanes) {
  agent_on_path("claude");
  fakes.scenario("claude", {"idle"});
  pty::PtySpawnRequest shell;
  shell.cwd = home.path();
  ASSERT_TRUE(st->pty.spawn_terminal("p1", std::move(shell)).has_value());
  EXPECT_EQ(end("p1"), "erro painel não é de assistente");
  // The refusal comes from the pane's name, before any terminal is touched, so the shell goes on
  // running.
  EXPECT_TRUE(st->pty.terminal_exists("p1"));

  ASSERT_EQ(run("claude", "entrar"), started("assistente-claude-entrar", home.path()));
  EXPECT_EQ(end("assistente-claude-entrar"), "ok null");
  EXPECT_FALSE(st->pty.terminal_exists("assistente-claude-entrar"));
  // Already gone: nothing to end, nothing to say.
  EXPECT_EQ(end("assistente-claude-entrar"), "ok null");
  // The prefix alone passes the name check, matches no terminal and is answered like a run already
  // gone.
  EXPECT_EQ(end("assistente-"), "ok null");
  EXPECT_TRUE(st->pty.terminal_exists("p1"));
}

}  // namespace
}  // namespace morvik::assistentes
