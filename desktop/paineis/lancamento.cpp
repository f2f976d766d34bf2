#include "desktop/paineis/lancamento.hpp"

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "core/agents/launch.hpp"
#include "core/base/arquivos.hpp"
#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/base/utf8.hpp"
#include "core/base/uuid.hpp"
#include "core/plataforma/processos.hpp"
#include "core/workspace/agent_kind.hpp"
#include "core/workspace/layout.hpp"
#include "desktop/paineis/mcp_missao.hpp"
#include "desktop/paineis/navegador_do_agente.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"
#include "desktop/paineis/sessao_retomavel.hpp"

namespace morvik::paineis {
namespace {

// How long a page joining an assistant's run waits for the end of a process
// whose terminal is already gone to be recorded.
constexpr std::chrono::milliseconds kEndReportWait{1000};

struct SessionChoice {
  std::string fresh_id;
  std::optional<store::PaneSession> previous;  // to put back when the start fails
  std::optional<std::string> resumed;
};

SessionChoice choose_session(estado::AppState& st, const std::string& pane, AgentKind agent,
                             const std::filesystem::path& folder) {
  SessionChoice choice{uuid_v4(), std::nullopt, std::nullopt};
  auto store = st.store.lock();
  if (auto saved = store->get_pane_session(pane); saved && *saved) choice.previous = **saved;
  // Claude Code's session is recorded at its start, prompt or not; Codex's
  // and OpenCode's only once the agent filed one.
  const bool worth_resuming = agent != AgentKind::claude || keep_session_to_resume(*store, pane, folder);
  if (agent != AgentKind::antigravity && worth_resuming && choice.previous &&
      choice.previous->agent == agent_kind_name(agent)) {
    choice.resumed = choice.previous->session;
  }
  if (!choice.resumed) {
    (void)store->set_pane_request_taken(pane, false);
    if (agent == AgentKind::claude) {
      // Unrecorded, the pane starts a fresh session next time instead of resuming.
      (void)store->set_pane_session(pane, agent_kind_name(agent), choice.fresh_id);
    } else {
      (void)store->delete_pane_session(pane);
    }
  }
  return choice;
}

void put_session_back(estado::AppState& st, const std::string& pane, const std::optional<store::PaneSession>& saved) {
  auto store = st.store.lock();
  if (saved) {
    // Unrecorded, the pane starts a fresh session next time instead of resuming.
    (void)store->set_pane_session(pane, saved->agent, saved->session);
  } else {
    (void)store->delete_pane_session(pane);
  }
}

Resultado<void> write_launch_files(const agents::AgentLaunch& launch) {
  for (const auto& [path, content] : launch.files) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return falha(erro_do_sistema(error));
    if (auto written = gravar_se_mudou(path, content); !written) return written;
  }
  return {};
}

std::optional<pty::PtyCommand> compose_command(std::optional<pty::PtyCommand> requested,
                                               std::optional<agents::AgentLaunch> launch) {
  if (!launch) return requested;
  if (!requested) return pty::PtyCommand{std::move(launch->program), std::move(launch->args)};
  // The agent runs behind the requested command as its positional arguments.
  requested->args.push_back(std::move(launch->program));
  for (auto& arg : launch->args) requested->args.push_back(std::move(arg));
  return requested;
}

std::string with_causes(const pty::PtyError& error) {
  std::string text = error.message();
  if (const Erro* cause = error.cause()) text += ": " + cause->texto;
  return text;
}

Erro start_error(AgentKind agent, const pty::PtyError& error) {
  const std::string_view name = workspace::agent_display_name(agent);
  log::warn("app_lib", "falha ao iniciar {}: {}", name, with_causes(error));
  if (error.kind() == pty::PtyError::Kind::not_found) {
    return Erro{fmt::format(fmt::runtime(tr("{} não encontrado no PATH", "{} not found in PATH")), name)};
  }
  return Erro{fmt::format(fmt::runtime(tr("não foi possível iniciar {}: {}", "could not start {}: {}")), name,
                          with_causes(error))};
}

}  // namespace

void register_pane_child(estado::AppState& st, const std::string& pane) {
  diagnostico::register_pane_process(
      st.process_registry, pane, [&st](const std::string& p) { return st.pty.terminal_pid(p); },
      [](std::uint32_t pid) { return plataforma::process_start_time(pid); });
}

Resultado<PtySpawnResult> spawn_agent_in_pane(estado::AppState& st, const AgentStateCallback& on_state,
                                              const std::string& pane, PaneLaunchRequest request, std::uint16_t cols,
                                              std::uint16_t rows) {
  std::optional<estado::KeyedLocks::Guard> pane_lock(st.keyed_locks.acquire(pane));
  if (st.pty.terminal_exists(pane)) return pty_running_reply(st, pane);

  if (!request.immediate_start) {
    const auto before = st.trackers.tracker_state(pane);
    st.trackers.remove_tracker(pane);
    // An agent that never got past starting leaves nothing worth resuming.
    if (before == agents::AgentState::starting) (void)st.store.lock()->delete_pane_session(pane);
  }

  std::string history;
  {
    auto saved = st.store.lock()->load_scrollback(pane);
    if (!saved) return std::unexpected(saved.error());
    history = saved->value_or(std::string()) + request.notice;
  }

  std::optional<SessionChoice> session;
  std::optional<agents::AgentLaunch> launch;
  std::vector<std::string> warnings;
  bool discovers_session = false;
  const std::uint64_t launched_ms = agents::tracker_now_ms(st.clock);
  if (request.agent) {
    if (auto model = agents::check_launch_model(request.model); !model) return std::unexpected(model.error());
    session = choose_session(st, pane, *request.agent, request.folder);
    discovers_session = !session->resumed &&
                        (*request.agent == AgentKind::codex || *request.agent == AgentKind::opencode);
    launch = agents::agent_launch_args(*request.agent, {.pane = pane,
                                                        .exe = st.exe_path,
                                                        .sessions_dir = st.sessions_dir,
                                                        .new_session_id = session->fresh_id,
                                                        .resume_session = session->resumed,
                                                        .model = request.model,
                                                        .effort = request.effort});
    warnings = browser_args_for_agent(st, pane, *request.agent, *launch);
    preparar_mcp_do_painel(st, pane, *request.agent, *launch);
    if (auto written = write_launch_files(*launch); !written) {
      put_session_back(st, pane, session->previous);
      return std::unexpected(written.error());
    }
  }

  std::vector<std::pair<std::string, std::string>> env = launch ? launch->env : decltype(env){};
  env.insert(env.end(), request.env.begin(), request.env.end());
  // The tracker is there before the agent: an agent that drew its whole
  // screen, or ended, before it existed would stay starting for good, and the
  // prompt queued for it would never be typed.
  if (request.agent) st.opencode_starts.insert_tracker(pane, *request.agent);
  // Claude Code takes a kill soon after its start for a crash: every close hangs it up first.
  const auto hang_up_grace = request.agent ? agents::agent_hang_up_grace(*request.agent) : std::chrono::milliseconds(0);
  auto started = st.pty.spawn_terminal(pane, {.cwd = request.folder,
                                              .cwd_fd = request.folder_fd,
                                              .command = compose_command(std::move(request.command), launch),
                                              .env = std::move(env),
                                              .history = history,
                                              .cols = cols,
                                              .rows = rows,
                                              .drawn = request.drawn,
                                              .hang_up_grace = hang_up_grace});
  if (!started) {
    if (request.agent) st.trackers.remove_tracker(pane);
    if (session) put_session_back(st, pane, session->previous);
    if (started.error().kind() == pty::PtyError::Kind::already_running) return pty_running_reply(st, pane);
    if (!request.agent) return std::unexpected(started.error().to_erro());
    return std::unexpected(start_error(*request.agent, started.error()));
  }

  register_pane_child(st, pane);
  st.last_input.lock()->erase(pane);
  {
    auto resumed = st.resumed_panes.lock();
    if (session && session->resumed) {
      resumed->insert(pane);
    } else {
      resumed->erase(pane);
    }
  }
  if (request.agent) {
    if (request.immediate_start) {
      st.launches.lock()->erase(pane);
      auto discoveries = st.pending_sessions.lock();
      if (discovers_session) {
        (*discoveries)[pane] = estado::PendingSession{utf8_lossy(request.folder.native()), *request.agent,
                                                      static_cast<std::int64_t>(launched_ms)};
      } else {
        discoveries->erase(pane);
      }
    } else {
      st.pending_sessions.lock()->erase(pane);
      (*st.launches.lock())[pane] = estado::PaneLaunch{request.folder, *request.agent, session->resumed.has_value(),
                                                       *request.agent == AgentKind::claude && !session->resumed,
                                                       static_cast<std::int64_t>(launched_ms)};
    }
    pane_lock.reset();
    if (on_state) on_state(pane, agents::AgentState::starting);
  }
  return PtySpawnResult{utf8_lossy(history) + browser_warning_lines(warnings), true};
}

namespace {

std::string not_in_open_project_text() {
  return std::string(tr("painel não pertence a nenhum projeto aberto", "pane does not belong to any open project"));
}

bool still_in_open_project(estado::AppState& st, const std::string& pane) {
  auto ws = st.workspace.lock();
  return estado::find_project_of_pane(*ws, pane) != nullptr;
}

}  // namespace

Resultado<PtySpawnResult> pty_spawn(estado::AppState& st, Ui& ui, const std::string& pane, std::uint16_t cols,
                                    std::uint16_t rows, PaneView view) {
  if (st.pty.terminal_exists(pane)) {
    // The page (re)joins a running terminal: what it was handed before is
    // in the history it gets now, not waiting to be drawn.
    if (view == PaneView::draws) st.pty.set_output_drawn(pane, true);
    return pty_running_reply(st, pane);
  }
  if (auto ended = st.assistant_runs.end_of(pane, kEndReportWait)) {
    return PtySpawnResult{utf8_lossy(ended->scrollback), false, ended->code};
  }
  if (st.pane_roles.lock()->contains(pane)) return falha("este terminal é iniciado pela missão");
  PaneLaunchRequest request;
  bool first_pane = false;
  {
    auto ws = st.workspace.lock();
    const auto* project = estado::find_project_of_pane(*ws, pane);
    if (project == nullptr) return falha(not_in_open_project_text());
    request.folder = project->path;
    request.agent = workspace::pane_agent(project->layout, pane);
    request.drawn = view == PaneView::draws;
    first_pane = workspace::pane_ids(project->layout).front() == pane;
  }
  const std::filesystem::path folder = request.folder;
  // The first pane's agent may be the one the repository's file chose: until
  // the user allows it the pane opens as if the file had not chosen one.
  const std::optional<std::string> held =
      request.agent && first_pane ? repository_agent_held(st, folder, *request.agent) : std::nullopt;
  if (held) {
    request.agent.reset();
    request.notice = pane_notice_line(*held);
  }
  const bool agent = request.agent.has_value();
  const auto on_state = [&ui](const std::string& p, std::optional<agents::AgentState> state) {
    emit_agent_state(ui, p, state);
  };
  auto spawned = spawn_agent_in_pane(st, on_state, pane, std::move(request), cols, rows);
  // The project's close may have torn its panes down between the check above
  // and the spawn; a terminal there now would outlive its tab. A close that
  // comes after this look finds the terminal and ends it itself.
  if (spawned && !still_in_open_project(st, pane)) {
    release_pane_terminal(st, on_state, pane, false);
    return falha(not_in_open_project_text());
  }
  if (spawned && spawned->started && agent) ask_if_browser_tools_pending(ui, st, folder);
  if (spawned && spawned->started && held) {
    hold_project_commands_question(st, folder);
    ask_project_commands(ui, st, folder);
  }
  return spawned;
}

}  // namespace morvik::paineis
