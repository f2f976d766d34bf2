#include "desktop/missoes/comandos/comandos_missao.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/git/repositorio.hpp"
#include "desktop/estado/arquivos_do_painel.hpp"
#include "desktop/estado/pasta_morvik.hpp"
#include "desktop/estado/recusa_do_git.hpp"
#include "desktop/missoes/consolidacao/conflito.hpp"
#include "desktop/missoes/dados/aceites.hpp"
#include "desktop/missoes/dados/fechamento.hpp"
#include "desktop/missoes/dados/paineis_da_missao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/dados/visao.hpp"
#include "desktop/missoes/git/limpeza.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/plano/edicao_plano.hpp"
#include "desktop/missoes/plano/inicio_missao.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"

namespace morvik::missoes {
namespace {

using comandos::app_handle;
using comandos::arg;
using comandos::estado;
using estado::AppState;

// Changes the held mission with `change` under the missions and store locks,
// then emits and answers its view.
template <class Change>
Resultado<MissionView> change_and_emit(AppState& st, const MissionCallbacks& callbacks, std::int64_t id,
                                       Change&& change) {
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(id);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    auto store = st.store.lock();
    if (auto changed = change(*store, found->second); !changed) return std::unexpected(changed.error());
  }
  auto view = view_or_not_open(st, id);
  if (view) callbacks.mission_changed(*view);
  return view;
}

Resultado<comandos::JsonDe<MissionView>> as_json(const Resultado<MissionView>& view) {
  if (!view) return std::unexpected(view.error());
  return comandos::JsonDe<MissionView>{mission_view_to_json(*view)};
}

// A closed mission's last view, its panes and where they worked.
struct ClosedMission {
  std::vector<std::string> panes;
  MissionView view;
  std::filesystem::path project;
  std::optional<std::string> base_branch;
  std::vector<std::string> branches;
};

ClosedMission closed_mission(std::vector<std::string> panes, const estado::OpenMission& open) {
  return {std::move(panes), mission_view(open), open.project_path, open.base_branch, mission_branches(open)};
}

// A cancelled mission whose tab closes never loads again, so nothing could
// clean its worktrees and branches later: they go now, once its panes ended
// and the task starts under way when it closed have made what they make.
// The cleanup keeps a worktree with uncommitted work and the tip of every
// branch no other branch holds.
void clean_cancelled_mission(const ClosedMission& closed) {
  const auto report = cleanup_mission(closed.project, closed.view.id, closed.base_branch, closed.branches);
  if (!report) {
    log::warn(kLogTarget, "missão {} fechada sem limpeza: {}", closed.view.id, report.error().texto);
    return;
  }
  for (const auto& kept : report->mantidos) {
    log::warn(kLogTarget, "missão {} fechada: worktree {} mantido ({})", closed.view.id, kept.caminho, kept.motivo);
  }
}

// The panes end and the view goes out here; git and the folders' removal
// take seconds to minutes, so they run on a worker (a handle without workers
// is a worker's own, already off the UI thread).
void end_closed_mission(AppState& st, const MissionHandle& handle, const ClosedMission& closed) {
  const auto callbacks = mission_callbacks(handle);
  for (const auto& pane : closed.panes) close_mission_pane(st, callbacks.emit_agent_state, pane, closed.project);
  callbacks.mission_changed(closed.view);
  if (closed.view.estado != maestro::MissionState::cancelada) return;
  if (!handle.workers) {
    st.task_starts.wait_out(closed.view.id);
    return clean_cancelled_mission(closed);
  }
  handle.workers->finish([closed, state = handle.state] {
    // A state no one holds any more has no start under way either.
    if (const auto held = state()) held->task_starts.wait_out(closed.view.id);
    clean_cancelled_mission(closed);
  });
}

PodeIniciar can_start(git::RepositoryReadiness ready) {
  return {ready.ok, std::move(ready.motivo), std::move(ready.remedio)};
}

bool holds_open_merge(maestro::MissionState state) {
  return state == maestro::MissionState::conflito_final || state == maestro::MissionState::conflito_integracao;
}

// A merge stopped on its conflicts stays open in its folder, the project's
// own for a landing, and a closed mission is reached by no command: closing
// refuses it unless forced, and going ahead aborts it first, as Abort does.
// A failed abort answers its text and leaves the mission open.
Resultado<void> abort_open_merge(AppState& st, const MissionHandle& handle, std::int64_t id, bool force) {
  bool open_merge = false;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(id);
    open_merge = found != missions->missions.end() && holds_open_merge(found->second.mission.estado);
  }
  if (!open_merge) return {};
  if (!force) return falha(std::string(kOpenMerge));
  if (auto aborted = mission_conflict_abort(st, mission_callbacks(handle), id); !aborted) {
    return std::unexpected(aborted.error());
  }
  return {};
}

// The states in which a mission would go on working without its project's tab.
bool closes_with_project(maestro::MissionState state) {
  using maestro::MissionState;
  switch (state) {
    case MissionState::planejando:
    case MissionState::plano_pronto:
    case MissionState::executando:
    case MissionState::consolidando:
    case MissionState::conflito_integracao:
    case MissionState::conflito_final: return true;
    default: return false;
  }
}

}  // namespace

Resultado<MissionView> mission_execute(AppState& st, const MissionCallbacks& callbacks, std::int64_t id, bool force) {
  Resultado<MissionStart> started;
  std::filesystem::path project;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(id);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    project = found->second.project_path;
    auto store = st.store.lock();
    started = execute_mission(*store, found->second, force);
  }
  if (!started) {
    ask_if_git_waits_for_answer(st, callbacks, project);
    return std::unexpected(started.error());
  }
  if (const auto& pane = started->painel_maestro) {
    close_mission_pane(st, callbacks.emit_agent_state, *pane, estado::project_path_of_pane(st, *pane));
  }
  apply_mission_effects(st, callbacks, id, std::move(started->effects));
  return view_or_not_open(st, id);
}

Resultado<PodeIniciar> mission_can_start(AppState& st, std::int64_t project_id) {
  std::filesystem::path folder;
  {
    auto ws = st.workspace.lock();
    const auto* project = estado::find_open_project(*ws, project_id);
    if (project == nullptr) return falha(tr("projeto não está aberto", "project is not open"));
    folder = project->path;
  }
  if (auto refusal = estado::recusa_do_git(st, folder)) {
    // Held as "Plan" holds it, so "New mission" finds the question there.
    if (refusal->pergunta) paineis::hold_project_commands_question(st, folder);
    return PodeIniciar{false, std::move(refusal->motivo), std::move(refusal->remedio), refusal->pergunta};
  }
  if (auto ready = git::check_repository_ready(folder); !ready.ok) return can_start(std::move(ready));
  if (auto refusal = estado::morvik_folder_refusal(folder)) return PodeIniciar{false, std::move(*refusal)};
  return can_start(git::check_commit_identity(folder));
}

Resultado<void> mission_close_tab(AppState& st, const MissionHandle& handle, std::int64_t id, bool force) {
  if (auto aborted = abort_open_merge(st, handle, id, force); !aborted) return aborted;
  ClosedMission closed;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(id);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    {
      auto store = st.store.lock();
      auto panes = close_mission(*store, found->second);
      if (!panes) return std::unexpected(panes.error());
      closed = closed_mission(std::move(*panes), found->second);
    }
    // Gone before its panes end, so their ends find no mission to report to.
    missions->missions.erase(found);
  }
  end_closed_mission(st, handle, closed);
  return {};
}

Resultado<void> abort_project_merges(AppState& st, const MissionHandle& handle, std::int64_t project_id, bool force) {
  std::vector<std::int64_t> ids;
  {
    auto missions = st.open_missions.lock();
    for (const auto& [id, open] : missions->missions) {
      if (open.project_id == project_id && holds_open_merge(open.mission.estado)) ids.push_back(id);
    }
  }
  for (const auto id : ids) {
    if (auto aborted = abort_open_merge(st, handle, id, force); !aborted) return aborted;
  }
  return {};
}

void close_project_missions(AppState& st, const MissionHandle& handle, std::int64_t project_id) {
  std::vector<ClosedMission> closed;
  {
    auto missions = st.open_missions.lock();
    auto store = st.store.lock();
    std::vector<std::int64_t> ids;
    for (const auto& [id, open] : missions->missions) {
      if (open.project_id == project_id && closes_with_project(open.mission.estado)) ids.push_back(id);
    }
    for (const auto id : ids) {
      // Out of memory whether or not it closes, so nothing goes on with it.
      auto node = missions->missions.extract(id);
      auto& open = node.mapped();
      auto panes = close_mission(*store, open);
      if (!panes) {
        log::warn(kLogTarget, "missão {} não cancelada: {}", id, panes.error().texto);
        continue;
      }
      closed.push_back(closed_mission(std::move(*panes), open));
    }
  }
  for (const auto& mission : closed) end_closed_mission(st, handle, mission);
}

Resultado<MissionView> mission_save_plan(AppState& st, const MissionCallbacks& callbacks, std::int64_t id,
                                         const std::vector<TaskView>& tasks,
                                         const std::optional<std::string>& aceite_final,
                                         const std::optional<std::vector<maestro::Recurso>>& recursos) {
  return change_and_emit(st, callbacks, id, [&](store::Store& store, estado::OpenMission& mission) {
    return save_edited_plan(store, mission, tasks, aceite_final, recursos);
  });
}

Resultado<MissionView> missao_aceite_final(AppState& st, const MissionCallbacks& callbacks, std::int64_t id,
                                           const std::string& aceite) {
  return change_and_emit(st, callbacks, id, [&](store::Store& store, estado::OpenMission& mission) {
    return set_final_acceptance(store, mission, aceite);
  });
}

Resultado<MissionView> missao_tarefa_aceite(AppState& st, const MissionCallbacks& callbacks, std::int64_t id,
                                            std::uint32_t task, const std::string& aceite) {
  return change_and_emit(st, callbacks, id, [&](store::Store& store, estado::OpenMission& mission) {
    return set_task_acceptance(store, mission, task, aceite);
  });
}

void registrar_comandos_de_missao(comandos::Comandos& c) {
  const auto st = estado<AppState>();
  const auto id = arg<std::int64_t>("id");
  const auto aceite = arg<std::string>("aceite");
  c.add(
      "mission_execute",
      [](janela::App& app, AppState& s, std::int64_t m, bool force) {
        return as_json(mission_execute(s, mission_callbacks(app), m, force));
      },
      app_handle, st, id, arg<bool>("force"));
  c.add(
      "mission_save_plan",
      [](janela::App& app, AppState& s, std::int64_t m, const std::vector<TaskView>& tasks,
         const std::optional<std::string>& aceite_final, const std::optional<std::vector<maestro::Recurso>>& recursos) {
        return as_json(mission_save_plan(s, mission_callbacks(app), m, tasks, aceite_final, recursos));
      },
      app_handle, st, id, arg<std::vector<TaskView>>("tasks"), arg<std::optional<std::string>>("aceiteFinal"),
      arg<std::optional<std::vector<maestro::Recurso>>>("recursos"));
  c.add("mission_can_start", mission_can_start, st, arg<std::int64_t>("projectId"));
  c.add(
      "mission_close_tab",
      [](janela::App& app, AppState& s, std::int64_t m, const std::optional<bool>& force) {
        return mission_close_tab(s, app_mission_handle(app), m, force.value_or(false));
      },
      app_handle, st, id, arg<std::optional<bool>>("force"));
  c.add(
      "missao_aceite_final",
      [](janela::App& app, AppState& s, std::int64_t m, const std::string& text) {
        return as_json(missao_aceite_final(s, mission_callbacks(app), m, text));
      },
      app_handle, st, arg<std::int64_t>("missao"), aceite);
  c.add(
      "missao_tarefa_aceite",
      [](janela::App& app, AppState& s, std::int64_t m, std::uint32_t t, const std::string& text) {
        return as_json(missao_tarefa_aceite(s, mission_callbacks(app), m, t, text));
      },
      app_handle, st, arg<std::int64_t>("mission"), arg<std::uint32_t>("task"), aceite);
}

}  // namespace morvik::missoes
