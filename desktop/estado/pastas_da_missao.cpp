#include "desktop/estado/pastas_da_missao.hpp"

#include <algorithm>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/git/branches.hpp"
#include "core/git/pastas.hpp"
#include "core/plataforma/caminhos.hpp"

namespace morvik::estado {
namespace {

// The folder a worktree record's "gitdir" names ("<folder>/.git"), canonical.
std::optional<std::filesystem::path> recorded_folder(const PastaGuardada& common, const std::string& record) {
  const auto gitdir = git::read_git_record(common, std::filesystem::path("worktrees") / record / "gitdir");
  if (!gitdir) return std::nullopt;
  std::filesystem::path folder = git::recorded_path(common.raiz() / "worktrees" / record, *gitdir).parent_path();
  std::error_code error;
  if (auto canonical = std::filesystem::canonical(folder, error); !error) folder = std::move(canonical);
  return folder;
}

// The names of the linked worktrees' records in the common git folder.
std::vector<std::string> worktree_records(const PastaGuardada& common) {
  std::vector<std::string> names;
  const auto entries = common.listar("worktrees");
  if (!entries || !*entries) return names;
  for (const auto& entry : **entries) {
    if (entry.tipo == TipoDeEntrada::pasta) names.push_back(entry.nome);
  }
  return names;
}

// Where the branch is checked out, by the records alone; none when nowhere
// they tell.
std::optional<std::filesystem::path> recorded_checkout(const std::filesystem::path& project,
                                                       const git::GitFolders& folders, const std::string& head) {
  if (git::read_git_record(folders.own, "HEAD") == head) return project;
  if (folders.main_worktree && git::read_git_record(folders.common, "HEAD") == head) {
    std::error_code exists_error;
    if (std::filesystem::exists(*folders.main_worktree, exists_error)) return *folders.main_worktree;
  }
  for (const auto& record : worktree_records(folders.common)) {
    if (git::read_git_record(folders.common, std::filesystem::path("worktrees") / record / "HEAD") != head) continue;
    const auto folder = recorded_folder(folders.common, record);
    if (!folder) continue;
    std::error_code exists_error;
    if (!std::filesystem::exists(*folder, exists_error)) continue;
    return plataforma::same_path_text(*folder, project) ? project : *folder;
  }
  return std::nullopt;
}

// Whether the records in the project's common git folder hold a worktree at
// `folder` (canonical). Read as `git worktree list` reads them, without
// running it: a list waits for any worktree being made in the repository,
// and a record half made by such an add is one of its own, passed over.
bool recorded_worktree(const PastaGuardada& common, const std::filesystem::path& folder) {
  return std::ranges::any_of(worktree_records(common), [&](const std::string& record) {
    const auto found = recorded_folder(common, record);
    return found && plataforma::same_path_text(*found, folder);
  });
}

// The git folders of the repository the project is in, with the folder
// holding its .git: the project's own, or, for a project opened on a
// repository's subfolder, the nearest folder above it that holds one. None
// when the first .git found does not read as git's records.
struct RepositoryFolders {
  std::filesystem::path checkout;
  git::GitFolders folders;
};

std::optional<RepositoryFolders> repository_folders(const PastaGuardada& project, const std::filesystem::path& path) {
  if (auto own = git::read_git_folders(project)) return RepositoryFolders{path, std::move(*own)};
  if (const auto entry = project.entrada(".git"); !entry || *entry) return std::nullopt;
  for (auto above = project.raiz().parent_path();; above = above.parent_path()) {
    auto folder = PastaGuardada::abrir(above);
    if (!folder) return std::nullopt;
    if (auto found = git::read_git_folders(*folder)) return RepositoryFolders{above, std::move(*found)};
    if (const auto entry = folder->entrada(".git"); !entry || *entry) return std::nullopt;
    if (above == above.root_path()) return std::nullopt;
  }
}

// The folder inside the project, reached without a link on the way and a
// folder: what may count as a worktree of it. None when it is not one.
Resultado<std::optional<std::filesystem::path>> worktree_candidate(const PastaGuardada& guarded,
                                                                   const std::filesystem::path& folder) {
  auto checked = guarded.conferir(folder);
  if (!checked) return std::unexpected(checked.error());
  const auto found = guarded.entrada(folder);
  if (!found) return std::unexpected(found.error());
  if (!*found || (*found)->tipo != TipoDeEntrada::pasta) return std::nullopt;
  return guarded.caminho(*checked);
}

// Whether the landing worktree is there.
bool landing_worktree_present(const std::filesystem::path& project, const std::filesystem::path& landing) {
  auto guarded = PastaGuardada::abrir(project);
  if (!guarded) return false;
  const auto candidate = worktree_candidate(*guarded, landing);
  if (!candidate || !*candidate) return false;
  std::error_code error;
  auto wanted = std::filesystem::canonical(**candidate, error);
  if (error) wanted = **candidate;
  return holds_worktree(*guarded, wanted).value_or(false);
}

}  // namespace

std::filesystem::path integration_worktree_path(const std::filesystem::path& project, std::int64_t mission) {
  return project / mission_worktrees_inside(mission) / "integracao";
}

std::filesystem::path landing_worktree_path(const std::filesystem::path& project, std::int64_t mission) {
  return project / mission_worktrees_inside(mission) / "levar";
}

std::filesystem::path mission_worktrees_inside(std::int64_t mission) {
  return std::filesystem::path(".morvik") / "worktrees" / std::to_string(mission);
}

std::optional<std::filesystem::path> mission_project_of(const std::filesystem::path& folder) {
  std::filesystem::path path;
  std::optional<std::filesystem::path> project;
  for (const auto& part : folder.lexically_normal()) {
    if (part == ".morvik") project = path;
    path /= part;
  }
  return project;
}

Resultado<std::vector<std::filesystem::path>> listed_worktrees(const std::filesystem::path& project) {
  auto listed = git::list_worktrees(project);
  if (!listed) return std::unexpected(listed.error());
  std::vector<std::filesystem::path> folders;
  std::istringstream lines(*listed);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("worktree ")) continue;
    std::filesystem::path folder = line.substr(9);
    std::error_code error;
    if (auto canonical = std::filesystem::canonical(folder, error); !error) folder = std::move(canonical);
    folders.push_back(std::move(folder));
  }
  return folders;
}

Resultado<bool> holds_worktree(const PastaGuardada& project, const std::filesystem::path& folder) {
  if (plataforma::same_path_text(project.raiz(), folder)) return true;
  const auto repository = repository_folders(project, project.raiz());
  if (!repository) {
    const auto listed = listed_worktrees(project.raiz());
    if (!listed) return std::unexpected(listed.error());
    return std::ranges::any_of(
        *listed, [&](const std::filesystem::path& entry) { return plataforma::same_path_text(entry, folder); });
  }
  const auto& folders = repository->folders;
  // The folder holding the .git, above a project opened on a subfolder, is
  // a worktree of the repository too: its main one, or a linked one.
  const auto is_folder = [&](const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    return !error && plataforma::same_path_text(canonical, folder);
  };
  if (is_folder(repository->checkout)) return true;
  if (folders.main_worktree && is_folder(*folders.main_worktree)) return true;
  return recorded_worktree(folders.common, folder);
}

Resultado<bool> is_listed_worktree(const std::filesystem::path& project, const std::filesystem::path& folder) {
  auto guarded = PastaGuardada::abrir(project);
  if (!guarded) return std::unexpected(guarded.error());
  const auto candidate = worktree_candidate(*guarded, folder);
  if (!candidate) return std::unexpected(candidate.error());
  if (!*candidate) return false;
  const auto listed = listed_worktrees(guarded->raiz());
  if (!listed) return std::unexpected(listed.error());
  const auto& wanted = **candidate;
  return std::ranges::any_of(
      *listed, [&](const std::filesystem::path& entry) { return plataforma::same_path_text(entry, wanted); });
}

Resultado<std::optional<std::filesystem::path>> find_branch_worktree(const std::filesystem::path& project,
                                                                     std::string_view branch) {
  const std::string head = "ref: refs/heads/" + std::string(branch);
  std::error_code error;
  if (auto guarded = PastaGuardada::abrir(project)) {
    if (const auto repository = repository_folders(*guarded, project)) {
      auto found = recorded_checkout(repository->checkout, repository->folders, head);
      if (found || !repository->folders.main_worktree_unknown) return found;
    }
  }

  auto listed = git::list_worktrees(project);
  if (!listed) return std::unexpected(listed.error());
  auto canonical = std::filesystem::canonical(project, error);
  if (error) canonical = project;
  const std::string wanted = "branch refs/heads/" + std::string(branch);
  std::optional<std::string> current;
  std::istringstream lines(*listed);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("worktree ")) {
      current = line.substr(9);
    } else if (line == wanted && current) {
      if (plataforma::same_path_text(*current, canonical)) return project;
      return std::filesystem::path(*current);
    }
  }
  return std::nullopt;
}

std::filesystem::path landing_folder(const std::filesystem::path& project, std::int64_t mission,
                                     const std::optional<std::string>& target) {
  const auto landing = landing_worktree_path(project, mission);
  if (landing_worktree_present(project, landing)) return landing;
  if (target) {
    if (auto found = find_branch_worktree(project, *target); found && *found) return **found;
  }
  return project;
}

std::filesystem::path conflict_folder(const OpenMission& mission) {
  if (mission.mission.conflito->etapa == maestro::EtapaConflito::final) {
    return landing_folder(mission.project_path, mission.mission.id, mission.base_branch);
  }
  if (mission.integracao) return mission.integracao->worktree;
  return integration_worktree_path(mission.project_path, mission.mission.id);
}

}  // namespace morvik::estado
