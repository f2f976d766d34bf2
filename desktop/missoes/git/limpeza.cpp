/*
 * Clears away what a mission left in the project: its worktrees, the branches it made and its
 * folders under .morvik. A worktree with uncommitted work is kept and reported, and
 * remove_kept_worktree can take it away later if its work is still what the report named. Both
 * entry points first go through open_mission_folders, which checks the project before anything is
 * deleted, then remove worktrees, prune git's records and delete branches, in that order. Before a
 * branch goes, delete_mission_branch saves its tip under a private ref unless another local branch
 * contains it; drop_needless_kept_tips later removes saved tips that a branch holds again.
 */
#include "desktop/missoes/git/limpeza.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>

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
#include "desktop/missoes/git/trabalho_no_worktree.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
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
  // No listing at all is not an error: the mission simply has no worktree folders to go through.
  if (!*entries) return folders;
  for (const auto& entry : **entries) {
    if (entry.tipo == TipoDeEntrada::link) return falha(texto_de_link_recusado(project.caminho(inside / entry.nome)));
    // Plain files are passed over: they are neither cleaned one by one nor reported.
    if (entry.tipo == TipoDeEntrada::pasta) folders.push_back(entry.nome);
  }
  return folders;
}

// What removing the worktree would lose, in git's order: its work
// (`work_entries`) but what lies under ".morvik/".
Resultado<std::vector<std::string>> work_in(const PastaGuardada& worktree, const std::vector<std::string>& own) {
  auto entries = work_entries(worktree, own);
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::string> work;
  for (const auto& entry : *entries) {
    if (entry.path.starts_with(".morvik/")) continue;
    // A line whose path cannot be read becomes an empty name instead of being dropped. It still
    // counts as work and so still keeps the worktree; kept_reason shows it as "?".
    work.push_back(status_entry_path(entry.line).value_or(""));
  }
  return work;
}

// Caps the names in a reason; the full list travels separately in the report.
constexpr std::size_t kNamedFiles = 3;

// Five files a, b, c, d, e give "uncommitted changes: a, b, c and 2 more"; three or fewer are all
// named, with no count after them.
std::string kept_reason(const std::vector<std::string>& files) {
  std::string named;
  for (std::size_t i = 0; i < files.size() && i < kNamedFiles; ++i) {
    named += (i == 0 ? "" : ", ") + (files[i].empty() ? std::string("?") : files[i]);
  }
  if (files.size() > kNamedFiles) {
    // tr picks the language while the program runs, so the format string is no compile-time
    // constant and needs fmt::runtime.
    named += fmt::format(fmt::runtime(tr(" e mais {}", " and {} more")), files.size() - kNamedFiles);
  }
  return fmt::format(fmt::runtime(tr("mudanças não commitadas: {}", "uncommitted changes: {}")), named);
}

// Refs here lie outside refs/heads/, so they do not show up as branches, yet git keeps every
// commit they reach from being garbage collected.
constexpr std::string_view kKeptTips = "refs/morvik/limpeza/";

// Whether a local branch other than `own_ref` contains `tip`.
Resultado<bool> held_elsewhere(const std::filesystem::path& project, const std::string& own_ref,
                               const std::string& tip) {
  // --contains lists the branches from which the tip can be reached, not just those that point at
  // it.
  const auto found = git::run_git(
      git::git_command(project, {"for-each-ref", "--format=%(refname)", "--contains", tip, "refs/heads/"}));
  if (!found) return std::unexpected(found.error());
  for (const auto& line : git::output_lines(*found)) {
    // A branch contains its own tip, so it has to be left out or every branch would look held. A
    // saved tip's ref is not under refs/heads/ and never appears in this list, so for it any
    // branch found counts.
    if (!line.empty() && line != own_ref) return true;
  }
  return false;
}

}  // namespace

// Mission 7 and branch zd-7-1-a give refs/morvik/limpeza/7/zd-7-1-a. The mission number keeps
// equal branch names of different missions apart.
std::string kept_tip_ref(std::int64_t mission, std::string_view branch) {
  return fmt::format("{}{}/{}", kKeptTips, mission, branch);
}

// Goes through the saved tips of all missions, not of one, and deletes those whose commit a local
// branch contains. The first git failure ends the pass; tips not yet reached stay saved, and a
// later call looks at them again.
Resultado<void> drop_needless_kept_tips(const std::filesystem::path& project) {
  const auto kept = git::run_git(
      git::git_command(project, {"for-each-ref", "--format=%(objectname) %(refname)", std::string(kKeptTips)}));
  if (!kept) return std::unexpected(kept.error());
  for (const auto& line : git::output_lines(*kept)) {
    // A ref name cannot contain a space, so the first one separates the commit from the name.
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const auto tip = line.substr(0, space);
    const auto ref = line.substr(space + 1);
    const auto held = held_elsewhere(project, ref, tip);
    if (!held) return std::unexpected(held.error());
    if (!*held) continue;
    // Passing the tip as the expected old value makes git delete the ref only if it still points
    // there. If something moved it since the listing, the command fails instead of losing the new
    // commit.
    if (auto dropped = git::run_git_for_effect(project, {"update-ref", "-d", ref, tip}); !dropped) return dropped;
  }
  return {};
}

// Unlike drop_needless_kept_tips, this does not ask whether a branch still holds the commits. It
// is for a tip that is no longer wanted, since those commits may become unreachable.
Resultado<void> drop_replaced_integration_tip(const std::filesystem::path& project, std::int64_t mission) {
  return git::run_git_for_effect(project,
                                 {"update-ref", "-d", kept_tip_ref(mission, integration_branch_name(mission))});
}

Resultado<void> delete_mission_branch(const std::filesystem::path& project, std::int64_t mission,
                                      const std::string& branch) {
  // The full ref makes sure the branch is meant, not a tag of the same name.
  const auto tip = git::rev_parse_commit(project, "refs/heads/" + branch);
  if (!tip) return std::unexpected(tip.error());
  const auto held = held_elsewhere(project, "refs/heads/" + branch, *tip);
  if (!held) return std::unexpected(held.error());
  // The tip is saved before the branch is deleted, and a failed save leaves the branch alone. Say
  // only zd-7-integracao contains the tip of zd-7-1-a: deleting the task's branch first saves
  // nothing, and deleting the integration branch next saves a tip from which the task's commits
  // can still be reached. A tip saved earlier under the same name is replaced.
  if (!*held) {
    if (auto kept = git::run_git_for_effect(project, {"update-ref", kept_tip_ref(mission, branch), *tip}); !kept) {
      return kept;
    }
  }
  return git::delete_branch(project, branch, true);
}

// Collects names only and does not ask git whether the branches exist. cleanup_mission matches
// them against git's own listing, so a name without a branch has no effect there.
std::vector<std::string> mission_branches(const estado::OpenMission& open) {
  std::vector<std::string> branches;
  for (const maestro::Task& task : open.mission.tarefas) {
    if (auto branch = task_branch_name(open, task.id())) branches.push_back(std::move(*branch));
  }
  // A task a later plan dropped still made its branch.
  for (const auto& [task, runtime] : open.tarefas_vivas) {
    // A task of the current plan usually appears in both collections; the search keeps its branch
    // from being listed twice.
    if (runtime.branch && std::ranges::find(branches, *runtime.branch) == branches.end()) {
      branches.push_back(*runtime.branch);
    }
  }
  branches.push_back(integration_branch_name(open.mission.id));
  return branches;
}

namespace {

// What a clean-up reaches of the project, checked before anything goes.
struct MissionFolders {
  PastaGuardada project;
  // Relative to the project folder, as the guarded calls expect; project.caminho turns it into a
  // full path.
  std::filesystem::path worktrees;
  std::vector<std::string> names;
};

// The order matters: the repository and .morvik are checked before the worktrees folder is listed.
// Nothing is deleted here, so a refusal leaves the project as it was.
Resultado<MissionFolders> open_mission_folders(const std::filesystem::path& project, std::int64_t mission) {
  if (auto opened = git::ensure_project_repository(project); !opened) return std::unexpected(opened.error());
  // What the repository placed under .morvik is not Morvik's to delete, nor
  // a way to reach folders elsewhere.
  if (auto morvik = estado::check_morvik_folder(project); !morvik) return std::unexpected(morvik.error());
  auto guarded = PastaGuardada::abrir(project);
  if (!guarded) return std::unexpected(guarded.error());
  auto worktrees = estado::mission_worktrees_inside(mission);
  auto names = worktree_folders(*guarded, worktrees);
  if (!names) return std::unexpected(names.error());
  return MissionFolders{std::move(*guarded), std::move(worktrees), std::move(*names)};
}

// The worktree's current branch when it is one of `branches`.
std::optional<std::string> own_branch_of(const std::filesystem::path& worktree, const std::set<std::string>& branches) {
  const auto head = git::head_commit_and_branch(worktree);
  // A detached HEAD, a HEAD that cannot be read and a branch outside the set all give nullopt, so
  // the caller then deletes no branch.
  if (!head || !head->branch || !branches.contains(*head->branch)) return std::nullopt;
  return head->branch;
}

}  // namespace

// Branches come from the caller, as mission_branches builds them, and the base branch is never
// deleted even if it is among them. An error ends the work at that step without a report; a later
// run starts from the folders and branches still there.
Resultado<estado::Limpeza> cleanup_mission(const std::filesystem::path& project, std::int64_t mission,
                                           const std::optional<std::string>& base_branch,
                                           const std::vector<std::string>& branches) {
  auto opened = open_mission_folders(project, mission);
  if (!opened) return std::unexpected(opened.error());
  const auto& guarded = opened->project;
  const auto& worktrees = opened->worktrees;
  const auto id = std::to_string(mission);
  const std::filesystem::path mission_folders[] = {std::filesystem::path(".morvik") / "missoes" / id,
                                                   std::filesystem::path(".morvik") / "anexos" / id};
  // Both folders are deleted near the end, but they are checked now, so that a refused path stops
  // the clean-up while everything is still in place.
  for (const auto& folder : mission_folders) {
    if (auto checked = guarded.conferir(folder); !checked) return std::unexpected(checked.error());
  }
  const auto own_paths = task_excluded_paths(project);

  estado::Limpeza report;
  // Branches that must survive: the base branch and those checked out in worktrees that are kept.
  std::set<std::string> kept_branches;
  if (base_branch) kept_branches.insert(*base_branch);
  for (const auto& name : opened->names) {
    const auto folder = guarded.caminho(worktrees / name);
    const auto listed = estado::is_listed_worktree(project, folder);
    if (!listed) return std::unexpected(listed.error());
    // git does not know this folder as a worktree. With a .git entry it is kept as somebody's
    // repository; without one it is a plain leftover and is deleted whole.
    if (!*listed) {
      const auto git_entry = guarded.entrada(worktrees / name / ".git");
      if (!git_entry) return std::unexpected(git_entry.error());
      if (*git_entry) {
        // A repository git does not know as this project's worktree: not ours
        // to delete.
        report.mantidos.push_back(
            {git::folder_text(folder), tr("não é um worktree deste projeto", "not a worktree of this project")});
        continue;
      }
      if (auto removed = guarded.remover_tudo(worktrees / name); !removed) return std::unexpected(removed.error());
      report.removidos.push_back(git::folder_text(folder));
      continue;
    }
    const auto worktree = guarded.subpasta(worktrees / name);
    if (!worktree) return std::unexpected(worktree.error());
    auto work = work_in(*worktree, own_paths);
    if (!work) return std::unexpected(work.error());
    if (!work->empty()) {
      // Members in braces are initialised from left to right, so the reason is built from the list
      // before the list is moved into the record.
      report.mantidos.push_back({git::folder_text(folder), kept_reason(*work), std::move(*work)});
      // The kept worktree still needs its branch, so it is taken out of the deletion below.
      if (const auto head = git::head_commit_and_branch(folder); head && head->branch) {
        kept_branches.insert(*head->branch);
      }
      continue;
    }
    if (auto removed = git::remove_worktree(project, folder, true); !removed) return std::unexpected(removed.error());
    report.removidos.push_back(git::folder_text(folder));
  }
  // Has to come before the branches: git refuses to delete a branch that a worktree record still
  // claims, even if the folder is gone.
  if (auto pruned = git::prune_worktrees(project); !pruned) return std::unexpected(pruned.error());

  // Only the branches the mission made: a folder copied from elsewhere may
  // hold another mission's under the same number.
  const std::set<std::string> own_branches(branches.begin(), branches.end());
  // Two forms of branch name are searched, with a dash and with a slash. The separator after the
  // number matters: "zd-7-" does not match zd-71-1-a, which belongs to mission 71.
  for (const auto& prefix : {"zd-" + id + "-", "zd/" + id + "/"}) {
    const auto listed = git::local_branches(project, prefix);
    if (!listed) return std::unexpected(listed.error());
    for (const auto& branch : *listed) {
      // A matching prefix is not enough: the branch must also be on the caller's list and not be
      // in use by a kept worktree.
      if (!own_branches.contains(branch) || kept_branches.contains(branch)) continue;
      if (auto deleted = delete_mission_branch(project, mission, branch); !deleted) {
        return std::unexpected(deleted.error());
      }
      report.branches_apagados.push_back(branch);
    }
  }

  // Only when empty: a folder still holding something stays.
  // An empty folder left behind holds nothing.
  if (report.mantidos.empty()) (void)guarded.remover(worktrees);
  // These go even when some worktrees were kept, since the worktrees lie in a folder of their own.
  for (const auto& folder : mission_folders) {
    if (auto removed = guarded.remover_tudo(folder); !removed) return std::unexpected(removed.error());
  }
  // Comes last, when the remaining branches are settled, so a saved tip is judged by the branches
  // that really stay.
  if (auto dropped = drop_needless_kept_tips(project); !dropped) return std::unexpected(dropped.error());
  return report;
}

// Removes one worktree that a clean-up had kept. The result holds either a fresh record, when the
// work has changed and nothing was removed, or the name of the branch deleted along with it, if
// there was one.
Resultado<RemocaoDoMantido> remove_kept_worktree(const std::filesystem::path& project, std::int64_t mission,
                                                 const estado::Mantido& kept,
                                                 const std::optional<std::string>& base_branch,
                                                 const std::vector<std::string>& branches) {
  auto opened = open_mission_folders(project, mission);
  if (!opened) return std::unexpected(opened.error());
  const auto& guarded = opened->project;
  // The record's path is only compared with the folders actually found in the mission's worktrees
  // folder. The path used for deleting is built from the folder found, so a record cannot point
  // the removal elsewhere.
  const auto name = std::ranges::find_if(opened->names, [&](const std::string& folder) {
    return git::folder_text(guarded.caminho(opened->worktrees / folder)) == kept.caminho;
  });
  // With no match the path stays empty and the next step answers false without asking git, so an
  // unknown folder and an unlisted one end in the same refusal.
  const auto folder = name == opened->names.end() ? std::filesystem::path()
                                                  : guarded.caminho(opened->worktrees / *name);
  const auto listed = name == opened->names.end() ? Resultado<bool>(false)
                                                  : estado::is_listed_worktree(project, folder);
  if (!listed) return std::unexpected(listed.error());
  if (!*listed) {
    return falha(fmt::format(
        fmt::runtime(tr("{} não é um worktree desta missão", "{} is not a worktree of this mission")), kept.caminho));
  }
  const auto worktree = guarded.subpasta(opened->worktrees / *name);
  if (!worktree) return std::unexpected(worktree.error());
  auto work = work_in(*worktree, task_excluded_paths(project));
  if (!work) return std::unexpected(work.error());
  // The user agreed to lose what the record names, and nothing else.
  if (*work != kept.arquivos) {
    // With a.txt on record and a.txt and b.txt found now, nothing is deleted: the caller gets a
    // new record that names both and can ask the user again. A shorter list comes back the same
    // way.
    return RemocaoDoMantido{estado::Mantido{kept.caminho, kept_reason(*work), std::move(*work)}, std::nullopt};
  }
  std::set<std::string> own_branches(branches.begin(), branches.end());
  // Taking the base branch out of the set means it survives even when this worktree has it checked
  // out.
  if (base_branch) own_branches.erase(*base_branch);
  // Read before the removal, because the worktree's HEAD goes away with it.
  auto branch = own_branch_of(folder, own_branches);
  if (auto removed = git::remove_worktree(project, folder, true); !removed) return std::unexpected(removed.error());
  if (auto pruned = git::prune_worktrees(project); !pruned) return std::unexpected(pruned.error());
  // No branch here means the worktree was detached or on a branch the mission may not delete; only
  // the folder goes then.
  if (branch) {
    if (auto deleted = delete_mission_branch(project, mission, *branch); !deleted) {
      return std::unexpected(deleted.error());
    }
  }
  // An empty folder left behind holds nothing.
  (void)guarded.remover(opened->worktrees);
  // Runs after the branch is gone, so a tip saved a moment ago stays unless another branch
  // contains it.
  if (auto dropped = drop_needless_kept_tips(project); !dropped) return std::unexpected(dropped.error());
  return RemocaoDoMantido{std::nullopt, std::move(branch)};
}

}  // namespace morvik::missoes
