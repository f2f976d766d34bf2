#include "core/git/retencao.hpp"

#include <map>
#include <mutex>
#include <optional>

#include "core/git/programas_configurados.hpp"

namespace morvik::git {
namespace {

struct Answers {
  std::mutex mutex;
  std::map<std::filesystem::path, ProgramasPermitidos> by_project;
};

Answers& answers() {
  static Answers shared;
  return shared;
}

bool beneath(const std::filesystem::path& folder, const std::filesystem::path& project) {
  auto inside = folder.begin();
  for (const auto& part : project) {
    if (part.empty()) continue;
    if (inside == folder.end() || *inside != part) return false;
    ++inside;
  }
  return true;
}

std::filesystem::path normal(const std::filesystem::path& folder) {
  auto path = folder.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// The project whose answer covers the folder, the deepest when projects
// nest, with that answer.
std::optional<std::pair<std::filesystem::path, ProgramasPermitidos>> answer_for(const std::filesystem::path& folder) {
  auto& shared = answers();
  std::lock_guard lock(shared.mutex);
  std::optional<std::pair<std::filesystem::path, ProgramasPermitidos>> found;
  for (const auto& [project, allowed] : shared.by_project) {
    if (!beneath(folder, project)) continue;
    if (!found ||
        std::distance(project.begin(), project.end()) > std::distance(found->first.begin(), found->first.end())) {
      found.emplace(project, allowed);
    }
  }
  return found;
}

}  // namespace

void permitir_programas(const std::filesystem::path& project, ProgramasPermitidos permitidos) {
  auto& shared = answers();
  std::lock_guard lock(shared.mutex);
  shared.by_project[normal(project)] = std::move(permitidos);
}

EnvOverrides retencao_de_programas(const std::filesystem::path& folder) {
  const auto path = normal(folder);
  const auto answer = answer_for(path);
  // A worktree shares its project's configuration and hooks; the project's
  // list is the one the user was shown.
  const auto listed = programas_configurados(answer ? answer->first : path);
  if (!listed) return sem_programas_configurados({{.chave = "core.hookspath"}});
  if (listed->empty()) return {};
  if (answer && answer->second && answer->second(linhas_dos_programas(*listed))) return {};
  return sem_programas_configurados(*listed);
}

}  // namespace morvik::git
