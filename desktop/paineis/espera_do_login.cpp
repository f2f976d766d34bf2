#include "desktop/paineis/espera_do_login.hpp"

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <utility>

#include "core/agents/launch.hpp"
#include "core/base/idioma.hpp"
#include "core/base/json_record.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/caminho_do_login.hpp"
#include "core/workspace/agent_kind.hpp"
#include "core/workspace/layout.hpp"

namespace morvik::paineis {
namespace {

std::optional<AgentKind> agent_of(estado::AppState& st, const std::string& pane) {
  auto ws = st.workspace.lock();
  const auto* project = estado::find_project_of_pane(*ws, pane);
  if (project == nullptr) return std::nullopt;
  return workspace::pane_agent(project->layout, pane);
}

using Resposta = comandos::Depois<Resultado<PtySpawnResult>>;

// Touched on the window's thread alone.
struct HeldStart {
  std::shared_ptr<janela::AnyThreadApp> any;
  std::string pane;
  pty::TerminalSize asked;  // the size the start was asked for
  PaneView view;
  Resposta::Responde responde;
  bool told_why = false;
};

// The size the page last gave the pane while its start waited, taken for the start.
pty::TerminalSize take_held_size(estado::AppState& st, const HeldStart& start) {
  auto held = st.held_start_sizes.lock();
  const auto found = held->find(start.pane);
  if (found == held->end()) return start.asked;
  const auto size = found->second;
  held->erase(found);
  return size;
}

std::string waiting_for_login_shell_text(AgentKind agent) {
  return fmt::format(fmt::runtime(tr("esperando seu shell de login ({}) para achar {}…",
                                     "waiting for your login shell ({}) to find {}…")),
                     plataforma::login_shell_program(), workspace::agent_display_name(agent));
}

// On the window's thread: the start, or a wait for what still holds it.
void start_when_free(janela::App& app, const std::shared_ptr<HeldStart>& start) {
  const auto st = app.managed().get<estado::AppState>();
  if (!st) return;
  const auto again = [start] {
    start->any->on_ui_thread([start](janela::App& running) { start_when_free(running, start); });
  };
  AppUi now(app);
  if (start_waits_for_login_shell(*st, start->pane)) {
    // A slow profile can hold the start for tens of seconds.
    const auto agent = agent_of(*st, start->pane);
    if (agent && !std::exchange(start->told_why, true)) {
      now.emit(kEsperaDoPainel, json::to_text(EsperaDoPainel{start->pane, waiting_for_login_shell_text(*agent)}));
    }
    plataforma::when_login_shell_answered(again);
    return;
  }
  if (start_waits_for_opencode_probe(*st, start->pane)) {
    st->opencode_starts.when_probe_ended(again);
    return;
  }
  const auto size = take_held_size(*st, *start);
  auto started = pty_spawn(*st, now, start->pane, size.cols, size.rows, start->view);
  // The pane showed its agent starting; one that did not start has none.
  if (!started && !st->trackers.tracker_state(start->pane)) emit_agent_state(now, start->pane, std::nullopt);
  start->responde(std::move(started));
}

}  // namespace

bool start_waits_for_login_shell(estado::AppState& st, const std::string& pane) {
  if (plataforma::login_shell_answered() || st.pty.terminal_exists(pane)) return false;
  const auto agent = agent_of(st, pane);
  if (!agent) return false;
  // On this thread the lookup gives what is known so far and never waits.
  return !plataforma::which_with_pathext(agents::agent_program(*agent), plataforma::refresh_path_from_registry());
}

bool start_waits_for_opencode_probe(estado::AppState& st, const std::string& pane) {
  if (!st.opencode_starts.probing() || st.pty.terminal_exists(pane)) return false;
  return agent_of(st, pane) == AgentKind::opencode;
}

Resposta pty_spawn_when_free(janela::App& app, const std::string& pane, std::uint16_t cols, std::uint16_t rows,
                             PaneView view) {
  AppUi ui(app);
  emit_agent_state(ui, pane, agents::AgentState::starting);
  if (const auto st = app.managed().get<estado::AppState>()) {
    st->held_start_sizes.lock()->insert_or_assign(pane, pty::TerminalSize{cols, rows});
  }
  return Resposta::mais_tarde([any = app.any_thread(), pane, cols, rows, view](Resposta::Responde responde) {
    auto start = std::make_shared<HeldStart>(HeldStart{any, pane, {cols, rows}, view, std::move(responde)});
    any->on_ui_thread([start](janela::App& running) { start_when_free(running, start); });
  });
}

}  // namespace morvik::paineis
