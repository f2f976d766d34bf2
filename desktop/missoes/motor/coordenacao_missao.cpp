/*
 * Keeps each running mission's picture of its shared resources and task lines in step with the
 * files on disk. A refresh first walks the open missions under their lock, where each one that is
 * due gets its board rewritten if needed and hands out a copied request. The files are then read
 * with the lock released, and each snapshot is stored under a new, short hold. Because the lock is
 * let go in between, a mission is looked up again by id before its snapshot is kept. Callers pass
 * in two clocks: a steady one paces the reads, plain seconds pace the board.
 */
#include "desktop/missoes/motor/coordenacao_missao.hpp"

#include "core/coordenacao/estado_recurso.hpp"
#include "core/coordenacao/linhas.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/dados/visao.hpp"

namespace morvik::missoes {
namespace {

// Drops the fraction, so 1999 ms becomes 1 s.
std::int64_t whole_seconds(std::uint64_t millis) { return static_cast<std::int64_t>(millis / 1000); }

}  // namespace

std::optional<CoordinationRequest> atualizar_quadro_se_preciso(estado::OpenMission& mission,
                                                               std::chrono::steady_clock::time_point instant,
                                                               std::int64_t now) {
  const auto state = mission.mission.estado;
  if (state != maestro::MissionState::executando && state != maestro::MissionState::consolidando) return std::nullopt;
  if (mission.quadro_verificado_em) {
    // An instant earlier than the last check counts as no time elapsed, so the mission is simply
    // not due yet.
    const auto elapsed = instant > *mission.quadro_verificado_em ? instant - *mission.quadro_verificado_em
                                                                 : std::chrono::steady_clock::duration::zero();
    // The cast truncates: 1999 ms gives 1 and is too soon, 2000 ms gives 2 and passes.
    if (std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() < 2) return std::nullopt;
  }
  // Marked before any file is read, so the pace holds even if the snapshot is dropped later.
  mission.quadro_verificado_em = instant;
  if (now - mission.quadro_gravado_em >= 60) write_mission_board(mission, now);
  CoordinationRequest request{mission.project_path, mission.mission.recursos, {}, mission.mission.id};
  for (const auto& task : mission.mission.tarefas) {
    if (task_on_board(mission.mission, task)) request.tarefas.push_back(task.id());
  }
  return request;
}

std::vector<estado::ResourceView> ler_estado_dos_recursos(const std::filesystem::path& project,
                                                          const std::vector<maestro::Recurso>& recursos,
                                                          const coordenacao::ConfigVez& config) {
  std::vector<estado::ResourceView> views;
  for (const auto& recurso : recursos) {
    estado::ResourceView view{recurso.nome, recurso.descricao, recurso.simultaneas, std::nullopt, {}};
    if (coordenacao::nome_de_recurso_valido(recurso.nome)) {
      const auto state = coordenacao::estado_do_recurso(project, recurso.nome, config);
      if (state.uso) {
        view.usando = estado::UsoRecurso{state.uso->missao, state.uso->tarefa, whole_seconds(state.uso->desde_ms),
                                         state.uso->comando};
      }
      for (const auto& entry : state.fila) {
        view.fila.push_back({entry.senha.missao, entry.senha.tarefa, whole_seconds(entry.senha.desde_ms)});
      }
    }
    // Pushed for a refused name too, so the view at index i belongs to the resource at index i.
    views.push_back(std::move(view));
  }
  return views;
}

bool atualizar_recursos_da_missao(estado::OpenMission& mission, estado::CoordinationSnapshot snapshot) {
  // Compares the views built from the reading, not the raw snapshots, so a line the mission does
  // not show never counts as a change.
  auto before = collect_resource_views(mission);
  mission.leitura_coordenacao = std::move(snapshot);
  return collect_resource_views(mission) != before;
}

void refresh_coordination(estado::AppState& st, std::int64_t now, std::chrono::steady_clock::time_point instant,
                          std::vector<std::int64_t>& changed) {
  std::vector<CoordinationRequest> requests;
  {
    auto missions = st.open_missions.lock();
    for (auto& [id, open] : missions->missions) {
      if (auto request = atualizar_quadro_se_preciso(open, instant, now)) requests.push_back(std::move(*request));
    }
  }
  for (const auto& request : requests) {
    const auto config = coordenacao::config_da_vez();
    estado::CoordinationSnapshot snapshot{ler_estado_dos_recursos(request.project, request.recursos, config), {}};
    for (const auto task : request.tarefas) {
      if (auto line = coordenacao::ler_linha_da_tarefa(request.project, request.mission, task)) {
        snapshot.notas.push_back({std::move(line->texto), task, line->modificada_em});
      }
    }
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(request.mission);
    // The mission may have closed while its files were being read; its snapshot is then dropped.
    if (found == missions->missions.end()) continue;
    if (atualizar_recursos_da_missao(found->second, std::move(snapshot))) changed.push_back(request.mission);
  }
}

}  // namespace morvik::missoes
