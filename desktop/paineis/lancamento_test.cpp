/*
 * Starts panes in a temporary project world with scripted agent programs in place of the real
 * ones, then checks the traces a start or an exit leaves behind. One start touches several shared
 * places: the stored session, the tracker state, the resumed and pending marks, the terminal and
 * the events the UI receives, so the tests compare them together. Programs run in real terminals
 * on their own time, which is why a test waits for recorded arguments, output or an event before
 * it reads the result. The later tests follow the same pane further, through a user's answer about
 * a repository's agent, a queued prompt and the end of the process.
 */
#include "desktop/paineis/lancamento.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/agents/resume.hpp"
#include "core/base/arquivos.hpp"
#include "core/pty/submit.hpp"
#include "core/workspace/comandos_do_projeto.hpp"
#include "desktop/paineis/entrada.hpp"
#include "desktop/paineis/historico.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"
#include "desktop/paineis/test_paineis.hpp"
#include "tests/support/env.hpp"
#include "tests/support/fake_agents.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::paineis {
namespace {

using Args = std::vector<std::string>;

// Flag and value must be neighbours: {"--resume", "U"} matches, {"--resume", "x", "U"} does not.
// The bound is written i + 1 < size because size() - 1 would wrap around on an empty list.
bool has_pair(const Args& args, const std::string& flag, const std::string& value) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == flag && args[i + 1] == value) return true;
  }
  return false;
}

// Types into the pane's agent as the program does: the text, then Enter.
void type_into(test::PaneWorld& w, const std::string& pane, const std::string& text) {
  // The generation ties the typed steps to the terminal running now. A failed ASSERT in a void
  // helper leaves only the helper, so the calling test carries on and fails at its own next check.
  const auto generation = w.st->pty.terminal_exists(pane);
  ASSERT_TRUE(generation);
  w.st->sequencer.enqueue(pane, *generation, pty::typing_steps(text, w.st->pty.bracketed_paste(pane)));
}

std::optional<store::PaneSession> saved_session(test::PaneWorld& w, const std::string& pane) {
  // The outer value() unwraps the store's result, so nullopt here means the pane has no saved
  // session. The lock is a temporary and is released when the statement ends, so callers may lock
  // the store again at once.
  return w.st->store.lock()->get_pane_session(pane).value();
}

// The destructor body runs before the members are destroyed, so the terminals end while the fake
// agents' files and the language setting still exist. Portuguese is chosen here because the tests
// using this world compare Portuguese messages.
struct AgentWorld : test::PaneWorld {
  morvik::test::LanguageGuard pt{false};
  morvik::test::FakeAgents fakes;
  ~AgentWorld() { end_terminals(); }
  // Polls, since the child records its arguments some time after pty_spawn has returned. The
  // recorded list leaves out the program's name: its first entry is the first argument.
  bool started(std::string_view kind) {
    return morvik::test::wait_until([&] { return !fakes.argv(kind).empty(); });
  }
};

// Covers a first start and then a second call on the same running pane. The second call must
// neither start a child nor report a new state, and it answers with what the terminal has shown so
// far.
TEST(PtySpawn, StartsTheClaudePaneWithAFreshSessionItWillResume) {
  AgentWorld w;
  const std::string pane = w.open_pane(AgentKind::claude);
  const auto first = pty_spawn(*w.st, w.ui, pane, 100, 30);
  ASSERT_TRUE(first) << first.error().texto;
  EXPECT_EQ(json::to_text(*first), R"({"history":"","started":true})");
  ASSERT_TRUE(w.started("claude"));

  const auto session = saved_session(w, pane);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->agent, "claude");
  const Args argv = w.fakes.argv("claude");
  // The stored id and the id on the command line must be the same one; otherwise the next start
  // would ask Claude Code to resume a conversation it never opened.
  EXPECT_TRUE(has_pair(argv, "--session-id", session->session));
  EXPECT_TRUE(has_pair(argv, "--settings", (w.data / "sessions" / (pane + ".claude.json")).string()));
  EXPECT_TRUE(std::filesystem::exists(w.data / "sessions" / (pane + ".claude.json")));
  EXPECT_EQ(w.st->pty.terminal_size(pane), (pty::TerminalSize{100, 30}));
  EXPECT_EQ(w.st->trackers.tracker_state(pane), agents::AgentState::starting);
  EXPECT_EQ(w.ui.states(pane), Args{"starting"});
  EXPECT_FALSE(w.st->resumed_panes.lock()->contains(pane));
  EXPECT_NE(morvik::read_whole_file(w.data / "processos.json").value_or("").find(pane), std::string::npos);

  // Without this wait the second call could come before the child has written anything, and its
  // history would be empty.
  ASSERT_TRUE(w.wait_for_output(pane, "claude (fake) ready"));
  const auto again = pty_spawn(*w.st, w.ui, pane, 50, 10);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->started);
  EXPECT_NE(again->history.find("claude (fake) ready"), std::string::npos);
  EXPECT_EQ(w.ui.states(pane), Args{"starting"});
}

// A saved session is reused when its agent is the pane's agent and that agent can resume. In the
// other cases the stored row is dropped: Codex finding Claude's "U" starts afresh, ends with no
// saved session and is marked as pending.
TEST(PtySpawn, ResumesTheSavedSessionOfTheSameAgentOnly) {
  struct Case {
    const char* name;
    AgentKind agent;
    store::PaneSession saved;
    // The name the fake program records its arguments under, which can differ from the agent's own
    // name: Antigravity runs as "agy".
    std::string kind;
    std::function<bool(const Args&)> argv_ok;
    bool resumed;
    // What the store holds right after the start; nullopt means the old row was removed and
    // nothing has replaced it yet.
    std::optional<store::PaneSession> session_after;
    // Whether the pane waits in pending_sessions for its session id to become known. Claude needs
    // no such wait, as its id is chosen before the start and passed to it.
    bool discovers;
  };
  const Case cases[] = {
      {"claude resumes its own",
       AgentKind::claude,
       {"claude", "U"},
       "claude",
       [](const Args& a) {
         // Both halves matter: a start that passed the old id and a fresh one together would still
         // satisfy the first check.
         return has_pair(a, "--resume", "U") && std::count(a.begin(), a.end(), "--session-id") == 0;
       },
       true,
       store::PaneSession{"claude", "U"},
       false},
      {"codex resumes its own first",
       AgentKind::codex,
       {"codex", "C"},
       "codex",
       [](const Args& a) { return a.size() > 2 && a[0] == "resume" && a[1] == "C"; },
       true,
       store::PaneSession{"codex", "C"},
       false},
      {"codex does not take claude's",
       AgentKind::codex,
       {"claude", "U"},
       "codex",
       [](const Args& a) { return std::count(a.begin(), a.end(), "resume") == 0; },
       false,
       std::nullopt,
       true},
      {"antigravity never resumes",
       AgentKind::antigravity,
       {"antigravity", "G"},
       "agy",
       [](const Args& a) { return std::count(a.begin(), a.end(), "G") == 0; },
       false,
       std::nullopt,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so no session, mark or recorded argument carries over from the
    // case before.
    AgentWorld w;
    const std::string pane = w.open_pane(c.agent);
    // The agents keep the saved sessions, so a resumed one carries on rather
    // than exiting on a session it cannot find.
    morvik::test::write_file(
        w.fakes.dir() / "claude-home/projects" / agents::claude_project_folder_name(w.folder().string()) / "U.jsonl",
        R"({"type":"user","message":{"role":"user","content":"oi"}})"
        "\n");
    // Both conversation files are written in every case. When Codex ignores Claude's "U", the
    // cause is therefore the differing agent and not a missing file.
    morvik::test::write_file(w.fakes.dir() / "codex-home/sessions/2025/03/07/rollout-2025-03-07T14-05-10-C.jsonl",
                             R"({"type":"session_meta","payload":{"id":"C"}})"
                             "\n");
    ASSERT_TRUE(w.st->store.lock()->set_pane_session(pane, c.saved.agent, c.saved.session));
    ASSERT_TRUE(pty_spawn(*w.st, w.ui, pane, 80, 24));
    ASSERT_TRUE(w.started(c.kind));
    EXPECT_TRUE(c.argv_ok(w.fakes.argv(c.kind)));
    EXPECT_EQ(w.st->resumed_panes.lock()->contains(pane), c.resumed);
    EXPECT_EQ(saved_session(w, pane), c.session_after);
    EXPECT_EQ(w.st->pending_sessions.lock()->contains(pane), c.discovers);
  }
}

// A pane nobody typed into saved the session it was started with, but Claude
// Code files a conversation only at its first prompt: resumed, it would end on
// "No conversation found" before a fresh one opened.
TEST(PtySpawn, AClaudeSessionWhoseFileHoldsNoPromptStartsAfresh) {
  // The second case has a file with valid entries but no user message, so checking merely that the
  // file exists would not be enough to pass.
  const struct {
    const char* name;
    std::optional<std::string> file;
  } cases[] = {
      {"no file", std::nullopt},
      {"entries but no prompt",
       R"({"type":"file-history-snapshot","messageId":"m","snapshot":{"trackedFileBackups":{}}})"
       "\n"
       R"({"type":"summary","summary":"Nada","leafUuid":"l"})"
       "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentWorld w;
    const std::string pane = w.open_pane(AgentKind::claude);
    if (c.file) {
      morvik::test::write_file(
          w.fakes.dir() / "claude-home/projects" / agents::claude_project_folder_name(w.folder().string()) / "U.jsonl",
          *c.file);
    }
    // Only the session is saved, with no mark that the pane took a request. With that mark set,
    // the start resumes even without a file, as the test of a resumed agent that dies shows.
    ASSERT_TRUE(w.st->store.lock()->set_pane_session(pane, "claude", "U"));
    ASSERT_TRUE(pty_spawn(*w.st, w.ui, pane, 80, 24));
    ASSERT_TRUE(w.started("claude"));
    ASSERT_TRUE(w.wait_for_output(pane, "claude (fake) ready")) << w.scrollback(pane);
    const Args argv = w.fakes.argv("claude");
    EXPECT_EQ(std::count(argv.begin(), argv.end(), "--resume"), 0);
    const auto session = saved_session(w, pane);
    ASSERT_TRUE(session);
    EXPECT_NE(session->session, "U");
    EXPECT_TRUE(has_pair(argv, "--session-id", session->session));
    EXPECT_FALSE(w.st->resumed_panes.lock()->contains(pane));
    // The wait for the ready line above gives this check its weight: by then the agent has written
    // its output, so the absence is not just an early look.
    EXPECT_FALSE(w.scrollback(pane).contains("No conversation found"));
  }
}

// The pane runs Codex but holds Claude's session, which a successful start would have dropped.
// Finding it intact shows that a failed start leaves the store as it was.
TEST(PtySpawn, AMissingAgentChangesNothing) {
  AgentWorld w;
  morvik::test::TempDir empty;
  morvik::test::EnvGuard env;
  // Set once the world is built, so the empty directory replaces whatever search path was in force
  // and no agent program can be found.
  env.set_search_path(empty.path().string());
  const std::string pane = w.open_pane(AgentKind::codex);
  ASSERT_TRUE(w.st->store.lock()->set_pane_session(pane, "claude", "U"));
  const auto answer = pty_spawn(*w.st, w.ui, pane, 80, 24);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().texto, "Codex não encontrado no PATH");
  EXPECT_EQ(saved_session(w, pane), (store::PaneSession{"claude", "U"}));
  EXPECT_FALSE(w.st->pty.terminal_exists(pane));
  EXPECT_FALSE(w.st->trackers.tracker_state(pane));
  EXPECT_FALSE(w.st->pending_sessions.lock()->contains(pane));
  EXPECT_TRUE(w.ui.states(pane).empty());
}

// Calls spawn_agent_in_pane directly, because pty_spawn has no parameter for a model. The name is
// refused before any child runs, so the saved session survives and the null state callback is not
// needed.
TEST(PtySpawn, AModelThatWouldReadAsAFlagStartsNothing) {
  AgentWorld w;
  const std::string pane = w.open_pane(AgentKind::opencode);
  ASSERT_TRUE(w.st->store.lock()->set_pane_session(pane, "opencode", "S"));
  PaneLaunchRequest request;
  request.folder = w.project.path();
  request.agent = AgentKind::opencode;
  request.model = "--port";
  const auto answer = spawn_agent_in_pane(*w.st, nullptr, pane, std::move(request), 80, 24);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().texto,
            "modelo \"--port\" recusado: um nome de modelo não começa com \"-\" nem tem espaços ou caracteres de "
            "controle");
  EXPECT_FALSE(w.st->pty.terminal_exists(pane));
  EXPECT_EQ(saved_session(w, pane), (store::PaneSession{"opencode", "S"}));
  EXPECT_TRUE(w.fakes.argv("opencode").empty());
}

// The repository's file names the agent, so the pane gets a shell and a notice while one question
// waits for the user. The start still counts as a success: the notice comes back as the history,
// and no agent is tracked.
TEST(PtySpawn, TheFirstPaneAgentARepositoryChoseWaitsForTheUsersWord) {
  AgentWorld w;
  const std::string pane = w.open_pane(AgentKind::opencode);
  morvik::test::write_file(w.folder() / ".morvik/projeto.json", R"({"agentePadrao": "opencode"})");
  const auto answer = pty_spawn(*w.st, w.ui, pane, 80, 24);
  ASSERT_TRUE(answer) << answer.error().texto;
  EXPECT_EQ(answer->history,
            pane_notice_line("O projeto.json deste repositório escolhe OpenCode para este painel, que roda sem pedir "
                             "aprovação; ele só começa depois que você permitir os comandos do projeto. Até lá o "
                             "painel abre um terminal."));
  EXPECT_TRUE(w.st->pty.terminal_exists(pane)) << "the pane opens a shell";
  EXPECT_FALSE(w.st->trackers.tracker_state(pane));
  EXPECT_EQ(w.ui.payloads("comandos-do-projeto").size(), 1u);
  ASSERT_EQ(project_commands_questions(*w.st).size(), 1u);
  EXPECT_TRUE(w.fakes.argv("opencode").empty());

  // Nothing ends the shell while the agent waits; allowed as shown, the
  // shell ends and the pane's next start runs the agent.
  EXPECT_TRUE(release_panes_held_for_their_agent(*w.st, {}, w.folder()).reiniciar.empty());
  EXPECT_TRUE(w.st->pty.terminal_exists(pane));
  const auto config = workspace::load_project_json(w.folder());
  ASSERT_TRUE(config);
  // The digests confirmed below are computed from this same list, so what the user agrees to is
  // the text as shown, flags included.
  ASSERT_EQ(workspace::comandos_do_projeto(*config).agentes, std::vector<std::string>{"agentePadrao: opencode --auto"});
  ASSERT_TRUE(workspace::confirmar_comandos(*w.st->store.lock(), w.folder(),
                                            workspace::digestos_dos_comandos(workspace::comandos_do_projeto(*config))));
  // Releasing ends the shell and names the pane to restart, but does not start the agent; that
  // takes the pty_spawn that follows.
  EXPECT_EQ(release_panes_held_for_their_agent(*w.st, {}, w.folder()).reiniciar, std::vector<std::string>{pane});
  EXPECT_FALSE(w.st->pty.terminal_exists(pane));
  ASSERT_TRUE(pty_spawn(*w.st, w.ui, pane, 80, 24));
  ASSERT_TRUE(w.started("opencode"));
  EXPECT_EQ(w.fakes.argv("opencode").front(), "--auto");
  EXPECT_TRUE(release_panes_held_for_their_agent(*w.st, {}, w.folder()).reiniciar.empty())
      << "the agent's pane is no shell";
}

// An answer about the agent a repository chose for the first pane, given
// while that pane runs a shell in its place: a shell the user is using runs
// on, and the pane's header says it is a shell; the agent allowed gets the
// pane only from a shell left alone, else a new pane beside it.
TEST(PtySpawn, AnAnswerAboutTheRepositorysAgentLeavesAShellInUseRunning) {
  using Use = std::function<void(AgentWorld&, const std::string&)>;
  const Use left_alone = [](AgentWorld&, const std::string&) {};
  // Goes through the pane's own input path and sends no Enter, so nothing runs. Text left on the
  // shell's input line is already enough to count as use.
  const Use typed_into = [](AgentWorld& w, const std::string& pane) {
    ASSERT_TRUE(pty_write(*w.st, w.ui, pane, "echo oi"));
  };
  // Started as the shell's start files might, with nothing typed.
  const Use job_in_front = [](AgentWorld& w, const std::string& pane) {
    // The empty quotes keep the echoed command line from matching: the terminal shows em-fr""ente
    // as typed, and only the running job prints em-frente. The exec leaves sleep in the
    // foreground, and writing straight to the terminal bypasses pty_write, so only the job can
    // reveal the use.
    ASSERT_TRUE(w.st->pty.write_terminal(pane, "sh -c 'echo em-fr\"\"ente; exec sleep 300'\r"));
    ASSERT_TRUE(w.wait_for_output(pane, "em-frente"));
  };
  struct Case {
    const char* name;
    Use use;
    bool allowed;
    // True when the terminal keeps the generation it had before the answer, so a shell that was
    // ended and replaced would not pass.
    bool shell_runs_on;
    // True when the layout gains a second pane for the allowed agent because the first one stays a
    // shell.
    bool agent_beside;
  };
  const Case cases[] = {
      {"left alone, allowed", left_alone, true, false, false},
      {"typed into, allowed", typed_into, true, true, true},
      {"a job in front, allowed", job_in_front, true, true, true},
      {"left alone, refused", left_alone, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    morvik::test::EnvGuard env;
    // A fixed shell and prompt give the wait below an exact text to look for. They are set before
    // the world is built, so its terminals inherit them, and the guard outlives the world.
    env.set("SHELL", "/bin/sh");
    env.set("PS1", "pronto> ");
    AgentWorld w;
    const std::string pane = w.open_pane(AgentKind::opencode);
    const std::int64_t project = w.st->workspace.lock()->tabs.front().id;
    morvik::test::write_file(w.folder() / ".morvik/projeto.json", R"({"agentePadrao": "opencode"})");
    ASSERT_TRUE(pty_spawn(*w.st, w.ui, pane, 80, 24));
    const auto shell = w.st->pty.terminal_exists(pane);
    ASSERT_TRUE(shell);
    // The prompt shows that the shell has finished starting and sits idle, so whatever happens
    // next comes from the case's own use.
    ASSERT_TRUE(w.wait_for_output(pane, "pronto> ")) << w.scrollback(pane);
    c.use(w, pane);

    PaineisDoAgente answer;
    if (c.allowed) {
      const auto config = workspace::load_project_json(w.folder());
      ASSERT_TRUE(config);
      ASSERT_TRUE(workspace::confirmar_comandos(
          *w.st->store.lock(), w.folder(), workspace::digestos_dos_comandos(workspace::comandos_do_projeto(*config))));
      answer = release_panes_held_for_their_agent(*w.st, {}, w.folder());
    } else {
      // A refusal ends nothing: the shell runs on, and only the layout changes, losing the pane's
      // agent so that it shows as a shell.
      answer = show_held_panes_as_shells(*w.st, w.folder());
    }
    const store::Node layout = w.st->workspace.lock()->tabs.front().layout;
    EXPECT_EQ(w.st->pty.terminal_exists(pane) == shell, c.shell_runs_on);
    EXPECT_EQ(answer.reiniciar, c.shell_runs_on ? Args{} : Args{pane});
    // For "typed into, allowed" the pane loses its agent, nothing needs a restart and the changed
    // layout is returned. For "left alone, allowed" the pane keeps OpenCode, is listed for a
    // restart, and no layout is returned.
    EXPECT_EQ(workspace::pane_agent(layout, pane), c.shell_runs_on ? std::nullopt : std::optional(AgentKind::opencode));
    const std::vector<LayoutDoProjeto> changed{{project, layout}};
    EXPECT_EQ(answer.layouts, c.shell_runs_on ? changed : std::vector<LayoutDoProjeto>{});
    // The layout in memory and the stored one must agree in every case, or the panes would differ
    // after the project is opened again.
    EXPECT_EQ(w.st->store.lock()->load_layout(project).value(), std::optional(layout));
    const auto panes = workspace::pane_ids(layout);
    EXPECT_EQ(panes.size(), c.agent_beside ? 2u : 1u);
    // EXPECT does not stop the test, so the size is checked again here before panes[1] is read.
    if (!c.agent_beside || panes.size() != 2) continue;
    EXPECT_EQ(workspace::pane_agent(layout, panes[1]), AgentKind::opencode);
    ASSERT_TRUE(pty_spawn(*w.st, w.ui, panes[1], 80, 24));
    EXPECT_TRUE(w.started("opencode"));
  }
}

TEST(PtySpawn, RefusesPanesItDoesNotOpen) {
  morvik::test::LanguageGuard en(true);
  test::PaneWorld w;
  EXPECT_EQ(pty_spawn(*w.st, w.ui, "nowhere", 80, 24).error().texto, "pane does not belong to any open project");
  const std::string pane = w.open_pane(AgentKind::claude);
  (*w.st->pane_roles.lock())[pane] = estado::TaskPane{1, 2};
  // This pane is in an open project and has an agent, so its entry in pane_roles is what causes
  // the refusal: a task's terminal is not the UI's to start.
  EXPECT_EQ(pty_spawn(*w.st, w.ui, pane, 80, 24).error().texto, "este terminal é iniciado pela missão");
  EXPECT_FALSE(w.st->pty.terminal_exists(pane));
}

// A new shell can come with old output: started is true and the history is not empty. The stray
// byte 0xFF is not valid UTF-8 and comes back as the replacement character, EF BF BD, since the
// answer is sent on as JSON.
TEST(PtySpawn, APaneWithoutAgentOpensAShellAndReplaysItsHistory) {
  test::PaneWorld w;
  const std::string pane = w.open_pane();
  ASSERT_TRUE(w.st->store.lock()->save_scrollback(pane, "earlier \xff"));
  const auto answer = pty_spawn(*w.st, w.ui, pane, 80, 24);
  ASSERT_TRUE(answer) << answer.error().texto;
  EXPECT_EQ(*answer, (PtySpawnResult{"earlier \xEF\xBF\xBD", true}));
  EXPECT_TRUE(w.st->pty.terminal_exists(pane));
  EXPECT_FALSE(w.st->trackers.tracker_state(pane));
  EXPECT_EQ(saved_session(w, pane), std::nullopt);
  EXPECT_TRUE(w.ui.states(pane).empty());
}

// An agent that draws its whole screen at once and then waits in silence, as
// a resumed one may: the tracker saw that screen, so once quiet the prompt
// queued for it is released and typed.
TEST(PtySpawn, AnAgentThatDrawsItsScreenAtOnceGetsItsQueuedPromptOnceQuiet) {
  AgentWorld w;
  // The script prints "recebi" only after it has read "olá", so that word in the output proves the
  // prompt reached the agent.
  w.fakes.scenario("claude", {"raw", "print pronto", "until olá", "print recebi", "idle"});
  const std::string pane = w.open_pane(AgentKind::claude);
  ASSERT_TRUE(pty_spawn(*w.st, w.ui, pane, 80, 24));
  // Sent right after the start, while the agent is not ready yet, so the text is queued rather
  // than typed.
  type_prompt_in_pane(*w.st, pane, "olá");
  // Its last drawing: the input box it reads from.
  ASSERT_TRUE(w.wait_for_output(pane, "❯"));
  // The screen is drawn before its output event reaches the tracker.
  std::uint64_t quiet = 0;
  // Moves the tracker's clock reading ahead by kQuietMs instead of sleeping. The time is taken
  // anew on each poll, so output that arrives late cannot leave it too early, and the last value
  // is reused for apply_quiet.
  EXPECT_TRUE(morvik::test::wait_until([&] {
    quiet = agents::tracker_now_ms(w.st->clock) + agents::kQuietMs;
    return w.st->trackers.panes_needing_prompt_check(quiet) == Args{pane};
  }));
  const auto released = w.st->trackers.apply_quiet(quiet, {{pane, {}}});
  ASSERT_EQ(released.size(), 1u);
  ASSERT_EQ(released.front().released, Args{"olá\r"});
  // apply_quiet only hands back the released text, Enter included; typing it is left to the
  // caller.
  type_into(w, pane, released.front().released.front());
  EXPECT_TRUE(w.wait_for_output(pane, "recebi"));
}

TEST(TerminalExit, AResumedAgentThatDiesWhileStartingForgetsItsSession) {
  AgentWorld w;
  const std::string pane = w.open_pane(AgentKind::claude);
  // A session the pane saw take its request, whose file Claude Code has since
  // cleaned away: Claude Code ends at once.
  ASSERT_TRUE(w.st->store.lock()->set_pane_session(pane, "claude", "U"));
  // This mark makes the start try "--resume U" although no conversation file exists. Without it
  // the pane would open a fresh session and the failure under test would not occur.
  ASSERT_TRUE(w.st->store.lock()->set_pane_request_taken(pane, true));
  ASSERT_TRUE(pty_spawn(*w.st, w.ui, pane, 80, 24));
  // The exit's agent state follows its pty-exit event, so wait for the state.
  ASSERT_TRUE(morvik::test::wait_until([&] {
    const auto states = w.ui.states(pane);
    return !states.empty() && states.back() == "exited";
  }));
  const nlohmann::json expected_exit{{"code", 1}, {"pane", pane}, {"retomadaFalhou", true}};
  // Comparing the whole list also checks that the exit is reported once. The code 1 and
  // retomadaFalhou come from the failed resume, and the session is then forgotten so that the next
  // start does not fail the same way.
  EXPECT_EQ(w.ui.payloads("pty-exit"), std::vector<nlohmann::json>{expected_exit});
  EXPECT_EQ(w.ui.states(pane), (Args{"starting", "exited"}));
  EXPECT_EQ(saved_session(w, pane), std::nullopt);
  EXPECT_FALSE(w.st->resumed_panes.lock()->contains(pane));
  EXPECT_NE(w.st->store.lock()->load_scrollback(pane).value().value_or("").find("No conversation found"),
            std::string::npos);
  EXPECT_EQ(w.st->trackers.tracker_state(pane), agents::AgentState::exited);
}

TEST(TerminalExit, AnAgentThatWasReadyKeepsItsSession) {
  AgentWorld w;
  w.fakes.scenario("claude", {"raw", "read", "exit 0"});
  const std::string pane = w.open_pane(AgentKind::claude);
  ASSERT_TRUE(pty_spawn(*w.st, w.ui, pane, 80, 24));
  ASSERT_TRUE(w.started("claude"));
  const auto session = saved_session(w, pane);
  // The scripted agent only reads and exits, so the test reports a finished turn itself. That
  // takes the pane past its starting state, and a later exit no longer counts as a failed resume.
  w.st->trackers.apply_hook_event(pane, agents::HookKind::stop);
  // The input box shows that the agent is reading; text typed earlier could arrive before it has
  // set up its terminal.
  ASSERT_TRUE(w.wait_for_output(pane, "❯"));
  type_into(w, pane, "quit\r");
  ASSERT_TRUE(morvik::test::wait_until([&] { return !w.ui.payloads("pty-exit").empty(); }));
  EXPECT_EQ(w.ui.payloads("pty-exit").front()["retomadaFalhou"], false);
  EXPECT_EQ(saved_session(w, pane), session);
}

// The exit event goes out for a terminal in no project too, but without an agent there is no state
// to report, and its output is not written to the store.
TEST(TerminalExit, APaneOutsideEveryProjectIsReportedButNotKept) {
  test::PaneWorld w;
  ASSERT_TRUE(w.run_in("loose", {"true"}));
  ASSERT_TRUE(morvik::test::wait_until([&] { return !w.ui.payloads("pty-exit").empty(); }));
  EXPECT_EQ(w.ui.payloads("pty-exit").front(),
            (nlohmann::json{{"code", 0}, {"pane", "loose"}, {"retomadaFalhou", false}}));
  EXPECT_TRUE(w.ui.states("loose").empty());
  EXPECT_EQ(w.st->store.lock()->load_scrollback("loose").value(), std::nullopt);
}

}  // namespace
}  // namespace morvik::paineis
