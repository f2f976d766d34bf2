/*
 * Decides what the end of a task's pane means and does the git work around a task's branch. The
 * decision in setup_exit_event looks at its arguments alone and touches no file. The git functions
 * work on a folder given by the caller and keep no state between calls; most of them check the
 * folder before they run git in it. Committing and aborting report a failure to the caller, while
 * the questions about merges and conflicts turn it into a plain answer, so what a failure counts
 * as differs from one to the next.
 */
#include "desktop/missoes/tarefa/task_completion.hpp"

#include <fmt/format.h>

#include <span>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/base/utf8.hpp"
#include "core/git/merge.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/workspace/agent_kind.hpp"
#include "desktop/missoes/git/trabalho_no_worktree.hpp"

namespace morvik::missoes {
namespace {

using maestro::TaskState;

exit_outcome::Event preparation_failed(std::string motivo, std::uint32_t task) {
  return {maestro::ev::preparation_failed{std::move(motivo), task}};
}

// The language is chosen at run time, so fmt cannot check the format while compiling. Both texts
// must take the same arguments in the same order, or fmt throws when the message is built.
template <typename... Args>
std::string text(const char* pt, const char* en, Args&&... args) {
  return fmt::format(fmt::runtime(tr(pt, en)), std::forward<Args>(args)...);
}

// Paths as git names them, never as patterns: neither a file name an agent
// chose nor the repository's pathspec settings widen what is staged.
git::Args literal_pathspecs(git::Args args, std::span<const std::string> paths) {
  // After "--" a name that starts with a dash is still a path. With ":(literal)" a file called
  // "?.txt" stands for itself and does not also match "b.txt". With no paths the command would
  // lose its limits and act on the whole tree or index, so both callers avoid that case.
  args.push_back("--");
  for (const auto& path : paths) args.push_back(":(literal)" + path);
  return args;
}

// Staged in calls of bounded size, so a tree of many new files stays within
// the system's limit on a command line.
constexpr std::size_t kPathBytesPerCall = 64 * 1024;

// Uses -A so that a path deleted from the tree is staged as a removal. An error ends the loop, and
// the groups added before it stay staged.
Resultado<void> add_literal_paths(const std::filesystem::path& worktree, const std::vector<std::string>& paths) {
  std::size_t first = 0;
  while (first < paths.size()) {
    std::size_t last = first;
    std::size_t bytes = 0;
    // The first path of a group is taken whatever its size, so the loop always moves forward. With
    // paths of 40000, 20000 and 10000 bytes, the first two make 60000 and go together; the third
    // would make 70000, above 65536, and starts the next call.
    while (last < paths.size() && (last == first || bytes + paths[last].size() <= kPathBytesPerCall)) {
      bytes += paths[last++].size();
    }
    const auto chunk = std::span(paths).subspan(first, last - first);
    const auto added = git::launch_git(git::git_command(worktree, literal_pathspecs({"add", "-A"}, chunk)));
    // Two different failures: git could not be run, or it ran and refused. The second message
    // names the command without its list of paths, which may be very long.
    if (!added) return std::unexpected(added.error());
    if (added->status != 0) return falha(git::git_failure_text({"add", "-A"}, added->err));
    first = last;
  }
  return {};
}

Resultado<void> reset_literal_paths(const std::filesystem::path& worktree, const std::vector<std::string>& paths) {
  // A reset without paths would unstage the whole index, including what was just added.
  if (paths.empty()) return {};
  const auto reset = git::git_run(worktree, literal_pathspecs({"reset", "-q"}, paths));
  if (!reset) return std::unexpected(reset.error());
  return {};
}

}  // namespace

// The marker tells whether the preparation had finished, and so whose exit code this is. The
// result file is looked at while the agent works or waits, not during preparation.
PaneExitOutcome setup_exit_event(TaskState state, std::uint32_t task, std::int32_t exit_code, bool preparation_marker,
                                 bool result_file, AgentKind agent) {
  switch (state) {
    case TaskState::preparando:
      if (preparation_marker) {
        // With the marker present, 127 is the shell's code for a program it did not find, here the
        // agent. Without the marker the same 127 came from the setup and is reported below as a
        // plain code.
        if (exit_code == kProgramaNaoEncontrado) {
          return preparation_failed(
              text("{} não encontrado no PATH", "{} not found in PATH", workspace::agent_display_name(agent)), task);
        }
        // Whatever the code, 0 included, the agent ended before the task left preparation.
        return exit_outcome::Event{maestro::ev::exited_without_result{task}};
      }
      if (exit_code == kPreparoFalhou) {
        return preparation_failed(text("o comando de preparo falhou", "the setup command failed"), task);
      }
      // Kept apart from the failures so that the caller can handle the conflict.
      if (exit_code == kMergeDaDependenciaFalhou) return exit_outcome::DependencyConflict{};
      return preparation_failed(text("o preparo saiu com o código {}", "setup exited with code {}", exit_code), task);
    case TaskState::trabalhando:
    case TaskState::esperando_voce:
      // The file outweighs the exit code: an agent that exits with 1 after writing its result
      // still has it taken.
      if (result_file) return exit_outcome::TakeResult{};
      return exit_outcome::Event{maestro::ev::exited_without_result{task}};
    // Carries no code, so passing or failing is judged by the caller.
    case TaskState::testando: return exit_outcome::AcceptanceFinished{};
    default: return exit_outcome::Ignore{};
  }
}

Resultado<std::vector<std::string>> commit_task_leftovers(const std::filesystem::path& worktree, std::uint32_t task,
                                                          std::string_view base, std::string_view expected_branch,
                                                          const std::vector<std::string>& excluded) {
  // Prints "HEAD" when no branch is checked out, so a detached worktree is normally refused by the
  // comparison below as well.
  const auto head = git::git_run(worktree, {"rev-parse", "--abbrev-ref", "HEAD"});
  if (!head) return std::unexpected(head.error());
  const std::string_view current = trim_unicode_whitespace(*head);
  if (current != expected_branch) {
    return std::unexpected(text("tarefa {}: o worktree está em \"{}\", não em {}; o que sobrou não foi commitado",
                                "task {}: the worktree is on \"{}\", not on {}; what was left was not committed", task,
                                current, expected_branch));
  }
  if (auto checked = git::check_git_folder(worktree); !checked) return std::unexpected(checked.error().texto);
  const auto guarded = PastaGuardada::abrir(worktree);
  if (!guarded) return std::unexpected(guarded.error().texto);
  const auto work = work_entries(*guarded, excluded);
  if (!work) return std::unexpected(work.error().texto);
  // What the index already holds as it is in the tree (a staged rename's
  // source, a staged removal) is no path to add.
  std::vector<std::string> paths;
  for (const auto& entry : *work) {
    if (entry.unstaged) paths.push_back(entry.path);
  }
  if (auto added = add_literal_paths(worktree, paths); !added) return std::unexpected(added.error());
  // Comes after the add and before the check for staged changes: the agent may have staged an
  // excluded path itself, and it must not enter the commit.
  if (auto unstaged = reset_literal_paths(worktree, excluded); !unstaged) return std::unexpected(unstaged.error());
  // Succeeds when nothing is staged. A commit would then fail, so it is skipped, and calling the
  // function again adds no second commit.
  if (!git::git_succeeds(worktree, git::diff_args({"--cached", "--quiet"}))) {
    // Not translated, so the message is the same in both languages.
    const std::string message = fmt::format("zd: alterações restantes da tarefa {}", task);
    if (auto committed = git::git_run(worktree, {"commit", "-q", "-m", message}); !committed) {
      return std::unexpected(committed.error());
    }
  }
  // Listed even when nothing was committed here, as the agent's own commits since the base belong
  // to the answer.
  auto commits = git::log_commits(worktree, base, "HEAD");
  if (!commits) return std::unexpected(commits.error().texto);
  return std::move(*commits);
}

std::vector<std::string> pending_merges(const std::filesystem::path& folder, const std::vector<std::string>& branches) {
  if (auto checked = git::check_git_folder(folder); !checked) {
    log::warn(kAlvoLogMissoes, "merges pendentes em {}: {}", git::folder_text(folder), checked.error().texto);
    return branches;
  }
  return branches_not_in_head(folder, branches);
}

std::vector<std::string> branches_not_in_head(const std::filesystem::path& repository,
                                              const std::vector<std::string>& branches) {
  std::vector<std::string> pending;
  for (const std::string& branch : branches) {
    const auto contained = git::is_ancestor(repository, branch, "HEAD");
    // A comparison that fails, as for a branch that no longer exists, counts as pending, so the
    // branch is not taken for merged.
    if (!contained || !*contained) pending.push_back(branch);
  }
  return pending;
}

bool merge_state(const std::filesystem::path& folder) {
  if (git::git_succeeds(folder, {"rev-parse", "-q", "--verify", "MERGE_HEAD"})) return true;
  // Conflicts can be there without MERGE_HEAD, as after a cherry-pick or a stash that did not
  // apply cleanly. If git fails here, the answer is no.
  const auto unmerged = git::git_run(folder, git::diff_args({"--name-only", "--diff-filter=U"}));
  return unmerged && !trim_unicode_whitespace(*unmerged).empty();
}

bool worktree_has_open_merge(const std::filesystem::path& folder, std::string_view revision,
                             bool count_conflict_markers) {
  if (auto checked = git::check_git_folder(folder); !checked) {
    log::warn(kAlvoLogMissoes, "guarda do merge em {}: {}", git::folder_text(folder), checked.error().texto);
    return false;
  }
  if (git::merge_in_progress(folder)) return true;
  // The files are scanned when asked for and when no merge is open, since an open merge already
  // settles the answer.
  return count_conflict_markers && !conflicted_files(folder, revision).empty();
}

// An empty answer covers both a merge that was aborted and a folder with none to abort; a text is
// the reason it failed.
std::optional<std::string> abort_merge_if_any(const std::filesystem::path& folder) {
  if (auto repository = git::ensure_project_repository(folder); !repository) return repository.error().texto;
  // Git treats aborting without a merge as an error, so that case is settled first.
  if (!git::merge_in_progress(folder)) return std::nullopt;
  if (auto aborted = git::abort_merge(folder); !aborted) return aborted.error().texto;
  return std::nullopt;
}

std::vector<std::string> conflicted_files(const std::filesystem::path& folder, std::string_view revision) {
  const auto warn = [&](const Erro& error) {
    log::warn(kAlvoLogMissoes, "marcadores de conflito em {}: {}", git::folder_text(folder), error.texto);
    return std::vector<std::string>{};
  };
  if (auto checked = git::check_git_folder(folder); !checked) return warn(checked.error());
  const auto changed = git::changed_paths(folder, revision);
  if (!changed) return warn(changed.error());
  // The scan covers the changed paths alone, so markers in a file that is the same as in the
  // revision are not reported.
  auto marked = git::files_with_conflict_markers(folder, *changed);
  if (!marked) return warn(marked.error());
  return std::move(*marked);
}

}  // namespace morvik::missoes
