#include "desktop/estado/projetos.hpp"

#include <algorithm>

#include "core/base/log.hpp"
#include "core/workspace/layout.hpp"
#include "core/workspace/projeto_json.hpp"
#include "desktop/estado/pasta_morvik.hpp"
#include "desktop/estado/travas.hpp"

namespace morvik::estado {

Resultado<std::int64_t> open_project_into_state(Workspace& ws, store::Store& store, const std::string& folder) {
  auto checked = workspace::check_project_folder(folder);
  if (!checked) return falha(workspace::project_folder_error_text(checked.error()));
  const std::filesystem::path path = *checked;

  for (const auto& tab : ws.tabs) {
    if (same_path_components(tab.path, path)) {
      ws.active = tab.id;
      return tab.id;
    }
  }

  auto project = store.upsert_project(path);
  if (!project) return std::unexpected(project.error());

  std::optional<AgentKind> default_agent;
  std::optional<std::string> config_error;
  if (auto config = workspace::load_project_json(path)) {
    default_agent = config->agentePadrao;
  } else {
    config_error = config.error().texto;
  }

  auto saved = store.load_layout(project->id);
  if (!saved) return std::unexpected(saved.error());
  store::Node layout;
  if (*saved) {
    layout = std::move(**saved);
  } else {
    layout = workspace::new_layout();
    if (default_agent) {
      workspace::set_pane_agent(layout, workspace::pane_ids(layout).front(), default_agent);
    }
    if (auto stored = store.save_layout(project->id, layout); !stored) return std::unexpected(stored.error());
  }

  std::string warning = config_error.value_or("");
  if (auto refusal = morvik_folder_refusal(path)) warning += (warning.empty() ? "" : "\n") + *refusal;
  if (!warning.empty()) {
    ws.warnings[project->id] = std::move(warning);
  } else {
    ws.warnings.erase(project->id);
  }
  ws.tabs.push_back(OpenProject{project->name, path, project->id, std::move(layout)});
  ws.active = project->id;
  return project->id;
}

Workspace restore_projects(store::Store& store) {
  Workspace ws;
  auto stored = store.load_open_tabs();
  if (!stored) return ws;
  for (const auto& tab : stored->tabs) {
    const std::string folder = tab.path.string();
    if (auto opened = open_project_into_state(ws, store, folder); !opened) {
      log::warn("app_lib::state", "projeto {} não reaberto: {}", folder, opened.error().texto);
    }
  }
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
