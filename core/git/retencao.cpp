#include "core/git/retencao.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/git/barreira.hpp"
#include "core/git/pasta_git_sem_links.hpp"
#include "core/git/programas_guardados.hpp"
#include "core/git/runner.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

using Listed = std::shared_ptr<const ProgramasDoRepositorio>;

struct Answers {
  std::mutex mutex;
  std::shared_ptr<const RespostasGuardadas> kept;
};

Answers& answers() {
  static Answers shared;
  return shared;
}

Answers& as_own_answers() {
  static Answers shared;
  return shared;
}

std::vector<std::pair<fs::path, ProgramasPermitidos>> stored_answers(Answers& shared = answers()) {
  std::shared_ptr<const RespostasGuardadas> kept;
  {
    std::lock_guard lock(shared.mutex);
    kept = shared.kept;
  }
  if (!kept || !*kept) return {};
  return (*kept)();
}

fs::path normal(const fs::path& folder) {
  auto path = folder.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

bool beneath(const fs::path& folder, const fs::path& project) {
  auto inside = folder.begin();
  for (const auto& part : project) {
    if (part.empty()) continue;
    if (inside == folder.end() || *inside != part) return false;
    ++inside;
  }
  return true;
}

// The answer given for a project of the folder's repository: the project the
// folder lies in when there is one, else any of that repository.
std::optional<std::pair<Listed, ProgramasPermitidos>> answer_for(const fs::path& folder, const fs::path& common,
                                                                 Answers& kind = answers()) {
  std::optional<std::pair<Listed, ProgramasPermitidos>> found;
  bool found_beneath = false;
  for (auto& [given, allowed] : stored_answers(kind)) {
    if (!allowed) continue;
    const fs::path project = normal(given);
    const auto listed = programas_guardados(project);
    if (!listed || (*listed)->pasta_comum != common) continue;
    const bool inside = beneath(folder, project);
    if (found && (found_beneath || !inside)) continue;
    found.emplace(*listed, allowed);
    found_beneath = inside;
  }
  return found;
}

}  // namespace

bool pode_fundir_arquivos(const std::vector<std::string>& args) {
  static constexpr std::string_view kMerging[] = {
      "merge",    "cherry-pick", "rebase",  "revert",    "pull",       "stash",      "am",        "apply",
      "checkout", "switch",      "restore", "read-tree", "merge-tree", "merge-file", "merge-ort", "merge-recursive"};
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (std::ranges::find(kMerging, arg) != std::end(kMerging)) return true;
  }
  return false;
}

namespace {

// Whether the call may store a work tree file's content, and so run a
// clean filter on it: by its command, the first word that is no option
// ("worktree add" checks out and stores nothing).
bool may_store_files(const std::vector<std::string>& args) {
  static constexpr std::string_view kStoring[] = {"add",         "commit", "stash",  "update-index",
                                                  "hash-object", "apply",  "am",     "merge",
                                                  "cherry-pick", "rebase", "revert", "pull"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-c" || args[i] == "-C") {
      ++i;
      continue;
    }
    if (args[i].starts_with("-")) continue;
    return std::ranges::find(kStoring, args[i]) != std::end(kStoring);
  }
  return false;
}

bool unbound_by_any_answer(const ProgramaConfigurado& program) { return !program.por_que_nao.empty(); }

// The programs the answer does not cover: every one when it allows neither
// what the project lists nor what the folder lists, else those the folder
// lists beyond what it allows, and those no answer can cover. A worktree of
// the repository lists what the project does, less what only the project's
// checkout holds (its submodules); one made before the project's content
// changed lists what the user allowed then.
std::vector<ProgramaConfigurado> not_covered(const std::vector<ProgramaConfigurado>& programs,
                                             const std::optional<std::pair<Listed, ProgramasPermitidos>>& answer) {
  std::set<std::string> covered;
  if (answer) {
    const auto shown = linhas_dos_programas(answer->first->programas);
    if (answer->second(shown)) covered.insert(shown.begin(), shown.end());
    std::vector<ProgramaConfigurado> bindable;
    std::ranges::remove_copy_if(programs, std::back_inserter(bindable), unbound_by_any_answer);
    const auto own = linhas_dos_programas(bindable);
    if (!own.empty() && answer->second(own)) covered.insert(own.begin(), own.end());
  }
  std::vector<ProgramaConfigurado> left;
  for (const ProgramaConfigurado& program : programs) {
    if (unbound_by_any_answer(program) || !covered.contains(linhas_dos_programas({program}).front())) {
      left.push_back(program);
    }
  }
  return left;
}

// The user let the repository's git run as their own git does, for the
// programs the project lists now; a folder that lists one beyond them, or
// one whose command no answer can know, still runs as the hold has it.
bool runs_as_users_own(const fs::path& folder, const ProgramasDoRepositorio& listed) {
  if (listed.pasta_comum.empty()) return false;
  const auto answer = answer_for(folder, listed.pasta_comum, as_own_answers());
  if (!answer) return false;
  const auto shown = linhas_dos_programas(answer->first->programas);
  if (!answer->second(shown)) return false;
  return std::ranges::all_of(listed.programas, [&](const ProgramaConfigurado& program) {
    return !unbound_by_any_answer(program) && std::ranges::count(shown, linhas_dos_programas({program}).front()) > 0;
  });
}

std::unexpected<Erro> refusal(std::string text) { return falha(std::move(text), Erro::Tipo::recusado); }

// Settings added after those the environment already gives git.
void add_settings(EnvOverrides& env, const std::vector<std::pair<std::string, std::string>>& settings) {
  if (settings.empty()) return;
  const auto count = std::ranges::find(env, std::string("GIT_CONFIG_COUNT"), &EnvOverrides::value_type::first);
  std::size_t at = count == env.end() ? 0 : std::stoul(count->second);
  for (const auto& [key, value] : settings) {
    env.emplace_back("GIT_CONFIG_KEY_" + std::to_string(at), key);
    env.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(at), value);
    ++at;
  }
  const auto total = std::ranges::find(env, std::string("GIT_CONFIG_COUNT"), &EnvOverrides::value_type::first);
  if (total == env.end()) env.emplace_back("GIT_CONFIG_COUNT", std::to_string(at));
  else total->second = std::to_string(at);
}

// A clean filter the barrier keeps from starting would let git store the
// file as it lies, which the user's own git never does: under the barrier
// each of the user's is required on a call that stores files.
Retencao with_users_filters_required(Retencao held, const std::vector<std::string>& args) {
  if (!held.sem_permissao || !may_store_files(args) || barreira_ausente()) return held;
  const auto& names = held.sem_permissao->do_usuario.filtros_de_limpeza;
  std::vector<std::pair<std::string, std::string>> settings;
  for (const std::string& name : names) settings.emplace_back("filter." + name + ".required", "true");
  add_settings(held.env, settings);
  held.filtros_do_usuario_exigidos = names;
  return held;
}

void keep_answers(Answers& shared, RespostasGuardadas respostas) {
  auto kept = std::make_shared<const RespostasGuardadas>(std::move(respostas));
  std::lock_guard lock(shared.mutex);
  shared.kept = std::move(kept);
}

}  // namespace

void buscar_respostas_em(RespostasGuardadas respostas) { keep_answers(answers(), std::move(respostas)); }

void buscar_respostas_como_o_seu_em(RespostasGuardadas respostas) {
  keep_answers(as_own_answers(), std::move(respostas));
}

bool rodar_como_o_seu_mudaria(const std::filesystem::path& folder) {
  if (barreira_ausente()) return false;
  const auto path = normal(folder);
  const auto listed = programas_guardados(path);
  if (!listed || (*listed)->pasta_comum.empty() || (*listed)->do_usuario.ajustes.empty()) return false;
  // What no answer lifts: a link in git's own folder, a command not known before it runs.
  if (!conferir_pastas_git((*listed)->pasta_git, (*listed)->pasta_comum)) return false;
  if (std::ranges::any_of((*listed)->programas, unbound_by_any_answer)) return false;
  return !runs_as_users_own(path, **listed);
}

Resultado<Retencao> retencao_de_programas(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  const auto path = normal(folder);
  const auto listed = programas_guardados(path);
  // A listing whose git could not start knows nothing of the repository: the
  // call is refused with the system's own words rather than run bare should
  // git start by then, and the next call lists afresh.
  if (!listed && is_spawn_failure(listed.error())) return std::unexpected(listed.error());
  if (!listed) {
    return refusal(fmt::format(
        fmt::runtime(tr("o git não roda em {}: não foi possível ler os programas que o repositório pede ({})",
                        "git does not run in {}: the programs the repository asks for could not be read ({})")),
        utf8_lossy(path.native()), listed.error().texto));
  }
  // No answer lets git write where a link in its own folder leads.
  if (!(*listed)->pasta_comum.empty()) {
    if (auto kept_in = conferir_pastas_git((*listed)->pasta_git, (*listed)->pasta_comum); !kept_in) {
      return std::unexpected(kept_in.error());
    }
  }
  // Only where the user's own configuration asks for something can the
  // barrier have stopped it, so only there is such an answer looked for.
  if (!(*listed)->do_usuario.ajustes.empty() && runs_as_users_own(path, **listed)) return Retencao{};
  const auto& programs = (*listed)->programas;
  if (programs.empty()) return with_users_filters_required(Retencao{.sem_permissao = *listed}, args);
  // Under the barrier git is never refused for what the repository names:
  // what the switches cannot hold runs there, where the kernel holds it.
  const bool barrier = !barreira_ausente();
  // What such a setting runs is not known before it runs, so no answer
  // given to a listing covers it.
  const auto unbound = std::ranges::find_if(programs, unbound_by_any_answer);
  if (unbound != programs.end() && !barrier) {
    return refusal(fmt::format(fmt::runtime(tr("o git não roda em {}: nenhuma permissão cobre {}",
                                               "git does not run in {}: no permission covers {}")),
                               utf8_lossy(path.native()), linhas_dos_programas({*unbound}).front()));
  }
  const auto left = not_covered(programs, answer_for(path, (*listed)->pasta_comum));
  if (left.empty()) return Retencao{};
  // What refuses is what no answer covers, never an allowed one before it.
  if (const ProgramaConfigurado* held = programa_irretivel(left, pode_fundir_arquivos(args), barrier)) {
    const std::string setting = linhas_dos_programas({*held}).front();
    return refusal(fmt::format(fmt::runtime(tr("o git não roda em {} até você permitir os programas do repositório: {}",
                                               "git does not run in {} until you allow the repository's programs: {}")),
                               utf8_lossy(path.native()), setting));
  }
  const bool stores = may_store_files(args);
  return with_users_filters_required(
      Retencao{.env = sem_programas_configurados(programs, stores),
               .filtros_exigidos = stores ? filtros_de_limpeza_retidos(programs) : std::vector<std::string>{},
               .sem_permissao = *listed},
      args);
}

}  // namespace morvik::git
