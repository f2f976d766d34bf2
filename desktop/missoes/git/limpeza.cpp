#include "desktop/missoes/git/limpeza.hpp"

#include <fmt/format.h>

#include <set>

#include "core/base/idioma.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/git/branches.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"
#include "desktop/estado/pasta_morvik.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/missoes/consolidacao/integracao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/git/status_git.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"

namespace morvik::missoes {
namespace {

// The sub-folders of the mission's worktrees folder, by name. Whatever lies
// there may come from the repository: a link among them refuses the whole
// clean-up before anything is touched.
Resultado<std::vector<std::string>> worktree_folders(const PastaGuardada& project,
                                                     const std::filesystem::path& inside) {
  const auto entries = project.listar(inside);
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::string> folders;
  if (!*entries) return folders;
  for (const auto& entry : **entries) {
    if (entry.tipo == TipoDeEntrada::link) return falha(texto_de_link_recusado(project.caminho(inside / entry.nome)));
    if (entry.tipo == TipoDeEntrada::pasta) folders.push_back(entry.nome);
  }
  return folders;
}

Resultado<bool> holds_uncommitted_work(const std::filesystem::path& worktree, const std::vector<std::string>& own) {
  if (auto opened = git::check_git_folder(worktree); !opened) return std::unexpected(opened.error());
  const auto status = git::status_porcelain(worktree);
  if (!status) return std::unexpected(status.error());
  for (const auto& line : git::output_lines(*status)) {
    if (line.empty()) continue;
    const auto path = status_entry_path(line).value_or("");
    if (!path.starts_with(".morvik/") && !is_own_path(path, own)) return true;
  }
  return false;
}

constexpr std::string_view kKeptTips = "refs/morvik/limpeza/";

// Whether a local branch other than `own_ref` contains `tip`.
Resultado<bool> held_elsewhere(const std::filesystem::path& project, const std::string& own_ref,
                               const std::string& tip) {
  const auto found = git::run_git(
      git::git_command(project, {"for-each-ref", "--format=%(refname)", "--contains", tip, "refs/heads/"}));
  if (!found) return std::unexpected(found.error());
  for (const auto& line : git::output_lines(*found)) {
    if (!line.empty() && line != own_ref) return true;
  }
  return false;
}

}  // namespace

std::string kept_tip_ref(std::int64_t mission, std::string_view branch) {
  return fmt::format("{}{}/{}", kKeptTips, mission, branch);
}

Resultado<void> drop_needless_kept_tips(const std::filesystem::path& project) {
  const auto kept = git::run_git(
      git::git_command(project, {"for-each-ref", "--format=%(objectname) %(refname)", std::string(kKeptTips)}));
  if (!kept) return std::unexpected(kept.error());
  for (const auto& line : git::output_lines(*kept)) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const auto tip = line.substr(0, space);
    const auto ref = line.substr(space + 1);
    const auto held = held_elsewhere(project, ref, tip);
    if (!held) return std::unexpected(held.error());
    if (!*held) continue;
    if (auto dropped = git::run_git_for_effect(project, {"update-ref", "-d", ref, tip}); !dropped) return dropped;
  }
  return {};
}

Resultado<void> drop_replaced_integration_tip(const std::filesystem::path& project, std::int64_t mission) {
  return git::run_git_for_effect(project,
                                 {"update-ref", "-d", kept_tip_ref(mission, integration_branch_name(mission))});
}

Resultado<void> delete_mission_branch(const std::filesystem::path& project, std::int64_t mission,
                                      const std::string& branch) {
  const auto tip = git::rev_parse_commit(project, "refs/heads/" + branch);
  if (!tip) return std::unexpected(tip.error());
  const auto held = held_elsewhere(project, "refs/heads/" + branch, *tip);
  if (!held) return std::unexpected(held.error());
  if (!*held) {
    if (auto kept = git::run_git_for_effect(project, {"update-ref", kept_tip_ref(mission, branch), *tip}); !kept) {
      return kept;
    }
  }
  return git::delete_branch(project, branch, true);
}

Resultado<estado::Limpeza> cleanup_mission(const std::filesystem::path& project, std::int64_t mission,
                                           const std::optional<std::string>& base_branch) {
  if (auto opened = git::ensure_project_repository(project); !opened) return std::unexpected(opened.error());
  // What the repository placed under .morvik is not Morvik's to delete, nor
  // a way to reach folders elsewhere.
  if (auto morvik = estado::check_morvik_folder(project); !morvik) return std::unexpected(morvik.error());
  auto guarded = PastaGuardada::abrir(project);
  if (!guarded) return std::unexpected(guarded.error());
  const auto id = std::to_string(mission);
  const auto worktrees = estado::mission_worktrees_inside(mission);
  const std::filesystem::path mission_folders[] = {std::filesystem::path(".morvik") / "missoes" / id,
                                                   std::filesystem::path(".morvik") / "anexos" / id};
  for (const auto& folder : mission_folders) {
    if (auto checked = guarded->conferir(folder); !checked) return std::unexpected(checked.error());
  }
  const auto folders = worktree_folders(*guarded, worktrees);
  if (!folders) return std::unexpected(folders.error());
  const auto own_paths = task_excluded_paths(project);

  estado::Limpeza report;
  std::set<std::string> kept_branches;
  if (base_branch) kept_branches.insert(*base_branch);
  for (const auto& name : *folders) {
    const auto folder = guarded->caminho(worktrees / name);
    const auto listed = estado::is_listed_worktree(project, folder);
    if (!listed) return std::unexpected(listed.error());
    if (!*listed) {
      const auto git_entry = guarded->entrada(worktrees / name / ".git");
      if (!git_entry) return std::unexpected(git_entry.error());
      if (*git_entry) {
        // A repository git does not know as this project's worktree: not ours
        // to delete.
        report.mantidos.push_back(
            {git::folder_text(folder), tr("não é um worktree deste projeto", "not a worktree of this project")});
        continue;
      }
      if (auto removed = guarded->remover_tudo(worktrees / name); !removed) return std::unexpected(removed.error());
      report.removidos.push_back(git::folder_text(folder));
      continue;
    }
    const auto dirty = holds_uncommitted_work(folder, own_paths);
    if (!dirty) return std::unexpected(dirty.error());
    if (*dirty) {
      report.mantidos.push_back({git::folder_text(folder), tr("mudanças não commitadas", "uncommitted changes")});
      if (const auto head = git::head_commit_and_branch(folder); head && head->branch) {
        kept_branches.insert(*head->branch);
      }
      continue;
    }
    if (auto removed = git::remove_worktree(project, folder, true); !removed) return std::unexpected(removed.error());
    report.removidos.push_back(git::folder_text(folder));
  }
  if (auto pruned = git::prune_worktrees(project); !pruned) return std::unexpected(pruned.error());

  for (const auto& prefix : {"zd-" + id + "-", "zd/" + id + "/"}) {
    const auto branches = git::local_branches(project, prefix);
    if (!branches) return std::unexpected(branches.error());
    for (const auto& branch : *branches) {
      if (kept_branches.contains(branch)) continue;
      if (auto deleted = delete_mission_branch(project, mission, branch); !deleted) {
        return std::unexpected(deleted.error());
      }
      report.branches_apagados.push_back(branch);
    }
  }

  // Only when empty: a folder still holding something stays.
  // An empty folder left behind holds nothing.
  if (report.mantidos.empty()) (void)guarded->remover(worktrees);
  for (const auto& folder : mission_folders) {
    if (auto removed = guarded->remover_tudo(folder); !removed) return std::unexpected(removed.error());
  }
  if (auto dropped = drop_needless_kept_tips(project); !dropped) return std::unexpected(dropped.error());
  return report;
}

}  // namespace morvik::missoes
