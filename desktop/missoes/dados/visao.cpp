/*
 * Copies a held mission into the records sent to the UI. mission_view gathers the resources and
 * the board lines first, fills the mission's own members, and then hands the lines to the task
 * views, where each task picks its own. Plan and progress come from the mission model, while
 * branches, folders, panes and commits come from the entries of live tasks. The one state shared
 * between calls is the sequence counter.
 */
#include "desktop/missoes/dados/visao.hpp"

#include <atomic>

#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"

namespace morvik::missoes {
namespace {

// fetch_add returns the value before the addition, so the first view gets 1. Being atomic, it
// gives two threads different numbers; collecting three views uses up three.
std::atomic<std::uint64_t> next_seq{1};

using maestro::MissionState;

// Joins the plan, the task's progress, its live entry and its board line into one view.
TaskView task_view(const maestro::Task& task, const OpenMission& open, const std::vector<TaskNote>& notes) {
  TaskView v;
  const auto& p = task.plano;
  v.id = p.id;
  v.ordem = task.ordem;
  v.titulo = p.titulo;
  v.descricao = p.descricao;
  v.agente = p.agente;
  v.depende_de = p.depende_de;
  v.area = p.area;
  v.aceite = p.aceite;
  v.estado = task.estado;
  // A task may have no live entry, for example before it starts; its branch, worktree, pane and
  // commits then keep their defaults.
  if (const auto found = open.tarefas_vivas.find(p.id); found != open.tarefas_vivas.end()) {
    v.branch = found->second.branch;
    v.worktree = found->second.worktree;
    v.painel = found->second.painel;
    v.commits = found->second.commits;
    // Three separate waits become one flag: the UI learns that a confirmation is pending, not
    // which one.
    v.aguarda_confirmacao = found->second.aguarda_confirmacao || found->second.resultado_aguarda_confirmacao ||
                            found->second.pronta_aguarda_confirmacao;
  }
  v.resumo = task.resumo;
  v.motivo = task.motivo;
  v.base_tarefa = task.base_tarefa;
  v.aceite_resultado = task.aceite_resultado;
  v.aceite_codigo = task.aceite_codigo;
  v.ajustes = task.ajustes;
  v.ajustes_automaticos = task.ajustes_automaticos;
  v.aviso = task.aviso;
  v.pausa_uso = task.pausa_uso;
  v.uso_liberado = task.uso_liberado;
  v.conflito_dependencias = task.conflito_dependencias;
  v.anexos = p.anexos;
  v.tipo = p.tipo;
  v.modelo = p.modelo;
  v.esforco = p.esforco;
  v.recursos = p.recursos;
  v.esperando_recurso = maestro::task_waiting_resource(open.mission, p.id);
  // The first line that names the task wins, and later ones for the same task are ignored.
  for (const auto& note : notes) {
    if (note.tarefa != p.id) continue;
    v.nota = note.texto;
    v.nota_em = note.em;
    break;
  }
  return v;
}

}  // namespace

// The pointers are dereferenced without a check, so they must be non-null and outlive the call.
std::vector<TaskView> task_views(const std::vector<const maestro::Task*>& tasks, const OpenMission& mission,
                                 const std::vector<TaskNote>& notes) {
  std::vector<TaskView> out;
  out.reserve(tasks.size());
  for (const auto* task : tasks) out.push_back(task_view(*task, mission, notes));
  return out;
}

std::pair<std::vector<ResourceView>, std::vector<TaskNote>> collect_resource_views(const OpenMission& open) {
  const auto& m = open.mission;
  std::vector<ResourceView> views;
  views.reserve(m.recursos.size());
  for (const auto& r : m.recursos) {
    views.push_back({.nome = r.nome, .descricao = r.descricao, .simultaneas = r.simultaneas});
  }
  std::vector<TaskNote> notes;
  // In other states a reading may still be held from earlier, so it is ignored: the resources go
  // out without holder or queue, and no lines are returned.
  const bool active = m.estado == MissionState::executando || m.estado == MissionState::consolidando;
  if (!open.leitura_coordenacao || !active) return {std::move(views), std::move(notes)};
  const auto& reading = *open.leitura_coordenacao;
  // The plan decides which resources appear; the reading just adds holder and queue by name. A
  // name that is only in the reading is dropped.
  for (auto& view : views) {
    for (const auto& read : reading.recursos) {
      if (read.nome != view.nome) continue;
      view.usando = read.usando;
      view.fila = read.fila;
      break;
    }
  }
  for (const auto& note : reading.notas) {
    // A line may name a task the mission does not have, hence the null check before the task is
    // dereferenced.
    const auto* task = maestro::mission_task(m, note.tarefa);
    if (task != nullptr && task_on_board(m, *task)) notes.push_back(note);
  }
  return {std::move(views), std::move(notes)};
}

MissionView mission_view(const OpenMission& open) {
  const auto& m = open.mission;
  const auto tasks = maestro::tasks_by_ordem(m);
  auto [resources, notes] = collect_resource_views(open);
  MissionView v;
  v.seq = next_seq.fetch_add(1);
  v.id = m.id;
  v.project_id = open.project_id;
  v.project_name = open.project_name;
  v.pedido = open.pedido;
  v.estado = m.estado;
  v.agente_maestro = open.agente_maestro;
  v.painel_maestro = open.painel_maestro;
  // The mission model's error comes first; the one kept beside it shows when the model has none.
  v.erro = m.erro ? m.erro : open.erro;
  v.aviso = open.aviso;
  v.base_branch = open.base_branch;
  v.integracao = open.integracao;
  // The folder is worked out anew for each view, so it follows worktrees added or removed since
  // the last one.
  if (m.conflito) {
    v.conflito = ConflitoView{.etapa = m.conflito->etapa,
                              .pasta = estado::conflict_folder(open).string(),
                              .arquivos = m.conflito->arquivos,
                              .tarefa = m.conflito->tarefa,
                              .painel = "missao-" + std::to_string(m.id) + "-conflito"};
  }
  v.merge_commit = open.merge_commit;
  v.limpeza = open.limpeza;
  v.criada_em = open.criada_em;
  v.anexos = open.anexos;
  v.aceite_final = open.aceite_final;
  v.consolidacao = m.consolidacao;
  if (m.consolidacao) v.painel_consolidacao = "consolidacao-" + std::to_string(m.id);
  v.recursos = std::move(resources);
  // Walks by index because the pending tasks are looked up by the notice's position in the list.
  for (std::size_t i = 0; i < m.avisos.size(); ++i) {
    const auto& aviso = m.avisos[i];
    v.avisos_gerais.push_back({aviso.texto, aviso.em, aviso.entregue, maestro::notice_pending_tasks(m, i)});
  }
  // Must come after the resources are collected, since the lines for the tasks come from that same
  // call.
  v.tarefas = task_views(tasks, open, notes);
  return v;
}

std::vector<MissionView> collect_mission_views(const estado::MissionRegistry& missions) {
  std::vector<MissionView> out;
  out.reserve(missions.missions.size());
  for (const auto& [id, open] : missions.missions) out.push_back(mission_view(open));
  return out;
}

bool same_resource_views(const std::vector<ResourceView>& a, const std::vector<ResourceView>& b) { return a == b; }

}  // namespace morvik::missoes
