#include "desktop/missoes/git/trabalho_no_worktree.hpp"

#include <optional>
#include <utility>

#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"

namespace morvik::missoes {
namespace {

bool not_after(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

struct AcceptanceRun {
  timespec started{};
  timespec ended{};
};

// From the mark its script writes as it starts to the code it writes as it
// ends; none while a run is under way or when one was cut short (no code then).
Resultado<std::optional<AcceptanceRun>> last_acceptance_run(const PastaGuardada& worktree) {
  const auto started = worktree.entrada(kAceiteInicio);
  if (!started) return std::unexpected(started.error());
  const auto ended = worktree.entrada(kAceiteCodigo);
  if (!ended) return std::unexpected(ended.error());
  if (!*started || !*ended || !not_after((*started)->modificado, (*ended)->modificado)) return std::nullopt;
  return AcceptanceRun{(*started)->modificado, (*ended)->modificado};
}

Resultado<bool> written_during(const PastaGuardada& worktree, const AcceptanceRun& run, const std::string& path) {
  if (path.empty()) return false;
  const auto entry = worktree.entrada(path);
  if (!entry) return std::unexpected(entry.error());
  return *entry && not_after(run.started, (**entry).modificado) && not_after((**entry).modificado, run.ended);
}

}  // namespace

Resultado<std::vector<StatusEntry>> work_entries(const PastaGuardada& worktree, const std::vector<std::string>& own) {
  const auto& folder = worktree.raiz();
  if (auto opened = git::check_git_folder(folder); !opened) return std::unexpected(opened.error());
  const auto status = git::run_git(git::git_command(folder, {"status", "--porcelain", "-z", "--untracked-files=all"}));
  if (!status) return std::unexpected(status.error());
  const auto run = last_acceptance_run(worktree);
  if (!run) return std::unexpected(run.error());
  std::vector<StatusEntry> work;
  for (auto& entry : status_entries(*status)) {
    if (is_own_path(entry.path, own)) continue;
    if (entry.untracked && *run) {
      const auto made = written_during(worktree, **run, entry.path);
      if (!made) return std::unexpected(made.error());
      if (*made) continue;
    }
    work.push_back(std::move(entry));
  }
  return work;
}

}  // namespace morvik::missoes
