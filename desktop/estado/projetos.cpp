/*
 * Opens a project folder as a tab of the workspace and rebuilds the last run's tabs at start.
 * `ler_para_abrir` checks the folder and reads its project file first, without the store;
 * `open_project_into_state` then works from that result, so a caller can read before taking its
 * locks. It touches the workspace only after each store step has succeeded, which leaves the tabs
 * unchanged on failure. `restore_projects` sends each stored tab down that same path, then settles
 * which one is active.
 */
#include "desktop/estado/projetos.hpp"

#include <algorithm>

#include "core/base/log.hpp"
#include "core/workspace/layout.hpp"
#include "core/workspace/projeto_json.hpp"
#include "desktop/estado/leitura_do_projeto.hpp"
#include "desktop/estado/travas.hpp"

namespace morvik::estado {

namespace {

// A folder that is gone "no longer exists" only when it was once a project.
workspace::ProjectFolderError as_the_user_knows_it(store::Store& store, workspace::ProjectFolderError error) {
  // Kinds other than Missing pass through without reading the store.
  if (error.kind != workspace::ProjectFolderError::Kind::Missing) return error;
  const auto known = store.list_projects();
  const std::filesystem::path gone(error.folder);
  // A project list that cannot be read counts as "was a project", so a store error leaves the kind
  // at Missing. Paths are compared by component, not as text.
  const bool was_project = !known || std::any_of(known->begin(), known->end(), [&](const store::ProjectRef& p) {
    return same_path_components(p.path, gone);
  });
  if (!was_project) error.kind = workspace::ProjectFolderError::Kind::NotFound;
  return error;
}

}  // namespace

PastaParaAbrir ler_para_abrir(const std::string& folder) {
  PastaParaAbrir lida{workspace::check_project_folder(folder), {}};
  // The project file is read only for a folder that passed the check; otherwise `leitura` keeps
  // its default, and `open_project_into_state` returns before using it.
  if (lida.pasta) lida.leitura = ler_arquivo_do_projeto(*lida.pasta);
  return lida;
}

Resultado<std::int64_t> open_project_into_state(Workspace& ws, store::Store& store, const std::string& folder) {
  return open_project_into_state(ws, store, ler_para_abrir(folder));
}

Resultado<std::int64_t> open_project_into_state(Workspace& ws, store::Store& store, const PastaParaAbrir& lida) {
  const auto& checked = lida.pasta;
  if (!checked) return falha(workspace::project_folder_error_text(as_the_user_knows_it(store, checked.error())));
  const std::filesystem::path path = *checked;

  // Looked up before any store write: a second opening of the same folder only moves `active`, and
  // the tab keeps the layout it has in memory.
  for (const auto& tab : ws.tabs) {
    if (same_path_components(tab.path, path)) {
      ws.active = tab.id;
      return tab.id;
    }
  }

  auto project = store.upsert_project(path);
  if (!project) return std::unexpected(project.error());

  const LeituraDoProjeto& leitura = lida.leitura;
  const std::optional<AgentKind>& default_agent = leitura.agente_padrao;

  // Two layers: the outer one fails on a store error, the inner one is empty when the project has
  // no layout yet. Treating an error as "no layout" would let the new one below overwrite what the
  // user had.
  auto saved = store.load_layout(project->id);
  if (!saved) return std::unexpected(saved.error());
  store::Node layout;
  if (*saved) {
    layout = std::move(**saved);
  } else {
    layout = workspace::new_layout();
    // The project's default agent goes to the first pane of a brand-new layout only; a saved
    // layout keeps the agents it was stored with.
    if (default_agent) {
      workspace::set_pane_agent(layout, workspace::pane_ids(layout).front(), default_agent);
    }
    if (auto stored = store.save_layout(project->id, layout); !stored) return std::unexpected(stored.error());
  }

  // From here on nothing returns an error, so the reading, the tab and the active id change
  // together.
  guardar_leitura(ws, project->id, leitura);
  ws.tabs.push_back(OpenProject{project->name, path, project->id, std::move(layout)});
  ws.active = project->id;
  return project->id;
}

Workspace restore_projects(store::Store& store) {
  Workspace ws;
  auto stored = store.load_open_tabs();
  // Unreadable stored tabs give an empty workspace, so the start goes on.
  if (!stored) return ws;
  for (const auto& tab : stored->tabs) {
    const std::string folder = tab.path.string();
    // The start runs on the window's thread; git reads the folder once the
    // page first asks for the workspace.
    if (auto opened = open_project_into_state(ws, store, ler_para_abrir(folder)); !opened) {
      log::warn("app_lib::state", "projeto {} não reaberto: {}", folder, opened.error().texto);
      // The failure above carries only text, so the folder is checked again to learn the kind of
      // error.
      const auto checked = workspace::check_project_folder(folder);
      const bool gone = !checked && checked.error().kind == workspace::ProjectFolderError::Kind::Missing;
      // A project offered only as the most recent was closed already: nothing to announce.
      if (gone && !stored->sugerida) ws.sumidos.push_back(tab);
    }
  }
  // Each successful opening made its own tab active, so the last one reopened holds `active` here
  // and the stored choice must be put back. With tabs 3, 7 and 9 stored and 7 active, 7 wins if it
  // reopened; if it did not, 3 does, not 9.
  const bool active_open = stored->active && find_open_project(ws, *stored->active) != nullptr;
  if (active_open) {
    ws.active = stored->active;
  } else if (!ws.tabs.empty()) {
    ws.active = ws.tabs.front().id;
  } else {
    ws.active.reset();
  }
  return ws;
}

}  // namespace morvik::estado
