/*
 * Reads what an open project takes from its folder and files the outcome in the workspace under
 * the project's id. The file-only reading is the first half of the full one, which then asks git
 * about the folder and appends whatever refusal comes back. Keeping a reading turns it into
 * entries of `warnings`, `por_ler` and `sem_git`. Reading again joins these steps: it finds the
 * path under the lock, reads unlocked, then finds the project once more before keeping.
 */
#include "desktop/estado/leitura_do_projeto.hpp"

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/git/repositorio.hpp"
#include "core/workspace/projeto_json.hpp"
#include "desktop/estado/pasta_morvik.hpp"
#include "desktop/estado/recusa_do_git.hpp"

namespace morvik::estado {
namespace {

// Each item brings its own leading newline: {"a", "b"} gives "\na\nb". That is why the format
// string below has no break before its last placeholder.
std::string lines(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += "\n" + item;
  return out;
}

std::optional<std::string> project_file_notice(const std::filesystem::path& project,
                                               const Resultado<workspace::ProjectConfig>& config) {
  const std::string file = utf8_lossy(workspace::project_json_path(project).native());
  if (!config) {
    return fmt::format(fmt::runtime(tr("{} não foi lido; o projeto segue com os padrões.\n{}",
                                       "{} was not read; the project goes on with the defaults.\n{}")),
                       file, config.error().texto);
  }
  if (config->problemas.empty()) return std::nullopt;
  return fmt::format(fmt::runtime(tr("{}: estes valores foram ignorados, o resto do arquivo vale.{}",
                                     "{}: these values were ignored, the rest of the file applies.{}")),
                     file, lines(config->problemas));
}

}  // namespace

LeituraDoProjeto ler_arquivo_do_projeto(const std::filesystem::path& project) {
  LeituraDoProjeto out;
  const auto config = workspace::load_project_json(project);
  if (config) out.agente_padrao = config->agentePadrao;
  out.aviso = project_file_notice(project, config);
  return out;
}

LeituraDoProjeto ler_pasta_do_projeto(const std::filesystem::path& project) {
  LeituraDoProjeto out = ler_arquivo_do_projeto(project);
  // A refusal of git's says itself why and what to do; where "Allow" lifts
  // it the question is held, and the notice offers it.
  const auto found = git::check_git_folder(project);
  std::optional<std::string> refusal;
  // The folder's own check is asked only when git has no refusal, so the notice carries one of the
  // two at most.
  if (auto git = recusa_pelo_que_o_git_sabe(project, found)) {
    refusal = git->motivo + "\n" + git->remedio;
  } else {
    refusal = morvik_folder_refusal(project);
  }
  // The notice about the file comes first, and the refusal starts on a line of its own.
  if (refusal) out.aviso = (out.aviso ? *out.aviso + "\n" : "") + *refusal;
  out.pelo_git = true;
  // A git stopped at its bound does not say there is no repository.
  if (found || found.error().tipo != Erro::Tipo::cortado) out.repositorio = found.has_value();
  return out;
}

void guardar_leitura(Workspace& ws, std::int64_t id, const LeituraDoProjeto& leitura) {
  if (leitura.aviso) {
    ws.warnings[id] = *leitura.aviso;
  } else {
    ws.warnings.erase(id);
  }
  // Returns before `sem_git` is touched, so a mark left by an earlier git reading outlives a
  // reading of the file alone.
  if (!leitura.pelo_git) {
    ws.por_ler.insert(id);
    return;
  }
  ws.por_ler.erase(id);
  // True only when the optional holds false; an unknown answer clears the mark just as a found
  // repository does.
  if (leitura.repositorio == false) {
    ws.sem_git.insert(id);
  } else {
    ws.sem_git.erase(id);
  }
}

bool reler_projeto(Guarded<Workspace>& ws, std::int64_t id) {
  std::filesystem::path folder;
  {
    auto held = ws.lock();
    const OpenProject* project = find_open_project(*held, id);
    if (project == nullptr) return false;
    folder = project->path;
  }
  const LeituraDoProjeto leitura = ler_pasta_do_projeto(folder);
  auto held = ws.lock();
  // The tabs may have changed while the lock was released, so the earlier pointer can't be used
  // again.
  const OpenProject* project = find_open_project(*held, id);
  if (project == nullptr) return false;
  if (project->path == folder) guardar_leitura(*held, id, leitura);
  return true;
}

}  // namespace morvik::estado
