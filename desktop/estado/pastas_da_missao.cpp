#include "desktop/estado/pastas_da_missao.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/base/utf8.hpp"
#include "core/git/runner.hpp"
#include "core/plataforma/caminhos.hpp"

namespace morvik::estado {
namespace {

std::filesystem::path mission_worktrees(const std::filesystem::path& project, std::int64_t mission) {
  return project / ".morvik" / "worktrees" / std::to_string(mission);
}

std::optional<std::string> read_trimmed(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::string(trim_unicode_whitespace(bytes.str()));
}

std::optional<std::filesystem::path> in_git_folder(const std::filesystem::path& project,
                                                   const std::filesystem::path& git_dir, const std::string& head) {
  if (read_trimmed(git_dir / "HEAD") == head) return project;
  std::vector<std::filesystem::path> entries;
  std::error_code error;
  for (std::filesystem::directory_iterator it(git_dir / "worktrees", error), end; !error && it != end;
       it.increment(error)) {
    entries.push_back(it->path());
  }
  std::ranges::sort(entries);
  for (const auto& entry : entries) {
    if (read_trimmed(entry / "HEAD") != head) continue;
    const auto gitdir = read_trimmed(entry / "gitdir");
    if (!gitdir) continue;
    const auto folder = std::filesystem::path(*gitdir).parent_path();
    std::error_code exists_error;
    if (!std::filesystem::exists(folder, exists_error)) continue;
    return plataforma::same_path_text(folder, project) ? project : folder;
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path integration_worktree_path(const std::filesystem::path& project, std::int64_t mission) {
  return mission_worktrees(project, mission) / "integracao";
}

std::filesystem::path landing_worktree_path(const std::filesystem::path& project, std::int64_t mission) {
  return mission_worktrees(project, mission) / "levar";
}

std::expected<std::optional<std::filesystem::path>, std::string> find_branch_worktree(
    const std::filesystem::path& project, std::string_view branch) {
  const std::string head = "ref: refs/heads/" + std::string(branch);
  std::error_code error;
  if (std::filesystem::is_directory(project / ".git", error)) return in_git_folder(project, project / ".git", head);

  auto listed = git::git_run(project, {"worktree", "list", "--porcelain"});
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
  std::error_code error;
  if (std::filesystem::exists(landing, error)) return landing;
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
