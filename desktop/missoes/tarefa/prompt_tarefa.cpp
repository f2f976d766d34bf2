/*
 * Builds the text a task's agent receives: the prompt, with notes on the tasks it depends on, and
 * the author's pending notices. Titles, descriptions, summaries and notices pass through
 * limpar_controles first, line by line where line breaks must survive. Building the prompt only
 * reads the mission, but appending notices also changes it, marking them delivered, and so needs
 * the store as well.
 */
#include "desktop/missoes/tarefa/prompt_tarefa.hpp"

#include "core/coordenacao/limpeza.hpp"
#include "core/maestro/task_prompts.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/tarefa/task_worktree.hpp"

namespace morvik::missoes {
namespace {

std::vector<std::string> attachment_paths(const estado::OpenMission& mission, const maestro::Task& task) {
  const auto folder = task_attachments_folder(mission.project_path, mission.mission.id, task.id());
  std::vector<std::string> paths;
  for (const auto& entry : task.plano.anexos) {
    // Only the file name counts, since the files are looked for in the task's own folder:
    // "docs/a/spec.pdf" becomes spec.pdf there. An entry ending in a slash has no file name and is
    // skipped.
    const auto name = std::filesystem::path(entry).filename();
    if (name.empty()) continue;
    paths.push_back((folder / name).string());
  }
  return paths;
}

// Works on a copy, so the mission keeps the text as written. The description alone keeps its line
// breaks.
maestro::Task cleaned(const maestro::Task& task) {
  maestro::Task copy = task;
  copy.plano.titulo = coordenacao::limpar_controles(task.plano.titulo);
  copy.plano.descricao = clean_keeping_lines(task.plano.descricao);
  if (copy.plano.aceite) copy.plano.aceite = coordenacao::limpar_controles(*copy.plano.aceite);
  for (auto& folder : copy.plano.area) folder = coordenacao::limpar_controles(folder);
  return copy;
}

std::vector<std::string> cleaned_all(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& text : texts) out.push_back(coordenacao::limpar_controles(text));
  return out;
}

}  // namespace

std::string clean_keeping_lines(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    // Cleaning each line apart keeps the breaks out of limpar_controles. "a\nb\n" gives the pieces
    // "a", "b" and an empty one, and comes out with both breaks in place.
    out += coordenacao::limpar_controles(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    out += '\n';
    start = end + 1;
  }
}

std::optional<std::string> task_prompt_for(const estado::OpenMission& mission, std::uint32_t id) {
  const auto* task = maestro::mission_task(mission.mission, id);
  if (task == nullptr) return std::nullopt;
  std::vector<maestro::DependencyNote> dependencies;
  for (const auto dep : task->plano.depende_de) {
    const auto* other = maestro::mission_task(mission.mission, dep);
    // A dependency no longer in the mission is left out of the notes; one without a summary stays,
    // with an empty text.
    if (other == nullptr) continue;
    dependencies.push_back({dep, coordenacao::limpar_controles(other->plano.titulo),
                            coordenacao::limpar_controles(other->resumo.value_or(""))});
  }
  std::string prompt = maestro::build_task_prompt(cleaned(*task), dependencies, attachment_paths(mission, *task),
                                                  mission.mission.recursos);
  if (!task->conflito_dependencias) return prompt;
  // The conflict text goes first, so the agent reads about the pending merges before the task
  // itself.
  return maestro::build_conflict_preface(cleaned_all(task->merges_pendentes), cleaned_all(task->marcadores)) + prompt;
}

std::string author_notice_text(std::string_view notice) {
  return maestro::format_author_notice(clean_keeping_lines(notice));
}

std::string acrescentar_avisos_pendentes(estado::OpenMission& mission, store::Store& store, std::uint32_t task,
                                         const std::string& text) {
  // Taken before the event below marks the notices delivered, after which they would no longer be
  // listed as pending. The event's result is ignored: the notices are appended either way.
  const auto pending = maestro::pending_notices_for_task(mission.mission, task);
  if (pending.empty()) return text;
  (void)mission_apply(mission, store, maestro::ev::notices_delivered{task});
  std::string notices;
  for (const auto& notice : pending) {
    // Blank lines separate the parts: text T with notices A and B becomes T, A, B with one empty
    // line between neighbours.
    if (!notices.empty()) notices += "\n\n";
    notices += author_notice_text(notice);
  }
  return text + "\n\n" + notices;
}

std::string append_pending_notices(estado::AppState& st, std::int64_t mission, std::uint32_t task,
                                   const std::string& text) {
  // Missions first, then store, the order used when a launch is recorded. If the mission is not
  // open, the text comes back unchanged.
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(mission);
  if (found == missions->missions.end()) return text;
  auto store = st.store.lock();
  return acrescentar_avisos_pendentes(found->second, *store, task, text);
}

}  // namespace morvik::missoes
