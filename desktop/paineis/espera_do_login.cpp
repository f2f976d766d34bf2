#include "desktop/paineis/espera_do_login.hpp"

#include <optional>
#include <utility>

#include "core/agents/launch.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/caminho_do_login.hpp"
#include "core/workspace/layout.hpp"

namespace morvik::paineis {

bool start_waits_for_login_shell(estado::AppState& st, const std::string& pane) {
  if (plataforma::login_shell_answered() || st.pty.terminal_exists(pane)) return false;
  std::optional<AgentKind> agent;
  {
    auto ws = st.workspace.lock();
    const auto* project = estado::find_project_of_pane(*ws, pane);
    if (project == nullptr) return false;
    agent = workspace::pane_agent(project->layout, pane);
  }
  if (!agent) return false;
  // On this thread the lookup gives what is known so far and never waits.
  return !plataforma::which_with_pathext(agents::agent_program(*agent), plataforma::refresh_path_from_registry());
}

comandos::Depois<Resultado<PtySpawnResult>> pty_spawn_after_login_shell(janela::App& app, const std::string& pane,
                                                                        std::uint16_t cols, std::uint16_t rows,
                                                                        PaneView view) {
  using Resposta = comandos::Depois<Resultado<PtySpawnResult>>;
  AppUi ui(app);
  emit_agent_state(ui, pane, agents::AgentState::starting);
  return Resposta::mais_tarde([any = app.any_thread(), pane, cols, rows, view](Resposta::Responde responde) {
    plataforma::when_login_shell_answered([any, pane, cols, rows, view, responde = std::move(responde)] {
      any->on_ui_thread([pane, cols, rows, view, responde](janela::App& running) {
        const auto st = running.managed().get<estado::AppState>();
        if (!st) return;
        AppUi now(running);
        auto started = pty_spawn(*st, now, pane, cols, rows, view);
        // The pane showed its agent starting; one that did not start has none.
        if (!started && !st->trackers.tracker_state(pane)) emit_agent_state(now, pane, std::nullopt);
        responde(std::move(started));
      });
    });
  });
}

}  // namespace morvik::paineis
