/*
 * Moves missions between memory and the store, and mirrors the running ones to a board in the
 * mission folder. Loading turns rows into an OpenMission, splitting each task between the rules'
 * Task and its runtime entry in `tarefas_vivas`; saving joins the two again. mission_apply runs an
 * event and saves when its effects ask for it, and each successful save goes on to the board,
 * whose failure is only logged. The row builders and readers mirror each other, so a field must be
 * handled on both sides to survive a reload.
 */
#include "desktop/missoes/dados/persistencia.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "core/base/clock.hpp"
#include "core/base/idioma.hpp"
#include "core/base/json.hpp"
#include "core/base/log.hpp"
#include "core/coordenacao/linhas.hpp"
#include "core/coordenacao/pastas.hpp"
#include "core/git/repositorio.hpp"
#include "core/maestro/mission_rules.hpp"
#include "core/workspace/projeto_json.hpp"
#include "desktop/estado/config_maestro.hpp"
#include "desktop/missoes/dados/registros.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;
using maestro::Task;
using maestro::TaskState;

// Refuses an id that does not fit instead of wrapping it, since a wrapped id could land on another
// task: 4294967296 would become 0.
Resultado<std::uint32_t> task_id_of(std::int64_t id) {
  if (id < 0 || id > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
    return falha("out of range integral type conversion attempted");
  }
  return static_cast<std::uint32_t>(id);
}

// Keeps the low half without an error: 4294967297 gives 1 and -1 gives 4294967295. Values this
// code wrote from 32-bit fields come back unchanged.
std::uint32_t low_32_bits(std::int64_t value) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)); }

// An unreadable project file and one without `paralelo` both give 3.
std::uint32_t project_parallel(const std::filesystem::path& folder) {
  auto config = workspace::load_project_json(folder);
  if (config && config->paralelo) return static_cast<std::uint32_t>(*config->paralelo);
  return 3;
}

// Fills `open.tarefas_vivas` as a side effect while returning the Task. A failure part way may
// leave an entry there, which is harmless because build_open_mission then gives up the whole
// mission.
Resultado<Task> build_task(const store::TaskRow& row, OpenMission& open) {
  auto id = task_id_of(row.id);
  if (!id) return std::unexpected(id.error());
  TaskDados dados;
  if (row.dados) {
    auto read = deserialize_task_dados_json(*row.dados);
    if (!read) return falha(fmt::format("{} {}", tr("dados inválidos:", "invalid data:"), read.error().texto));
    dados = std::move(*read);
  }
  auto estado = maestro::parse_task_state(row.estado);
  if (!estado) return std::unexpected(estado.error());

  // A negative stored time is raised to 0 before the cast, which would otherwise turn it into a
  // huge unsigned number. Zero means that no time is recorded.
  estado::TaskRuntime runtime{
      .commits = row.commits,
      .branch = row.branch,
      .ponta = std::move(dados.ponta),
      .worktree = row.worktree,
      .painel = row.painel,
      .estado_desde = static_cast<std::uint64_t>(std::max<std::int64_t>(dados.estado_desde, 0))};
  // Marks the loaded state as already timed, so the next save keeps the stored time instead of
  // restarting it. With no stored time the mark stays at its default.
  if (runtime.estado_desde != 0) runtime.estado_registrado = *estado;
  // A task with nothing at runtime gets no entry; readers of the map must cope with a missing one.
  if (runtime != estado::TaskRuntime{}) open.tarefas_vivas[*id] = std::move(runtime);

  std::optional<maestro::PausaUso> pausa;
  if (row.pausa_uso) {
    auto read = deserialize_pausa_uso_json(*row.pausa_uso);
    if (!read) return std::unexpected(read.error());
    pausa = std::move(*read);
  }
  auto agente = parse_agent_kind(row.agente);
  if (!agente) return std::unexpected(agente.error());

  Task task;
  task.plano.id = *id;
  task.plano.titulo = row.titulo;
  task.plano.descricao = row.descricao;
  task.plano.agente = *agente;
  for (const auto dep : row.depende_de) task.plano.depende_de.push_back(low_32_bits(dep));
  task.plano.area = row.area;
  task.plano.aceite = row.aceite;
  task.plano.anexos = std::move(dados.anexos);
  task.plano.tipo = std::move(dados.tipo);
  task.plano.modelo = std::move(dados.modelo);
  task.plano.esforco = dados.esforco;
  task.plano.recursos = std::move(dados.recursos);
  task.ordem = low_32_bits(row.ordem);
  task.estado = *estado;
  task.resumo = row.resumo;
  task.motivo = row.motivo;
  task.base_tarefa = std::move(dados.base_tarefa);
  task.aceite_resultado = dados.aceite_resultado;
  task.aceite_codigo = dados.aceite_codigo;
  task.ajustes = std::move(dados.ajustes);
  task.ajustes_automaticos = dados.ajustes_automaticos;
  task.aviso = std::move(dados.aviso);
  task.pausa_uso = std::move(pausa);
  task.uso_liberado = row.uso_liberado;
  task.conflito_dependencias = dados.conflito_dependencias;
  task.merges_pendentes = std::move(dados.merges_pendentes);
  task.marcadores = std::move(dados.marcadores);
  return task;
}

// The inverse of build_task. It reads the runtime without creating an entry, so a task that has
// none is written with default values.
Resultado<store::TaskRow> task_row(const OpenMission& open, const Task& task) {
  const auto found = open.tarefas_vivas.find(task.id());
  const estado::TaskRuntime empty;
  const auto& runtime = found == open.tarefas_vivas.end() ? empty : found->second;
  store::TaskRow row;
  row.mission_id = open.mission.id;
  row.id = task.id();
  row.ordem = task.ordem;
  row.titulo = task.plano.titulo;
  row.descricao = task.plano.descricao;
  row.agente = std::string(agent_kind_name(task.plano.agente));
  for (const auto dep : task.plano.depende_de) row.depende_de.push_back(dep);
  row.area = task.plano.area;
  row.aceite = task.plano.aceite;
  row.estado = std::string(maestro::task_state_text(task.estado));
  row.branch = runtime.branch;
  row.worktree = runtime.worktree;
  row.painel = runtime.painel;
  row.resumo = task.resumo;
  row.motivo = task.motivo;
  row.commits = runtime.commits;
  // The JSON is rewritten whole on each save, so a field left out here is lost even if the loaded
  // row had it. `estado_desde` and `ponta` come from the runtime, the others from the task.
  const TaskDados dados{.anexos = task.plano.anexos,
                        .base_tarefa = task.base_tarefa,
                        .aceite_resultado = task.aceite_resultado,
                        .aceite_codigo = task.aceite_codigo,
                        .ajustes = task.ajustes,
                        .ajustes_automaticos = task.ajustes_automaticos,
                        .aviso = task.aviso,
                        .conflito_dependencias = task.conflito_dependencias,
                        .merges_pendentes = task.merges_pendentes,
                        .marcadores = task.marcadores,
                        .tipo = task.plano.tipo,
                        .modelo = task.plano.modelo,
                        .esforco = task.plano.esforco,
                        .recursos = task.plano.recursos,
                        .estado_desde = static_cast<std::int64_t>(runtime.estado_desde),
                        .ponta = runtime.ponta};
  row.dados = json::to_text(dados);
  // A percentage that is not finite would be written as null, which no load
  // reads back: the save fails instead, and the mission keeps its stored row.
  if (task.pausa_uso) {
    // The writer is driven by hand so that failed() can be asked before the text is taken.
    json::Writer writer(json::Writer::Style::compact);
    json::Codec<maestro::PausaUso>::write(writer, *task.pausa_uso);
    if (writer.failed()) {
      return falha(fmt::format(
          fmt::runtime(tr("pausa de uso da tarefa {} não gravável: {}", "usage pause of task {} cannot be saved: {}")),
          task.id(), writer.error()));
    }
    row.pausa_uso = writer.take();
  }
  row.uso_liberado = task.uso_liberado;
  return row;
}

}  // namespace

// Compares with the same names the save writes, exactly and with case. A kind missing from this
// list could be saved but not loaded again.
Resultado<AgentKind> parse_agent_kind(std::string_view text) {
  for (const auto kind : {AgentKind::claude, AgentKind::codex, AgentKind::antigravity, AgentKind::opencode}) {
    if (agent_kind_name(kind) == text) return kind;
  }
  return falha(fmt::format("{} {}", tr("agente desconhecido:", "unknown agent:"), text));
}

// All or nothing: one task, state, agent or JSON text that cannot be read fails the whole mission.
// Tasks are built first because they also fill the runtime map of `open`.
Resultado<OpenMission> build_open_mission(const store::LoadedMission& rows, const store::ProjectRef& project) {
  OpenMission open;
  std::vector<Task> tasks;
  tasks.reserve(rows.tasks.size());
  for (const auto& row : rows.tasks) {
    auto task = build_task(row, open);
    if (!task) return std::unexpected(task.error());
    tasks.push_back(std::move(*task));
  }
  const auto& row = rows.mission;
  MissionDados dados;
  if (row.dados) {
    auto read = deserialize_mission_dados_json(*row.dados);
    if (!read) return falha(fmt::format("{} {}", tr("dados inválidos:", "invalid data:"), read.error().texto));
    dados = std::move(*read);
  }
  auto estado = maestro::parse_mission_state(row.estado);
  if (!estado) return std::unexpected(estado.error());
  auto agente = parse_agent_kind(row.agente_maestro);
  if (!agente) return std::unexpected(agente.error());

  // `paralelo` comes from the project's file at each load and is not written back by
  // open_mission_rows, so an edit there counts from the next load.
  open.mission = maestro::Mission{.id = row.id,
                                  .tarefas = std::move(tasks),
                                  .estado = *estado,
                                  .conflito = std::move(dados.conflito),
                                  .erro = std::move(dados.erro),
                                  .anterior = dados.anterior,
                                  .consolidacao = std::move(dados.consolidacao),
                                  .recursos = std::move(dados.recursos),
                                  .avisos = std::move(dados.avisos),
                                  .paralelo = project_parallel(project.path)};
  open.project_name = project.name;
  open.project_path = project.path;
  open.pedido = row.pedido;
  open.painel_maestro = row.painel_maestro;
  open.base_commit = row.base_commit;
  open.base_branch = row.base_branch;
  // Not the same as `mission.erro`: this one has its own column, while the other travels inside
  // the JSON data. Both must be carried.
  open.erro = row.erro;
  open.aviso = row.aviso;
  open.integracao = std::move(dados.integracao);
  open.merge_commit = std::move(dados.merge_commit);
  open.limpeza = std::move(dados.limpeza);
  open.anexos = row.anexos;
  open.aceite_final = row.aceite_final;
  open.project_id = row.project_id;
  open.criada_em = row.criada_em;
  open.aba_aberta = row.aba_aberta;
  open.agente_maestro = *agente;
  return open;
}

// Loads as much as it can and reports no error: a failed query gives an empty registry, and one
// bad mission does not keep the others from opening.
MissionRegistry load_missions(store::Store& store) {
  MissionRegistry registry;
  auto loaded = store.load_open_missions();
  if (!loaded) return registry;
  for (const auto& rows : *loaded) {
    auto project = store.get_project(rows.mission.project_id);
    // Covers both a failed lookup and a project that no longer exists; the mission is skipped
    // without a log line.
    if (!project || !*project) continue;
    auto open = build_open_mission(rows, **project);
    if (!open) {
      log::warn(kLogTarget, "missão {} não reaberta: {}", rows.mission.id, open.error().texto);
      continue;
    }
    registry.missions.emplace(rows.mission.id, std::move(*open));
  }
  return registry;
}

// Creates a mission and reads it back through the normal loading path, so a new mission has the
// same shape as a reopened one.
Resultado<OpenMission> reload_created_mission(store::Store& store, const store::ProjectRef& project) {
  // Checked before the insert, so a repository that is not ready leaves no mission row behind.
  const auto ready = git::check_repository_ready(project.path);
  if (!ready.ok) return falha(ready.motivo.value_or(""));
  const auto config = workspace::load_project_json(project.path);
  // The project's own choice of agent wins; the global setting is read only when the project names
  // none.
  const AgentKind agente = config && config->maestro ? *config->maestro
                                                     : estado::read_global_maestro_agent(store).agente;
  auto id = store.insert_mission(project.id, "", agent_kind_name(agente));
  if (!id) return std::unexpected(id.error());
  auto loaded = store.load_open_missions();
  if (!loaded) return std::unexpected(loaded.error());
  // The load returns all open missions, so the new one is picked by the id the insert gave.
  const auto found = std::ranges::find_if(*loaded, [&](const auto& rows) { return rows.mission.id == *id; });
  if (found == loaded->end())
    return falha(std::string(tr("missão criada não encontrada", "created mission not found")));
  return build_open_mission(*found, project);
}

// Changes nothing and touches no store. One task that cannot be written fails the call, so the
// caller never gets a partial set of rows.
Resultado<std::pair<store::MissionRow, std::vector<store::TaskRow>>> open_mission_rows(const OpenMission& open) {
  const auto& m = open.mission;
  const MissionDados dados{.conflito = m.conflito,
                           .erro = m.erro,
                           .anterior = m.anterior,
                           .integracao = open.integracao,
                           .merge_commit = open.merge_commit,
                           .limpeza = open.limpeza,
                           .consolidacao = m.consolidacao,
                           .recursos = m.recursos,
                           .avisos = m.avisos};
  store::MissionRow row{.id = m.id,
                        .project_id = open.project_id,
                        .pedido = open.pedido,
                        .estado = std::string(maestro::mission_state_text(m.estado)),
                        .agente_maestro = std::string(agent_kind_name(open.agente_maestro)),
                        .painel_maestro = open.painel_maestro,
                        .base_commit = open.base_commit,
                        .base_branch = open.base_branch,
                        .criada_em = open.criada_em,
                        .aba_aberta = open.aba_aberta,
                        .erro = open.erro,
                        .aviso = open.aviso,
                        .dados = json::to_text(dados),
                        .anexos = open.anexos,
                        .aceite_final = open.aceite_final};
  std::vector<store::TaskRow> tasks;
  tasks.reserve(m.tarefas.size());
  for (const auto& task : m.tarefas) {
    auto task_written = task_row(open, task);
    if (!task_written) return std::unexpected(task_written.error());
    tasks.push_back(std::move(*task_written));
  }
  return std::pair{std::move(row), std::move(tasks)};
}

Resultado<void> save_mission(OpenMission& mission, store::Store& store) {
  // A clock before 1970 counts as 0, which keeps the later unsigned cast in range.
  return save_mission_at(mission, store, std::max<std::int64_t>(system_clock().unix_seconds(), 0));
}

// Stamps state times, writes the rows, then the board. `mission` is changed even when the save
// fails, so callers that need the old value back pass a copy.
Resultado<void> save_mission_at(OpenMission& mission, store::Store& store, std::int64_t now) {
  for (const auto& task : mission.mission.tarefas) {
    auto& runtime = mission.tarefas_vivas[task.id()];
    // The time moves only with the state: a task that enters a state in a save at 100 and is saved
    // again at 160 still shows 100. The stamping must come before the rows are built, or they
    // would carry the old time.
    if (runtime.estado_registrado != task.estado) {
      runtime.estado_registrado = task.estado;
      runtime.estado_desde = static_cast<std::uint64_t>(now);
    }
  }
  auto rows = open_mission_rows(mission);
  // The store is not touched when the rows could not be built; both failures then take the same
  // path below.
  Resultado<void> saved = rows ? store.save_mission_with_tasks(rows->first, rows->second)
                               : Resultado<void>(std::unexpected(rows.error()));
  if (!saved) {
    mission.gravacao_pendente = true;
    return std::unexpected(saved.error());
  }
  mission.gravacao_pendente = false;
  // Comes after the store accepted the rows, so the board does not run ahead of the saved mission.
  write_mission_board(mission, now);
  return {};
}

// The event changes the mission at once. If the save then fails, the new state stays in memory
// with `gravacao_pendente` set, and the effects are returned all the same for the caller to carry
// out.
std::vector<maestro::MissionEffect> mission_apply(OpenMission& mission, store::Store& store,
                                                  maestro::MissionEvent event) {
  auto effects = maestro::run_mission_event(mission.mission, std::move(event));
  const bool asks_save =
      std::ranges::any_of(effects, [](const maestro::MissionEffect& e) { return e.kind == maestro::EffectKind::save; });
  if (asks_save) {
    if (auto saved = save_mission(mission, store); !saved) {
      log::warn(kLogTarget, "missão {} não gravada: {}", mission.mission.id, saved.error().texto);
      std::fprintf(stderr, "missão %lld não gravada: %s\n", static_cast<long long>(mission.mission.id),
                   saved.error().texto.c_str());
    }
  }
  return effects;
}

// A queued task appears only while it waits for a resource; one queued for another reason stays
// off, as do finished ones.
bool task_on_board(const maestro::Mission& mission, const Task& task) {
  switch (task.estado) {
    case TaskState::preparando:
    case TaskState::trabalhando:
    case TaskState::esperando_voce:
    case TaskState::testando: return true;
    case TaskState::na_fila: return maestro::task_waiting_resource(mission, task.id()).has_value();
    default: return false;
  }
}

// Tasks follow `ordem`, not plan order, and those off the board are skipped. Builds the value
// only; writing it is up to the caller.
coordenacao::Quadro montar_quadro(const OpenMission& open, std::int64_t now) {
  const auto& m = open.mission;
  coordenacao::Quadro quadro;
  quadro.missao = m.id;
  quadro.atualizado_em = now;
  for (const auto& r : m.recursos) quadro.recursos.push_back({r.nome, r.descricao, r.simultaneas});
  for (const Task* task : maestro::tasks_by_ordem(m)) {
    if (!task_on_board(m, *task)) continue;
    // A task without a recorded time shows as having entered its state now, rather than at time
    // zero.
    std::int64_t desde = now;
    if (const auto found = open.tarefas_vivas.find(task->id());
        found != open.tarefas_vivas.end() && found->second.estado_desde != 0) {
      desde = static_cast<std::int64_t>(found->second.estado_desde);
    }
    quadro.tarefas.push_back({task->id(), task->plano.titulo, std::string(maestro::task_state_text(task->estado)),
                              desde, maestro::task_waiting_resource(m, task->id())});
  }
  for (const auto& aviso : m.avisos) quadro.avisos.push_back({aviso.em, aviso.texto});
  return quadro;
}

// Returns nothing because the board is secondary to the store: a failure is logged and the save
// still counts.
void write_mission_board(OpenMission& open, std::int64_t now) {
  const auto& m = open.mission;
  if (m.estado == MissionState::planejando || m.estado == MissionState::plano_pronto) return;
  const bool running = m.estado == MissionState::executando || m.estado == MissionState::consolidando;
  // The mission folder may lie behind a link the repository commits: it is
  // reached through the guarded folder, which refuses one.
  auto folder = coordenacao::abrir_pasta_da_missao(open.project_path, m.id, false);
  // Three outcomes are told apart: an error in `folder`, a folder that does not exist (an empty
  // value inside it), and an open folder. Only the second is handled here.
  if (folder && !*folder) {
    std::error_code error;
    // A missing folder is created only for a running mission whose project directory still exists.
    // A finished mission updates the folder it has but does not bring back a removed one.
    if (!(running && std::filesystem::is_directory(open.project_path, error))) return;
    folder = coordenacao::abrir_pasta_da_missao(open.project_path, m.id, true);
  }
  auto written = folder ? coordenacao::gravar_quadro(**folder, montar_quadro(open, now))
                        : Resultado<void>(std::unexpected(folder.error()));
  if (!written) log::warn(kLogTarget, "quadro da missão {} não gravado: {}", m.id, written.error().texto);
  // Set even when the write failed, so it tells when the board was last tried, not that it was
  // written.
  open.quadro_gravado_em = now;
  // With no folder there are no task lines to remove either; the error was logged above.
  if (!folder) return;
  for (const auto& task : m.tarefas) {
    // A row left behind is removed on the next save of the board.
    if (!task_on_board(m, task)) (void)coordenacao::apagar_linha_da_tarefa(**folder, task.id());
  }
}

// Compares text only, without asking the disk. Both slashes separate and empty parts vanish, so
// "/a//b/" equals "/a\b", but case counts and "." or ".." are not resolved.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto parts = [](const std::filesystem::path& p) {
    std::vector<std::string> out;
    std::string current;
    for (const char c : p.string()) {
      if (c == '/' || c == '\\') {
        if (!current.empty()) out.push_back(std::move(current));
        // After the move the string's content is unspecified, so it is cleared before the next
        // part; this also covers the empty case.
        current.clear();
      } else {
        current += c;
      }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
  };
  // Splitting drops the leading slash, so without this test "/a/b" and "a/b" would be taken as
  // equal.
  const bool a_rooted = !a.empty() && (a.string().front() == '/' || a.string().front() == '\\');
  const bool b_rooted = !b.empty() && (b.string().front() == '/' || b.string().front() == '\\');
  return a_rooted == b_rooted && parts(a) == parts(b);
}

}  // namespace morvik::missoes
