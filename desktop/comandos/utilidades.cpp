/*
 * Serves the page's small actions around an open project: resolving paths seen in a pane, opening
 * folders and files in outside programs, and counting the time spent. Functions look up a pane or
 * project in the shared AppState, then leave the work to the workspace, platform or store code and
 * return its errors. Path resolving first finds the pane's base folder and then tries the
 * candidates against it. The two time commands end in the same query, so both answer in one form.
 */
#include "desktop/comandos/utilidades.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/plataforma/abrir.hpp"
#include "core/plataforma/pastas.hpp"
#include "core/workspace/editor.hpp"
#include "desktop/estado/app_state.hpp"

// Gives the JSON form of a resolved path. The line and column are optional because a path may come
// without them.
template <>
struct morvik::json::Record<morvik::workspace::PathLink> {
  using T = morvik::workspace::PathLink;
  static constexpr std::string_view name = "ResolvedPath";
  static constexpr auto fields = std::tuple{
      json::required("path", &T::path),
      json::optional("line", &T::line),
      json::optional("col", &T::col),
      json::required("dir", &T::dir),
  };
};

namespace morvik::comandos {
namespace {

using estado::AppState;

// These bounds limit the file system work that one call can cause.
constexpr std::size_t kMaxCandidates = 64;
constexpr std::size_t kMaxCandidateBytes = 1024;
constexpr std::int64_t kMaxSecondsPerCall = 3600;

// Where the pane's relative paths start: its mission's folder for a mission
// pane, else the folder of the open project whose layout holds it.
Resultado<std::filesystem::path> pane_base_folder(AppState& st, const std::string& pane) {
  // The role is copied out so that the pane_roles lock is released before the missions are locked;
  // the two are not held together.
  std::optional<estado::PaneRole> role;
  {
    auto roles = st.pane_roles.lock();
    if (const auto found = roles->find(pane); found != roles->end()) role = found->second;
  }
  if (role) {
    // A pane with a role does not fall back to a project: if its mission is not open, the call
    // fails.
    auto missions = st.open_missions.lock();
    if (auto folder = estado::pane_working_dir(*missions, *role)) return *folder;
    return falha(tr("a missão do painel não está aberta", "the pane's mission is not open"));
  }
  auto ws = st.workspace.lock();
  // The path is copied into the result while the workspace is still locked, since the project
  // pointer is only good that long.
  if (const auto* project = estado::find_project_of_pane(*ws, pane)) return project->path;
  return falha(tr("painel não pertence a nenhum projeto aberto", "pane does not belong to any open project"));
}

// Answers by position: entry i belongs to candidate i, and null marks one that did not resolve.
// Candidates past the 64th get no entry, so 70 of them give 64 answers.
Resultado<std::vector<std::optional<workspace::PathLink>>> paths_resolve(AppState& st, const std::string& pane,
                                                                         const std::vector<std::string>& candidates) {
  auto base = pane_base_folder(st, pane);
  if (!base) return std::unexpected(base.error());
  const auto home = plataforma::home_dir();
  std::vector<std::optional<workspace::PathLink>> out;
  const std::size_t taken = std::min(candidates.size(), kMaxCandidates);
  out.reserve(taken);
  for (std::size_t i = 0; i < taken; ++i) {
    const auto& candidate = candidates[i];
    if (candidate.size() > kMaxCandidateBytes) {
      // An overlong candidate still takes its place as null; skipping it would shift the answers
      // after it.
      out.emplace_back();
    } else {
      out.push_back(workspace::resolve_path_candidate(candidate, *base, home));
    }
  }
  return out;
}

// The project must be open, as its folder is looked up by id in the state.
Resultado<void> open_in_finder(AppState& st, std::int64_t id) {
  auto folder = estado::pasta_do_projeto_aberto(st, id);
  if (!folder) return std::unexpected(folder.error());
  if (auto opened = plataforma::open_target(*folder); !opened) {
    // Only the handler's own failure is worded here; a start that failed,
    // say for want of a handler, tells why in its own text.
    if (opened.error().tipo != Erro::Tipo::outro) return std::unexpected(opened.error());
    return falha(fmt::format(
        fmt::runtime(tr("não foi possível abrir {} no Explorador de Arquivos", "could not open {} in File Explorer")),
        utf8_lossy(folder->native())));
  }
  return {};
}

Resultado<void> open_in_vscode(AppState& st, std::int64_t id) {
  auto folder = estado::pasta_do_projeto_aberto(st, id);
  if (!folder) return std::unexpected(folder.error());
  return workspace::open_folder_in_vscode(*folder);
}

// The place comes from the arguments only; a ":line:col" written in the path
// itself is split off and not used.
Resultado<void> open_in_vscode_path(const std::string& path, std::optional<std::uint32_t> line,
                                    std::optional<std::uint32_t> col) {
  // There is no pane here to give a base folder, so a relative path has nothing to start from.
  if (!std::filesystem::path(path).is_absolute()) {
    return falha(tr("caminho precisa ser absoluto", "path must be absolute"));
  }
  auto link = workspace::resolve_path_candidate(path, path, std::nullopt);
  if (!link) return falha(tr("arquivo não existe", "file does not exist"));
  // The resolver may have filled these from a suffix, so they are cleared before the arguments are
  // applied.
  link->line.reset();
  link->col.reset();
  if (line && *line != 0) {
    link->line = line;
    if (col && *col != 0) link->col = col;
  }
  return workspace::open_path_in_vscode(*link);
}

// Returns the day's seconds and then the project's total. It takes the store itself, so the caller
// must hold the lock.
Resultado<std::vector<std::int64_t>> project_time(store::Store& store, std::int64_t id, const std::string& dia) {
  auto totals = store.project_time_totals(id, dia);
  if (!totals) return std::unexpected(totals.error());
  return std::vector<std::int64_t>{totals->dia, totals->total};
}

Resultado<std::vector<std::int64_t>> tempo_registrar(AppState& st, std::int64_t id, const std::string& dia,
                                                     std::int64_t segundos) {
  // One lock covers the write and the read, so the totals include this addition and no other
  // call's in between.
  auto store = st.store.lock();
  // Zero or negative seconds add nothing, but the call still answers with the totals.
  if (segundos > 0) {
    // A larger count is cut, not refused: 7200 adds 3600.
    if (auto added = store->add_project_time(id, dia, std::min(segundos, kMaxSecondsPerCall)); !added) {
      return std::unexpected(added.error());
    }
  }
  return project_time(*store, id, dia);
}

Resultado<std::vector<std::int64_t>> tempo_ler(AppState& st, std::int64_t id, const std::string& dia) {
  return project_time(*st.store.lock(), id, dia);
}

}  // namespace

void registrar_utilidades_de_projeto(Comandos& c) {
  const auto st = estado<AppState>();
  c.add("paths_resolve", paths_resolve, st, arg<std::string>("pane"), arg<std::vector<std::string>>("candidates"));
  c.add("open_in_finder", open_in_finder, st, arg<std::int64_t>("id"));
  c.add("open_in_vscode", open_in_vscode, st, arg<std::int64_t>("id"));
  // This command takes no state; it depends on its arguments alone.
  c.add("open_in_vscode_path", open_in_vscode_path, arg<std::string>("path"), arg<std::optional<std::uint32_t>>("line"),
        arg<std::optional<std::uint32_t>>("col"));
  c.add("tempo_registrar", tempo_registrar, st, arg<std::int64_t>("id"), arg<std::string>("dia"),
        arg<std::int64_t>("segundos"));
  c.add("tempo_ler", tempo_ler, st, arg<std::int64_t>("id"), arg<std::string>("dia"));
}

}  // namespace morvik::comandos
