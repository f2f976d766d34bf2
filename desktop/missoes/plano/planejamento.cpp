/*
 * Carries a mission from request to ready plan through files under the project. Starting a plan
 * prepares the repository, moves the old plan aside, moves the attachments, records the git status
 * and returns the prompt for the maestro. The maestro answers by writing the plan file, which the
 * watch polls until its content settles and then hands to the judging step. A valid plan readies
 * the mission, a first invalid one yields feedback, and a later one drops the maestro. Hashes,
 * read counts and the invalid count live on the mission, so starting and replanning both reset
 * them.
 */
#include "desktop/missoes/plano/planejamento.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/anexos/pastas.hpp"
#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/json.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/base/utf8.hpp"
#include "core/git/gitignore.hpp"
#include "core/git/repositorio.hpp"
#include "core/maestro/acceptance_checks.hpp"
#include "core/maestro/maestro_prompts.hpp"
#include "core/maestro/mission_rules.hpp"
#include "core/maestro/plan_validation.hpp"
#include "core/plataforma/caminhos.hpp"
#include "core/workspace/package_manager.hpp"
#include "desktop/estado/config_maestro.hpp"
#include "desktop/estado/pasta_morvik.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/git/mudancas.hpp"

namespace morvik::missoes {
namespace {

namespace fs = std::filesystem;
using maestro::MissionState;

std::string path_text(const fs::path& path) { return plataforma::lossy_path_text(path); }

// FNV-1a: the watch only needs equal contents to give equal hashes.
std::uint64_t content_hash(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Makes the watch forget what it has seen, so a new plan is judged even when its bytes equal the
// last one's, and gives the maestro its one feedback round back.
void reset_planning(OpenMission& mission) {
  mission.plano_lido_hash.reset();
  mission.plano_tomado_hash.reset();
  mission.plano_assinatura.reset();
  mission.leituras_iguais = 0;
  mission.planos_invalidos = 0;
}

// Saves the changed copy and only then puts it in place.
Resultado<void> save_in_place(store::Store& store, OpenMission& held, OpenMission copy) {
  // A failed save returns before the assignment, so `held` keeps its old values and memory does
  // not run ahead of the store.
  if (auto saved = save_mission(copy, store); !saved) return saved;
  held = std::move(copy);
  return {};
}

// Far more than any plan of tasks needs.
constexpr std::size_t kPlanLimit = 4 * 1024 * 1024;

std::string not_in_draft(const std::string& anexo) {
  return fmt::format(
      fmt::runtime(tr("anexo {} não está no rascunho da missão", "attachment {} is not in the mission draft")), anexo);
}

// The plan's checks, then its acceptance commands against the project's
// package manager; the first fault found.
Resultado<maestro::ValidatedPlan> judge_plan(store::Store& store, const OpenMission& mission,
                                             std::string_view content) {
  const auto manager = workspace::detect_package_manager(mission.project_path);
  auto plan = maestro::validate_plan(content, mission.anexos, project_task_types(store, mission.project_path));
  if (!plan) return plan;
  // The acceptance check takes raw tasks, so the validated ones are reduced to the id, title and
  // command it is given here.
  std::vector<maestro::RawTask> raw;
  raw.reserve(plan->tarefas.size());
  for (const auto& task : plan->tarefas) raw.push_back({.id = task.id, .titulo = task.titulo, .aceite = task.aceite});
  if (auto refused = maestro::check_task_acceptance_commands(raw, manager)) return falha(std::move(*refused));
  if (auto refused = maestro::check_final_acceptance_command(plan->aceite_final, manager)) {
    return falha(std::move(*refused));
  }
  return plan;
}

// The maestro changed the working tree when the status outside ".morvik/"
// is not what it was when planning began; a git failure says nothing.
bool maestro_changed_files(const OpenMission& mission) {
  // Without a starting status there is nothing to compare with, so the answer is no.
  if (!mission.status_inicial || !git::check_git_folder(mission.project_path)) return false;
  const auto now = git::status_porcelain(mission.project_path);
  if (!now) return false;
  return outside_status_lines(*mission.status_inicial) != outside_status_lines(*now);
}

nlohmann::json plan_task_json(const maestro::Task& task) {
  nlohmann::json out = nlohmann::json::object();
  const auto& plano = task.plano;
  out["id"] = plano.id;
  out["titulo"] = plano.titulo;
  out["descricao"] = plano.descricao;
  out["agente"] = std::string(agent_kind_name(plano.agente));
  out["depende_de"] = plano.depende_de;
  out["area"] = plano.area;
  // A task without an acceptance command gets an explicit null, whereas `anexos` below is left out
  // when empty.
  out["aceite"] = plano.aceite ? nlohmann::json(*plano.aceite) : nlohmann::json(nullptr);
  out["recursos"] = plano.recursos;
  nlohmann::json anexos = nlohmann::json::array();
  for (const auto& anexo : plano.anexos) {
    // Attachments are written by file name, without their folder: "/p/x/tela.png" becomes
    // "tela.png". A path ending in a slash has no file name and is skipped.
    const auto name = fs::path(anexo).filename();
    if (!name.empty()) anexos.push_back(path_text(name));
  }
  if (!anexos.empty()) out["anexos"] = std::move(anexos);
  return out;
}

}  // namespace

fs::path plan_file_path(const OpenMission& mission) {
  return mission.project_path / ".morvik/missoes" / std::to_string(mission.mission.id) / "plano.json";
}

Resultado<void> keep_previous_plan(const OpenMission& mission) {
  auto project = PastaGuardada::abrir(mission.project_path);
  if (!project) return std::unexpected(project.error());
  const auto plan_file = plan_file_path(mission);
  // Two levels of result: an outer error is a failed lookup and is reported, while an empty inner
  // value means there is no plan to keep, which is success.
  const auto present = project->entrada(plan_file);
  if (!present) return std::unexpected(present.error());
  if (!*present) return {};
  return project->renomear(plan_file, plan_file.parent_path() / "plano.anterior.json");
}

Resultado<void> write_plan_file(const fs::path& plan_file, const OpenMission& mission) {
  nlohmann::json plan = nlohmann::json::object();
  // The key is written even when the mission has no final command, as an empty string.
  plan["aceite_final"] = mission.aceite_final.value_or("");
  nlohmann::json recursos = nlohmann::json::array();
  for (const auto& r : mission.mission.recursos) {
    recursos.push_back({{"nome", r.nome}, {"descricao", r.descricao}, {"simultaneas", r.simultaneas}});
  }
  plan["recursos"] = std::move(recursos);
  nlohmann::json tarefas = nlohmann::json::array();
  for (const auto* task : maestro::tasks_by_ordem(mission.mission)) tarefas.push_back(plan_task_json(*task));
  plan["tarefas"] = std::move(tarefas);
  auto project = PastaGuardada::abrir(mission.project_path);
  if (!project) return std::unexpected(project.error());
  if (auto made = project->criar_pastas(plan_file.parent_path()); !made) return made;
  if (auto written = project->gravar_se_mudou(plan_file, json::to_pretty_text(plan)); !written) {
    return std::unexpected(written.error());
  }
  return {};
}

// Works in two phases. The first checks every attachment and plans its move without renaming
// anything, so a bad name fails with all files still in place. The second renames and, on a
// failure, takes back the renames already done.
Resultado<std::vector<std::string>> move_mission_attachments(const fs::path& project, std::int64_t mission,
                                                             const std::vector<std::string>& anexos) {
  auto guarded = PastaGuardada::abrir(project);
  if (!guarded) return std::unexpected(guarded.error());
  const fs::path target = anexos::attachments_subdir(project, anexos::destino::Pedido{mission});
  const auto drafts = anexos::attachments_subdir(project, anexos::destino::Rascunho{});
  // Both folders are checked before any path in them is compared or moved.
  for (const auto& folder : {target, drafts}) {
    if (auto checked = guarded->conferir(folder); !checked) return std::unexpected(checked.error());
  }
  // Folders and attachments go through the same `caminho` call, so the parent folder comparison
  // below sets like against like.
  const auto target_inside = guarded->caminho(target);
  const auto drafts_inside = guarded->caminho(drafts);

  struct Move {
    fs::path from;
    fs::path to;
  };
  std::vector<Move> moves;
  for (const auto& anexo : anexos) {
    const auto given = guarded->caminho(fs::path(anexo));
    const auto found = guarded->entrada(given);
    const bool is_file = found && *found && (*found)->tipo == TipoDeEntrada::arquivo;
    const auto folder = given.parent_path();
    // The file must sit directly in the draft or request folder; a subfolder, a directory or a
    // missing entry is refused.
    if (!is_file || (folder != target_inside && folder != drafts_inside)) return falha(not_in_draft(anexo));
    const fs::path to = target_inside / given.filename();
    // An attachment already in the request folder, as when the same request is planned again,
    // keeps a move onto itself so that the result stays in input order.
    if (folder == target_inside) {
      moves.push_back({given, to});
      continue;
    }
    // Two drafts of the same name would also meet in the request folder.
    const auto there = guarded->entrada(to);
    // A lookup that fails counts as taken, so an unknown state at the target stops the move.
    // Listing one draft twice is refused too: the second copy meets the first one's planned
    // target.
    const bool taken = !there || *there || std::ranges::any_of(moves, [&](const Move& m) { return m.to == to; });
    if (taken) {
      return falha(
          fmt::format(fmt::runtime(tr("anexo {} já existe no pedido", "attachment {} already exists in the request")),
                      path_text(given.filename())));
    }
    moves.push_back({given, to});
  }

  if (auto made = guarded->criar_pastas(target_inside); !made) return std::unexpected(made.error());
  // Holds pointers into `moves`, which must not grow from here on. With a.png and b.png moved and
  // c.png failing, the undo puts back b.png, then a.png.
  std::vector<const Move*> done;
  for (const auto& move : moves) {
    if (move.to == move.from) continue;
    const auto renamed = guarded->renomear(move.from, move.to, false);
    if (renamed) {
      done.push_back(&move);
      continue;
    }
    // Best effort: the rename's own failure is what the caller hears.
    for (auto undo = done.rbegin(); undo != done.rend(); ++undo)
      (void)guarded->renomear((*undo)->to, (*undo)->from, false);
    return falha(
        fmt::format(fmt::runtime(tr("não foi possível mover o anexo {}: {}", "could not move attachment {}: {}")),
                    path_text(move.from), renamed.error().texto));
  }
  std::vector<std::string> moved;
  moved.reserve(moves.size());
  // The returned paths are built on `target`, not on the guarded form used for the renames.
  for (const auto& move : moves) moved.push_back(path_text(target / move.to.filename()));
  return moved;
}

// Rebuilds the prompt from the stored request without changing the mission; the project structure
// and package manager are looked up afresh.
Resultado<std::string> planner_prompt(const OpenMission& mission, const std::vector<maestro::TipoTarefa>& types) {
  auto structure = git::tracked_files_summary(mission.project_path, 200);
  if (!structure) return std::unexpected(structure.error());
  return maestro::build_planner_prompt(mission.pedido, *structure, path_text(plan_file_path(mission)), mission.anexos,
                                       workspace::detect_package_manager(mission.project_path), types);
}

Resultado<std::string> create_mission_plan(store::Store& store, OpenMission& mission, std::string_view pedido,
                                           const std::optional<std::vector<std::string>>& anexos, AgentKind agente,
                                           const std::string& pane) {
  if (mission.mission.estado != MissionState::planejando) {
    return falha(std::string(tr("a missão não está em planejamento", "the mission is not in planning")));
  }
  // An owned, trimmed copy: it outlives `pedido` and is what gets stored, and a request of nothing
  // but whitespace is refused.
  const std::string request(trim_unicode_whitespace(pedido));
  if (request.empty()) return falha(std::string(tr("escreva o pedido", "write the request")));
  const auto& project = mission.project_path;
  if (auto repository = git::ensure_project_repository(project); !repository) {
    return std::unexpected(repository.error());
  }
  if (auto morvik = estado::check_morvik_folder(project); !morvik) return std::unexpected(morvik.error());
  if (auto ignored = git::update_gitignore(project, git::project_ignore_lines()); !ignored) {
    return std::unexpected(ignored.error());
  }
  auto structure = git::tracked_files_summary(project, 200);
  if (!structure) return std::unexpected(structure.error());
  const auto plan_file = plan_file_path(mission);
  // The old plan must leave plano.json before planning starts, or the watch would take it for the
  // new maestro's answer.
  if (auto kept = keep_previous_plan(mission); !kept) return std::unexpected(kept.error());
  // No list means the mission's current attachments; an empty list means the request has none.
  auto moved = move_mission_attachments(project, mission.mission.id, anexos ? *anexos : mission.anexos);
  if (!moved) return std::unexpected(moved.error());
  // Taken after the ignore lines are updated, so that the program's own edit to the working tree
  // is not later blamed on the maestro.
  auto status = git::status_porcelain(project);
  if (!status) return std::unexpected(status.error());

  // The fallible preparation is done; the new values gather in a copy that replaces the mission
  // once it is saved.
  OpenMission copy = mission;
  copy.anexos = std::move(*moved);
  copy.status_inicial = std::move(*status);
  copy.pedido = request;
  copy.agente_maestro = agente;
  copy.painel_maestro = pane;
  copy.erro.reset();
  copy.aviso.reset();
  reset_planning(copy);
  if (auto saved = save_in_place(store, mission, std::move(copy)); !saved) return std::unexpected(saved.error());
  // `mission` now holds the saved copy, so its attachments are the moved paths the maestro can
  // open.
  return maestro::build_planner_prompt(request, *structure, path_text(plan_file), mission.anexos,
                                       workspace::detect_package_manager(project), project_task_types(store, project));
}

PlanReload reload_plan_file(store::Store& store, OpenMission& mission, std::chrono::steady_clock::time_point now) {
  // Outside planning the file is ignored, so later writes to it do not change a mission whose plan
  // is ready.
  if (mission.mission.estado != MissionState::planejando) return plan_reload::Unchanged{};
  const auto file = plan_file_path(mission);
  // The maestro writes the plan: it is read as any file under the project,
  // never through a link. One metadata query per pass.
  const auto project = PastaGuardada::abrir(mission.project_path);
  // A project folder that cannot be opened is folded into the same error as a failed lookup, and
  // both are treated as no plan yet.
  const auto meta = project ? project->entrada(file) : std::unexpected(project.error());
  if (!meta || !*meta) {
    // The run of equal reads starts over if the file disappears. The taken hash stays, so the same
    // content coming back is not judged twice.
    mission.plano_lido_hash.reset();
    mission.leituras_iguais = 0;
    mission.plano_assinatura.reset();
    return plan_reload::Unchanged{};
  }
  // Size and modification time in nanoseconds stand in for the content, so an unchanged file
  // usually costs no read.
  const estado::PlanSignature signature{
      .size = (*meta)->tamanho,
      .written = static_cast<std::uint64_t>((*meta)->modificado.tv_sec) * 1'000'000'000ULL +
                 static_cast<std::uint64_t>((*meta)->modificado.tv_nsec)};
  // True while the last content read has not been judged. It keeps the reads going although the
  // signature stands still; otherwise the count of equal reads could not advance.
  const bool pending = mission.plano_lido_hash && mission.plano_tomado_hash != mission.plano_lido_hash;
  // Rereads at least two seconds after the last read even if the signature matches, which catches
  // a rewrite that kept both size and time.
  const bool stale = !mission.plano_lido_em || now - *mission.plano_lido_em >= std::chrono::seconds(2);
  if (mission.plano_assinatura == signature && !pending && !stale) return plan_reload::Unchanged{};

  mission.plano_assinatura = signature;
  mission.plano_lido_em = now;
  const auto read = project->ler(file, kPlanLimit);
  if (!read) {
    // A link, a FIFO or a plan no maestro writes: the mission says why.
    if (mission.erro == read.error().texto) return plan_reload::Unchanged{};
    mission.erro = read.error().texto;
    // A failed save stays pending; the supervisor saves it again.
    (void)save_mission(mission, store);
    return plan_reload::Changed{};
  }
  const auto& content = *read;
  // The metadata query saw a file but the read gave no content, so the count starts again as for a
  // missing file.
  if (!content) {
    mission.plano_lido_hash.reset();
    mission.leituras_iguais = 0;
    return plan_reload::Unchanged{};
  }
  const auto hash = content_hash(*content);
  // Already judged in this planning, so neither the error nor the feedback repeats until the
  // content changes.
  if (hash == mission.plano_tomado_hash) return plan_reload::Unchanged{};
  // New content restarts the count, so a file still being written is not judged halfway.
  if (hash != mission.plano_lido_hash) {
    mission.plano_lido_hash = hash;
    mission.leituras_iguais = 0;
    return plan_reload::Unchanged{};
  }
  // The first sight of a content sets the count to 0, the second read makes it 1 and returns here,
  // and the third makes it 2 and goes on.
  if (++mission.leituras_iguais < 2) return plan_reload::Unchanged{};

  // Marked as taken before the parse, so a cut JSON text is left alone until the maestro writes
  // something different. Other syntax faults go on to the judging and reach the maestro as an
  // invalid plan.
  mission.plano_tomado_hash = hash;
  if (auto parsed = json::parse(*content); !parsed && parsed.error().tipo == Erro::Tipo::cortado) {
    return plan_reload::Unchanged{};
  }
  auto judged = validate_maestro_plan(store, mission, *content);
  // An error here is a failed save, not a bad plan; it becomes the mission's message.
  if (!judged) {
    mission.erro = judged.error().texto;
    // A failed save stays pending; the supervisor saves it again.
    (void)save_mission(mission, store);
    return plan_reload::Changed{};
  }
  if (*judged) return plan_reload::Feedback{std::move(**judged)};
  return plan_reload::Changed{};
}

Resultado<std::optional<std::string>> validate_maestro_plan(store::Store& store, OpenMission& mission,
                                                            std::string_view content) {
  auto plan = judge_plan(store, mission, content);
  if (!plan) {
    // The count is compared before it is raised: the first invalid plan sees 0 and returns
    // feedback, the second sees 1 and falls through to the error.
    if (mission.planos_invalidos++ == 0) {
      return maestro::invalid_plan_prompt(path_text(plan_file_path(mission)), plan.error().texto);
    }
    mission.erro =
        fmt::format(fmt::runtime(tr("o plano do maestro não é válido: {}", "the maestro plan is not valid: {}")),
                    plan.error().texto);
    // Clearing the pane is the signal watch_plans_tick looks for when it decides to close the
    // maestro's terminal.
    mission.painel_maestro.reset();
    if (auto saved = save_mission(mission, store); !saved) return std::unexpected(saved.error());
    return std::nullopt;
  }
  // The plan is applied to a copy, so if the save fails the mission is still planning with its
  // former tasks.
  OpenMission copy = mission;
  copy.aceite_final = plan->aceite_final;
  (void)maestro::run_mission_event(copy.mission,
                                   maestro::ev::plan_ready{std::move(plan->tarefas), std::move(plan->recursos)});
  // Live task data belongs to the tasks just replaced and is dropped with them.
  copy.tarefas_vivas.clear();
  copy.planos_invalidos = 0;
  copy.erro.reset();
  // Changed files give a warning beside the plan and do not reject it. An earlier warning is
  // cleared when nothing changed.
  copy.aviso = maestro_changed_files(copy)
                   ? std::optional<std::string>(tr("o maestro alterou arquivos", "the maestro changed files"))
                   : std::nullopt;
  if (auto saved = save_in_place(store, mission, std::move(copy)); !saved) return std::unexpected(saved.error());
  return std::nullopt;
}

Resultado<std::string> replan_mission(store::Store& store, OpenMission& mission, std::string_view comentario) {
  if (mission.mission.estado != MissionState::plano_pronto) {
    return falha(std::string(tr("só dá para pedir outro plano com o plano pronto",
                                "another plan can only be requested when the plan is ready")));
  }
  OpenMission copy = mission;
  // The planning state, cleared messages and reset watch go into the copy together, so one save
  // covers the whole step back.
  copy.mission.estado = MissionState::planejando;
  copy.erro.reset();
  copy.aviso.reset();
  reset_planning(copy);
  // Must succeed before the mission returns to planning. With the hashes cleared, an old
  // plano.json left in place would be read three times and accepted as the new plan.
  if (auto kept = keep_previous_plan(copy); !kept) return std::unexpected(kept.error());
  if (git::check_git_folder(copy.project_path)) {
    auto status = git::status_porcelain(copy.project_path);
    // A new baseline for the changed files warning; if git fails there is none, and the warning is
    // skipped for this round.
    copy.status_inicial = status ? std::optional(std::move(*status)) : std::nullopt;
  }
  if (auto saved = save_in_place(store, mission, std::move(copy)); !saved) return std::unexpected(saved.error());
  return maestro::build_replan_prompt(comentario, path_text(plan_file_path(mission)), mission.anexos,
                                      workspace::detect_package_manager(mission.project_path),
                                      project_task_types(store, mission.project_path));
}

Resultado<bool> maestro_exited_without_plan(store::Store& store, OpenMission& mission, const std::string& pane) {
  // The pane must match as well as the state: the end of a former maestro's terminal must not
  // disturb the one planning now.
  if (mission.mission.estado != MissionState::planejando || mission.painel_maestro != pane) return false;
  mission.painel_maestro.reset();
  mission.erro = std::string(tr("o maestro saiu antes de entregar o plano; planeje de novo",
                                "the maestro left before delivering the plan; plan again"));
  if (auto saved = save_mission(mission, store); !saved) return std::unexpected(saved.error());
  return true;
}

Resultado<void> record_mission_error(store::Store& store, OpenMission& mission, const std::string& text) {
  mission.erro = text;
  // Past planning the pane is left as it is and the text alone is recorded.
  if (mission.mission.estado == MissionState::planejando) mission.painel_maestro.reset();
  return save_mission(mission, store);
}

std::vector<maestro::TipoTarefa> project_task_types(store::Store& store, const fs::path& project) {
  // The project's configuration is read on each call, so an edit to its types applies from the
  // next judging or prompt.
  return estado::effective_task_types(store, estado::read_project_maestro_config(project).tipos);
}

std::vector<std::string> outside_status_lines(std::string_view status) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (true) {
    const auto end = status.find('\n', at);
    const auto line = status.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    std::string_view path = line.size() > 3 ? line.substr(3) : std::string_view{};
    while (!path.empty() && path.front() == '"') path.remove_prefix(1);
    while (!path.empty() && path.back() == '"') path.remove_suffix(1);
    if (!path.starts_with(".morvik/")) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return lines;
}

}  // namespace morvik::missoes
