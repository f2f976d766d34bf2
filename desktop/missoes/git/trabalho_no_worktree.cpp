#include "desktop/missoes/git/trabalho_no_worktree.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>

#include "core/base/log.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "desktop/missoes/tarefa/task_completion.hpp"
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

// A run's span from its two marks; none without a start, and one with no end
// yet while the run is under way.
Resultado<std::optional<AcceptanceRun>> run_between(const PastaGuardada& worktree, const std::filesystem::path& start,
                                                    const std::filesystem::path& end, bool open_without_end) {
  const auto started = worktree.entrada(start);
  if (!started) return std::unexpected(started.error());
  const auto ended = worktree.entrada(end);
  if (!ended) return std::unexpected(ended.error());
  if (!*started) return std::nullopt;
  if (!*ended) {
    if (!open_without_end) return std::nullopt;
    return AcceptanceRun{(*started)->modificado, {std::numeric_limits<std::time_t>::max(), 0}};
  }
  if (!not_after((*started)->modificado, (*ended)->modificado)) return std::nullopt;
  return AcceptanceRun{(*started)->modificado, (*ended)->modificado};
}

// The kept start marks with no end mark beside them.
Resultado<std::vector<std::string>> runs_without_end(const PastaGuardada& worktree) {
  std::vector<std::string> open;
  const auto kept = worktree.listar(kAceitesAnteriores);
  if (!kept) return std::unexpected(kept.error());
  const std::filesystem::path folder(kAceitesAnteriores);
  for (const auto& entry : kept->value_or(std::vector<EntradaDaPasta>{})) {
    if (!entry.nome.ends_with(kMarcaDoInicio)) continue;
    const auto run_name = entry.nome.substr(0, entry.nome.size() - kMarcaDoInicio.size());
    const auto end = worktree.entrada(folder / (run_name + std::string(kMarcaDoFim)));
    if (!end) return std::unexpected(end.error());
    if (!*end) open.push_back(run_name);
  }
  return open;
}

// Every run of the task's: the last from the mark its script writes as it
// starts to the code it writes as it ends, and each from the copies of both
// marks it keeps, the start as it starts and the end as it ends. A run whose
// end was never marked is still under way, or was killed and its span runs
// to the next run's start, which marks it.
Resultado<std::vector<AcceptanceRun>> acceptance_runs(const PastaGuardada& worktree) {
  std::vector<AcceptanceRun> runs;
  const auto last = run_between(worktree, kAceiteInicio, kAceiteCodigo, false);
  if (!last) return std::unexpected(last.error());
  if (*last) runs.push_back(**last);
  const auto kept = worktree.listar(kAceitesAnteriores);
  if (!kept) return std::unexpected(kept.error());
  for (const auto& entry : kept->value_or(std::vector<EntradaDaPasta>{})) {
    if (!entry.nome.ends_with(kMarcaDoInicio)) continue;
    const auto run_name = entry.nome.substr(0, entry.nome.size() - kMarcaDoInicio.size());
    const std::filesystem::path folder(kAceitesAnteriores);
    const auto run = run_between(worktree, folder / entry.nome, folder / (run_name + std::string(kMarcaDoFim)), true);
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

void close_cut_off_runs(const std::filesystem::path& worktree) {
  const auto closed = [&]() -> Resultado<void> {
    const auto folder = PastaGuardada::abrir(worktree);
    if (!folder) return std::unexpected(folder.error());
    const auto open = runs_without_end(*folder);
    if (!open) return std::unexpected(open.error());
    const std::filesystem::path kept(kAceitesAnteriores);
    for (const auto& run : *open) {
      if (auto marked = folder->gravar(kept / (run + std::string(kMarcaDoFim)), ""); !marked) return marked;
    }
    return {};
  }();
  if (!closed)
    log::warn(kAlvoLogMissoes, "fim do aceite não marcado em {}: {}", git::folder_text(worktree), closed.error().texto);
}

}  // namespace morvik::missoes
