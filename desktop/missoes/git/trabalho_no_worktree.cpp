#include "desktop/missoes/git/trabalho_no_worktree.hpp"

#include <algorithm>
#include <filesystem>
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

// A run's span from its two marks; none while a run is under way or when one
// was cut short (no end mark then).
Resultado<std::optional<AcceptanceRun>> run_between(const PastaGuardada& worktree, const std::filesystem::path& start,
                                                    const std::filesystem::path& end) {
  const auto started = worktree.entrada(start);
  if (!started) return std::unexpected(started.error());
  const auto ended = worktree.entrada(end);
  if (!ended) return std::unexpected(ended.error());
  if (!*started || !*ended || !not_after((*started)->modificado, (*ended)->modificado)) return std::nullopt;
  return AcceptanceRun{(*started)->modificado, (*ended)->modificado};
}

// Every finished run of the task's: the last from the mark its script writes
// as it starts to the code it writes as it ends, the earlier ones from the
// copies of both marks each run keeps as it ends.
Resultado<std::vector<AcceptanceRun>> acceptance_runs(const PastaGuardada& worktree) {
  std::vector<AcceptanceRun> runs;
  const auto last = run_between(worktree, kAceiteInicio, kAceiteCodigo);
  if (!last) return std::unexpected(last.error());
  if (*last) runs.push_back(**last);
  const auto kept = worktree.listar(kAceitesAnteriores);
  if (!kept) return std::unexpected(kept.error());
  for (const auto& entry : kept->value_or(std::vector<EntradaDaPasta>{})) {
    if (!entry.nome.ends_with(kMarcaDoFim)) continue;
    const auto run_name = entry.nome.substr(0, entry.nome.size() - kMarcaDoFim.size());
    const std::filesystem::path folder(kAceitesAnteriores);
    const auto run = run_between(worktree, folder / (run_name + std::string(kMarcaDoInicio)), folder / entry.nome);
    if (!run) return std::unexpected(run.error());
    if (*run) runs.push_back(**run);
  }
  return runs;
}

Resultado<bool> written_during_any(const PastaGuardada& worktree, const std::vector<AcceptanceRun>& runs,
                                   const std::string& path) {
  if (path.empty() || runs.empty()) return false;
  const auto entry = worktree.entrada(path);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return false;
  return std::ranges::any_of(runs, [&](const AcceptanceRun& run) {
    return not_after(run.started, (**entry).modificado) && not_after((**entry).modificado, run.ended);
  });
}

}  // namespace

Resultado<std::vector<StatusEntry>> work_entries(const PastaGuardada& worktree, const std::vector<std::string>& own) {
  const auto& folder = worktree.raiz();
  if (auto opened = git::check_git_folder(folder); !opened) return std::unexpected(opened.error());
  const auto status = git::run_git(git::git_command(folder, {"status", "--porcelain", "-z", "--untracked-files=all"}));
  if (!status) return std::unexpected(status.error());
  const auto runs = acceptance_runs(worktree);
  if (!runs) return std::unexpected(runs.error());
  std::vector<StatusEntry> work;
  for (auto& entry : status_entries(*status)) {
    if (is_own_path(entry.path, own)) continue;
    if (entry.untracked) {
      const auto made = written_during_any(worktree, *runs, entry.path);
      if (!made) return std::unexpected(made.error());
      if (*made) continue;
    }
    work.push_back(std::move(entry));
  }
  return work;
}

}  // namespace morvik::missoes
