/*
 * Drives the diagnostics commands through the same JSON calls a page would make and checks the
 * answers, the process registry and real processes. The fixture joins a test frame with an
 * application state kept in a temporary folder; a test prepares the environment or replaces
 * services, registers the commands, and then calls them. Some tests start real terminals and
 * leftover processes, others swap a service to force a failure. The DiagnosticsText tests skip the
 * frame and format a hand-built report directly.
 */
#include "desktop/diagnostico/comandos.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/base/json.hpp"
#include "core/plataforma/landlock.hpp"
#include "core/plataforma/processos.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/build_paths.hpp"
#include "tests/support/env.hpp"
#include "tests/support/language.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::diagnostico {
namespace {

using morvik::test::read_file;
using morvik::test::wait_until;

// A leftover as an earlier run leaves it, registered in `registry` for `pane`.
std::uint32_t leave_behind(const std::filesystem::path& registry, const std::string& pane) {
  const auto run = morvik::test::run_process({MORVIK_BINARY_DIR "/deixar_sobra", registry.string(), pane});
  if (run.exit_code != 0) throw std::runtime_error("deixar_sobra failed: " + run.err);
  // The helper prints the process id on its output; stoul throws if there is no number, which ends
  // the test instead of going on with a made-up id.
  return static_cast<std::uint32_t>(std::stoul(run.out));
}

// Members are destroyed in reverse order, so the state and the frame that also holds it go before
// the data folder they use. The language is fixed to Portuguese because the tests compare whole
// messages; a test that wants English places its own guard on top.
struct Diagnostics : ::testing::Test {
  morvik::test::TempDir data;
  morvik::test::TempDir work;
  morvik::test::LanguageGuard portuguese{false};
  morvik::comandos::test::TestFrame frame;
  std::shared_ptr<estado::AppState> st = estado::test::make_app_state(data);
  // Processes put here are killed by the destructor, so a test that stops at a failed assertion
  // does not leave them running.
  std::vector<std::uint32_t> leftovers;

  // The commands ask for the application state as a managed object, so it has to be in place
  // before the first call.
  Diagnostics() { frame.app.managed().manage(st); }
  ~Diagnostics() override {
    for (auto pid : leftovers) (void)plataforma::kill_process_tree(static_cast<std::int32_t>(pid));
  }

  // Left to each test instead of the constructor, because some replace services or change the
  // environment first.
  void register_commands(ServicosDiagnostico servicos = servicos_do_sistema()) {
    registrar_comandos_de_diagnostico(frame.comandos, std::move(servicos));
  }
  // The answer is one line of text: "ok " and the JSON result, or "erro " and the message.
  std::string call(const std::string& cmd, const nlohmann::json& args) {
    return frame.call(nlohmann::json{{"cmd", cmd}, {"args", args}}.dump());
  }
  // Cuts the three characters of "ok " and parses the rest. An error answer is first recorded as a
  // failure with its text; what is left of the message is not JSON, so the parse then throws and
  // ends the test.
  nlohmann::json report(const std::vector<std::string>& telas = {}) {
    const std::string answer = call("diagnostico_coletar", {{"telas", telas}});
    EXPECT_TRUE(answer.starts_with("ok ")) << answer;
    return nlohmann::json::parse(answer.substr(3));
  }
  std::string text(const std::vector<std::string>& telas = {}) {
    const std::string answer = call("diagnostico_texto", {{"telas", telas}});
    EXPECT_TRUE(answer.starts_with("ok ")) << answer;
    return nlohmann::json::parse(answer.substr(3)).get<std::string>();
  }
  // Starts a real terminal and returns its process id once the shell has shown its first output.
  std::uint32_t spawn_pane(const std::string& pane) {
    pty::PtySpawnRequest request;
    request.cwd = work.path();
    // exec replaces the shell with cat under the same id, and cat waits for input, so the pane's
    // process stays alive for the rest of the test.
    request.command = pty::PtyCommand{"/bin/sh", {"-c", "echo pronto; exec cat"}};
    request.cols = 80;
    request.rows = 24;
    if (!st->pty.spawn_terminal(pane, std::move(request))) throw std::runtime_error("spawn failed");
    // The snapshot may have no value yet, which counts as empty text and means another round of
    // waiting.
    wait_until([&] { return st->pty.terminal_snapshot(pane).value_or("").contains("pronto"); });
    return *st->pty.terminal_pid(pane);
  }
  // Puts a project in the workspace with one layout leaf per pane name. It starts no terminal, so
  // a test can make the layout and the running processes differ.
  void open_project(const std::string& name, const std::vector<std::string>& panes) {
    estado::OpenProject project{.name = name, .path = work.path(), .id = 7, .layout = {}};
    store::Blocos blocos;
    for (const auto& pane : panes) blocos.itens.push_back(store::Node{store::Pane{pane, std::nullopt}});
    project.layout = store::Node{std::move(blocos)};
    auto ws = st->workspace.lock();
    ws->tabs.push_back(std::move(project));
    // Has to equal the id given to the project above, or the workspace would point to a tab that
    // is not there.
    ws->active = 7;
  }
};

// Follows one leftover from report to end, next to an open pane that must survive. Three registry
// entries are in play: the leftover, the live pane with a wrong start time, and a finished
// process.
TEST_F(Diagnostics, ALeftoverIsListedThenEndedOnceAndTheRegistryDropsWhatEnded) {
  register_commands();
  const std::uint32_t pid = leave_behind(data / "processos.json", "painel-perdido");
  leftovers.push_back(pid);
  const std::uint32_t live = spawn_pane("vivo");
  // An open pane's child survives the prune even when its recorded start differs.
  ASSERT_TRUE(st->process_registry.registro_adicionar({live, "outro início", "vivo", 1, "x"}));
  // A finished child's entry is gone after any report.
  const auto ended = morvik::test::run_process({"/bin/true"});
  ASSERT_EQ(ended.exit_code, 0);
  ASSERT_TRUE(st->process_registry.registro_adicionar({4'000'000, "2020-01-01T00:00:00.0000000+00:00", "fim", 1, "x"}));

  const auto json = report();
  ASSERT_EQ(json["sobrando"].size(), 1u) << json.dump();
  const auto& sobra = json["sobrando"][0];
  EXPECT_EQ(sobra["pid"], pid);
  EXPECT_EQ(sobra["inicio"], plataforma::process_start_time(pid).value());
  EXPECT_EQ(sobra["painel"], "painel-perdido");
  EXPECT_EQ(sobra["motivo"], "Ficou para trás quando o Morvik fechou sem encerrar o painel.");
  EXPECT_EQ(json["erro_processos"], nullptr);
  // Of the three entries the finished one is dropped by the report, and the other two keep their
  // order.
  std::vector<std::uint32_t> kept;
  for (const auto& entry : st->process_registry.registro_listar()) kept.push_back(entry.pid);
  EXPECT_EQ(kept, (std::vector<std::uint32_t>{pid, live}));

  const std::string inicio = sobra["inicio"];
  const auto end = [&](std::uint64_t which, const std::string& start) {
    return call("diagnostico_encerrar", {{"pid", which}, {"inicio", start}});
  };
  // The right id with another start time is refused, and the process goes on running: the pair
  // names a process, not the id alone.
  EXPECT_EQ(end(pid, "2001-01-01T00:00:00.0000000+00:00"), "erro Esse processo já não está sobrando.");
  EXPECT_TRUE(morvik::test::process_running(static_cast<int>(pid)));
  // Here both id and start are right, so the refusal comes from the pane being open.
  EXPECT_EQ(end(live, *plataforma::process_start_time(live)), "erro Esse processo pertence a um painel aberto.");
  EXPECT_EQ(end(pid, inicio), "ok null");
  // The process may take a moment to disappear after the kill is answered, so the test polls
  // before it asks again.
  EXPECT_TRUE(wait_until([&] { return !morvik::test::process_running(static_cast<int>(pid)); }));
  // Repeating the same request is refused, which is what a second click on an old report would
  // get.
  EXPECT_EQ(end(pid, inicio), "erro Esse processo já não está sobrando.");
  EXPECT_TRUE(report()["sobrando"].empty());
  EXPECT_TRUE(morvik::test::process_running(static_cast<int>(live)));
}

TEST_F(Diagnostics, AnIdBeyondTheSignedRangeIsRefusedBeforeAnyListingOrKill) {
  int listings = 0;
  int kills = 0;
  ServicosDiagnostico servicos = servicos_do_sistema();
  // The original function is copied into the lambda before the field is replaced. Calling
  // servicos.listar through the reference instead would call this lambda again without end.
  servicos.listar = [&, listar = servicos.listar] {
    ++listings;
    return listar();
  };
  // Counts the request and reports success without ending anything, so a wrong call would show in
  // the counter and harm no process.
  servicos.encerrar = [&](std::uint32_t) -> Resultado<void> {
    ++kills;
    return {};
  };
  register_commands(servicos);
  // The largest 32-bit value still fits the argument's type, so the request gets as far as the
  // range check in the command, which answers with the usual refusal.
  EXPECT_EQ(call("diagnostico_encerrar", {{"pid", 4294967295u}, {"inicio", "x"}}),
            "erro Esse processo já não está sobrando.");
  EXPECT_EQ(listings, 0);
  EXPECT_EQ(kills, 0);
}

// A failed listing says nothing about which processes are alive, so no entry may be dropped on the
// strength of it. The made-up entry would be pruned by a working listing, which makes the
// unchanged file meaningful.
TEST_F(Diagnostics, AFailedListingShowsInTheReportAndLeavesTheRegistryAlone) {
  ServicosDiagnostico servicos = servicos_do_sistema();
  servicos.listar = []() -> Listagem { return falha("/proc ilegível"); };
  register_commands(servicos);
  ASSERT_TRUE(st->process_registry.registro_adicionar({4'000'000, "2020-01-01T00:00:00.0000000+00:00", "p", 1, "x"}));
  const std::string before = read_file(data / "processos.json");

  const auto json = report();
  EXPECT_EQ(json["erro_processos"], "/proc ilegível");
  EXPECT_TRUE(json["sobrando"].empty());
  EXPECT_TRUE(json["fora"].empty());
  EXPECT_EQ(read_file(data / "processos.json"), before);

  // The text puts the listing error right after the assistants and before the leftover count,
  // which still reads "nenhum".
  const std::string listed = text();
  EXPECT_TRUE(
      listed.contains("  - Antigravity: não encontrado\nNão consegui listar os processos: /proc ilegível\n"
                      "Processos sobrando: nenhum\n"))
      << listed;
  // 1234 passes the range check, so this request reaches the listing and fails with its reason.
  EXPECT_EQ(call("diagnostico_encerrar", {{"pid", 1234}, {"inicio", "x"}}),
            "erro Não consegui listar os processos: /proc ilegível");
}

// The exception comes from the listing, which all three commands call, so each one has to answer
// with the failure. The calls run one after the other on the same frame, and the later answers
// show that it survived the earlier throws.
TEST_F(Diagnostics, AJobThatThrowsAnswersTheFailureAndTheFrameGoesOn) {
  ServicosDiagnostico servicos = servicos_do_sistema();
  servicos.listar = []() -> Listagem { throw std::runtime_error("pool quebrado"); };
  register_commands(servicos);
  for (const char* cmd : {"diagnostico_coletar", "diagnostico_texto"}) {
    EXPECT_EQ(call(cmd, {{"telas", nlohmann::json::array()}}), "erro Não consegui fazer o diagnóstico: pool quebrado");
  }
  // Needs an id within the signed range; one beyond it would be refused before the listing had a
  // chance to throw.
  EXPECT_EQ(call("diagnostico_encerrar", {{"pid", 99}, {"inicio", "x"}}),
            "erro Não consegui fazer o diagnóstico: pool quebrado");
}

// Two of the assistants exist as small scripts in a temporary folder. The other two have to stay
// in the list with a null path, because the page and the text show them as not found.
TEST_F(Diagnostics, FindsTheInstalledAssistantsOnThePath) {
  morvik::test::TempDir bin;
  morvik::test::write_script(bin / "claude", "exit 0");
  morvik::test::write_script(bin / "codex", "exit 0");
  morvik::test::EnvGuard env;
  env.set_search_path(bin.path().string());
  morvik::test::LanguageGuard english(true);
  register_commands();

  const auto json = report();
  // The comparison covers the whole array, so the order of the assistants is fixed as well. The
  // doubled braces are fmt's way of writing a literal brace.
  EXPECT_EQ(json["clis"],
            nlohmann::json::parse(fmt::format(R"([{{"id":"claude","nome":"Claude Code","caminho":"{}"}},)"
                                              R"({{"id":"codex","nome":"Codex","caminho":"{}"}},)"
                                              R"({{"id":"opencode","nome":"OpenCode","caminho":null}},)"
                                              R"({{"id":"antigravity","nome":"Antigravity","caminho":null}}])",
                                              (bin / "claude").string(), (bin / "codex").string())));
  const std::string english_text = text();
  EXPECT_TRUE(english_text.contains("  - OpenCode: not found\n")) << english_text;
}

// The barrier line, as the screen shows it and the copied text carries it:
// what holds the repositories' git on this machine.
TEST_F(Diagnostics, TheBarrierLineSaysWhatHoldsGitHere) {
  register_commands();
  const std::string line = report()["barreira_git"].get<std::string>();
  // The version is asked from the running kernel, so the expected line follows the machine the
  // test runs on.
  EXPECT_EQ(line, fmt::format("Landlock do núcleo (versão {}) sob a listagem dos programas do repositório",
                              plataforma::versao_do_landlock()));
  // The line breaks on both sides make sure the text carries the whole line and not just part of
  // it.
  EXPECT_TRUE(text().contains("\nBarreira do git: " + line + "\n")) << text();
}

// Four terminals run, while the page reports two panes. do-projeto matches on both sides,
// sem-terminal has a pane but no process, and orfao has a process but no pane.
TEST_F(Diagnostics, PanesAndTerminalsThatDisagreeAreListed) {
  register_commands();
  open_project("app", {"do-projeto"});
  spawn_pane("do-projeto");
  spawn_pane("assistente-x");
  spawn_pane("orfao");
  spawn_pane("da-tarefa");
  // This role explains da-tarefa, so it is not reported although the page did not list it.
  // assistente-x is left out too, and it differs from orfao in nothing but its name.
  st->pane_roles.lock()->emplace("da-tarefa", estado::TaskPane{.mission = 3, .task = 1});

  const auto json = report({"do-projeto", "sem-terminal"});
  EXPECT_EQ(json["divergencia"]["painel_sem_processo"], nlohmann::json::array({"sem-terminal"}));
  EXPECT_EQ(json["divergencia"]["processo_sem_painel"], nlohmann::json::array({"orfao"}));
  // The pane count is that of the project's layout, not of the four terminals running.
  EXPECT_EQ(json["projeto"], nlohmann::json::parse(R"({"aberto":true,"paineis":1,"nome":"app"})"));
}

// A report with every list set, written as text in both languages.
RelatorioDiagnostico full_report(const std::string& home) {
  // The assistant's path is built from the given home so that its redaction can be seen. The
  // project is open but has no name, a case in which the text still gives the pane count.
  RelatorioDiagnostico r;
  r.versao = "0.2.5";
  r.plataforma = "linux x86_64";
  r.motor = "openpty 2.36";
  r.barreira_git = "Landlock";
  r.projeto = {.aberto = true, .paineis = 3, .nome = std::nullopt};
  r.clis = {{"claude", "Claude Code", home + "/.local/bin/claude"}, {"codex", "Codex", std::nullopt}};
  r.sobrando = {{.pid = 41, .ppid = 1, .inicio = "i", .nome = "sleep", .painel = "p", .motivo = "ficou"}};
  r.fora = {{.nome = "claude", .pid = 50, .ppid = 49}};
  r.divergencia = {{"sem"}, {"orfao"}};
  r.nota_windows = "nota";
  return r;
}

// One report is formatted under both languages. Labels and counts change with the language, while
// text stored in the report, such as the reason "ficou" and the closing note, comes out as it was
// stored. The path below the home appears as ~/.local/bin/claude.
TEST(DiagnosticsText, FollowsTheLineOrderInBothLanguagesAndRedactsLast) {
  const std::string home = "/home/maria";
  const RelatorioDiagnostico r = full_report(home);
  struct Case {
    bool english;
    const char* text;
  };
  const Case cases[] = {
      {false,
       "Diagnóstico do Morvik\nVersão: 0.2.5\nPlataforma: linux x86_64\nMotor do terminal: openpty 2.36\nBarreira do git: Landlock\n"
       "Projeto aberto: sim, 3 painéis\nAssistentes:\n  - Claude Code: ~/.local/bin/claude\n"
       "  - Codex: não encontrado\nProcessos sobrando: 1\n  - PID 41 (PPID 1) sleep: ficou\n"
       "Agentes fora do Morvik (só informativo): 1\n  - PID 50 (PPID 49) claude\nDivergências entre painéis:\n"
       "  - painel sem processo: sem\n  - processo sem painel: orfao\nnota\n"},
      {true,
       "Morvik diagnostics\nVersion: 0.2.5\nPlatform: linux x86_64\nTerminal engine: openpty 2.36\nGit barrier: Landlock\n"
       "Project open: yes, 3 panes\nAssistants:\n  - Claude Code: ~/.local/bin/claude\n"
       "  - Codex: not found\nLeftover processes: 1\n  - PID 41 (PPID 1) sleep: ficou\n"
       "Agents outside Morvik (informational only): 1\n  - PID 50 (PPID 49) claude\nPane mismatches:\n"
       "  - pane without process: sem\n  - process without pane: orfao\nnota\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english ? "en" : "pt");
    morvik::test::LanguageGuard language(c.english);
    EXPECT_EQ(diagnostics_report(r, home, "maria"), c.text);
  }
}

// Without a home or user name the report is still written. An empty list has no single wording:
// leftovers read "nenhum", outside agents read 0, and the assistants keep their bare heading.
TEST(DiagnosticsText, AnEmptyReportSaysNoneAndItsJsonWritesEveryNull) {
  morvik::test::LanguageGuard portuguese(false);
  RelatorioDiagnostico r;
  r.versao = "0.2.5";
  r.plataforma = "linux x86_64";
  r.motor = "openpty 2.36";
  r.barreira_git = "Landlock";
  r.nota_windows = "nota";
  const std::string text = diagnostics_report(r, std::nullopt, std::nullopt);
  EXPECT_EQ(
      text,
      "Diagnóstico do Morvik\nVersão: 0.2.5\nPlataforma: linux x86_64\nMotor do terminal: openpty 2.36\nBarreira do git: Landlock\n"
      "Projeto aberto: não\nAssistentes:\nProcessos sobrando: nenhum\n"
      "Agentes fora do Morvik (só informativo): 0\nDivergências entre painéis: nenhuma\nnota\n");
  // Compares the raw text instead of parsed JSON, so the key order and the nulls written for
  // absent values are checked too.
  EXPECT_EQ(json::to_text(r),
            R"({"versao":"0.2.5","plataforma":"linux x86_64","motor":"openpty 2.36","barreira_git":"Landlock",)"
            R"("projeto":{"aberto":false,"paineis":0,"nome":null},"clis":[],"sobrando":[],"fora":[],)"
            R"("divergencia":{"painel_sem_processo":[],"processo_sem_painel":[]},"erro_processos":null,)"
            R"("nota_windows":"nota"})");
}

// The same inputs go through both commands: the data answer keeps the full path and names, and the
// copied text hides them.
TEST_F(Diagnostics, TheTextHidesTheHomeTheUserAndAddressesWhichTheRecordKeeps) {
  morvik::test::TempDir home;
  morvik::test::write_script(home / "claude", "exit 0");
  morvik::test::EnvGuard env;
  env.set("HOME", home.path().string());
  env.set("USER", "fulano");
  env.set_search_path(home.path().string());
  register_commands();
  // Pane names come from the page and can hold anything, so they carry an address and the user
  // name into the report.
  const std::vector<std::string> telas = {"fulano@exemplo.com.br", "painel de fulano"};

  const auto json = report(telas);
  EXPECT_EQ(json["clis"][0]["caminho"], (home / "claude").string());
  EXPECT_EQ(json["divergencia"]["painel_sem_processo"], nlohmann::json(telas));
  const std::string redacted = text(telas);
  EXPECT_TRUE(redacted.contains("  - Claude Code: ~/claude\n")) << redacted;
  // The domain is looked for separately, since hiding just the user name would still leave the
  // rest of the address readable.
  for (const std::string& hidden : {std::string("fulano"), std::string("exemplo.com.br"), home.path().string()}) {
    EXPECT_FALSE(redacted.contains(hidden)) << redacted;
  }
  // The closing note is still the last line after redaction.
  EXPECT_TRUE(
      redacted.ends_with("No Linux, os processos que saíram da sessão do painel aparecem em \"Sobrando do Morvik\".\n"))
      << redacted;
}

// The barrier's line says which of the user's own drivers it lets sh start
// for: those that are shell, or that git fills in, never plain words.
TEST_F(Diagnostics, TheBarrierLineNamesWhatItLetsShStartFor) {
  morvik::test::TempDir home;
  morvik::test::EnvGuard env;
  // Git reads its global settings from this file and skips the system ones, so drivers set up on
  // the machine cannot change the line.
  env.set("GIT_CONFIG_GLOBAL", (home / "gitconfig").string());
  env.set("GIT_CONFIG_NOSYSTEM", "1");
  // The first driver is plain words and can run without a shell. The second has %f, which git
  // replaces with a file path before it hands the command to sh.
  morvik::test::write_file(home / "gitconfig",
                           "[filter \"lfs\"]\n\tprocess = tr a-z A-Z\n[filter \"gz\"]\n\tclean = gzip -c %f\n");
  morvik::test::LanguageGuard english(true);
  register_commands();

  const std::string line = report()["barreira_git"];
  // The gz driver is the sole addition at the end of the line; the check after it makes sure lfs
  // is not named anywhere.
  EXPECT_TRUE(line.ends_with("; the barrier lets /bin/sh start, for your filter.gz.clean")) << line;
  EXPECT_FALSE(line.contains("filter.lfs")) << line;
}

// A hooks folder or a driver of the user's that is a script has the barrier
// let its "#!" interpreter start: the line names it, with the setting.
TEST_F(Diagnostics, TheBarrierLineNamesTheInterpretersOfTheUsersScripts) {
  morvik::test::TempDir home;
  morvik::test::EnvGuard env;
  // The home has to point here because one driver below is written with "~", which resolves
  // against it.
  env.set("HOME", home.path().string());
  env.set("GIT_CONFIG_GLOBAL", (home / "gitconfig").string());
  env.set("GIT_CONFIG_NOSYSTEM", "1");
  std::filesystem::create_directories(home / "ganchos");
  morvik::test::write_script(home / "ganchos" / "pre-commit", "exit 0");
  // Git does not run a hook whose name ends in .sample, so the interpreter of this one must stay
  // out of the line.
  morvik::test::write_file(home / "ganchos" / "post-commit.sample", "#!/usr/bin/perl\n");
  for (const char* script : {"limpa", "com espaco"}) {
    morvik::test::write_file(home / script, "#!/bin/bash\ncat\n");
    // write_file leaves out the execute bits a driver script needs to be started by its path.
    std::filesystem::permissions(home / script, std::filesystem::perms::owner_all);
  }
  // The two drivers differ in how they name their script: one through "~", the other with inner
  // single quotes that keep the path with a space as one word for the shell.
  morvik::test::write_file(home / "gitconfig",
                           fmt::format("[core]\n\thooksPath = {}\n"
                                       "[filter \"meu\"]\n\tclean = ~/limpa\n"
                                       "[filter \"aspas\"]\n\tclean = \"'{}'\"\n",
                                       (home / "ganchos").string(), (home / "com espaco").string()));
  morvik::test::LanguageGuard english(true);
  register_commands();

  const std::string line = report()["barreira_git"];
  // The drivers come in the order of the file and the hooks folder last, although its setting is
  // written first. The hook script accounts for /bin/sh and the driver scripts for /bin/bash; the
  // setting's name appears in lower case.
  EXPECT_TRUE(
      line.ends_with("; the barrier lets /bin/bash start, for your filter.meu.clean"
                     "; the barrier lets /bin/bash start, for your filter.aspas.clean"
                     "; the barrier lets /bin/sh start, for your core.hookspath"))
      << line;
  EXPECT_FALSE(line.contains("perl")) << line;
}

}  // namespace
}  // namespace morvik::diagnostico
