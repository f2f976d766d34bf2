#include "desktop/comandos/projetos.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/anexos/limpeza.hpp"
#include "core/base/idioma.hpp"
#include "desktop/comandos/compartilhar.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/estado/arquivos_do_painel.hpp"
#include "desktop/estado/evento_do_agente.hpp"
#include "desktop/estado/leitura_do_projeto.hpp"
#include "desktop/estado/projetos.hpp"
#include "desktop/estado/settings.hpp"
#include "desktop/estado/views.hpp"

namespace morvik::comandos {
namespace {

using estado::AppState;
using estado::WorkspaceView;

const char* not_open_text() { return tr("projeto não está aberto", "project is not open"); }

// Stores the tab order and the active tab; the caller holds the workspace lock.
Resultado<WorkspaceView> save_workspace_view(AppState& st, const estado::Workspace& ws) {
  {
    auto store = st.store.lock();
    if (auto saved = store->save_open_tabs(estado::stored_tab_ids(ws), ws.active); !saved) {
      return std::unexpected(saved.error());
    }
  }
  return estado::workspace_view(ws);
}

// What a reading's end tells the windows.
estado::LeiturasDoGit::Lida tell_when_read(janela::App& app, AppState& st) {
  return [any = app.any_thread(), &st] {
    const WorkspaceView view = estado::workspace_view(*st.workspace.lock());
    // Every tab's path was written once already, when it was opened.
    if (auto text = json::to_text(view)) any->emit(kProjetoLido, std::move(*text));
  };
}

// The tabs reopened at start are answered as their files left them, and git
// reads their folders meanwhile.
WorkspaceView current_workspace(janela::App& app, AppState& st) {
  WorkspaceView view = estado::workspace_view(*st.workspace.lock());
  st.leituras_do_git.ler_pendentes(tell_when_read(app, st));
  return view;
}

// Old attachments go once the project is open; the clean-up never fails the opening.
void tidy_project_attachments(const std::filesystem::path& project) {
  anexos::clean_project_attachments(project, std::chrono::system_clock::now());
}

// Opening chooses the shown tab as activating does: the project is opened
// all the same, but one overtaken by a later choice while its file was read
// leaves that choice active. git reads the folder once the tab is there.
Resultado<WorkspaceView> open_project(janela::App& app, AppState& st, const std::string& path) {
  const std::uint64_t pedido = ++st.workspace.lock()->escolhas_da_aba;
  const auto lida = estado::ler_para_abrir(path);
  std::filesystem::path folder;
  std::int64_t opened = 0;
  Resultado<WorkspaceView> view;
  {
    auto ws = st.workspace.lock();
    const auto shown = ws->active;
    Resultado<std::int64_t> id;
    {
      auto store = st.store.lock();
      id = estado::open_project_into_state(*ws, *store, lida);
    }
    if (!id) return std::unexpected(id.error());
    if (ws->escolhas_da_aba != pedido) ws->active = shown;
    view = save_workspace_view(st, *ws);
    if (!view) return view;
    folder = estado::find_open_project(*ws, *id)->path;
    opened = *id;
  }
  st.leituras_do_git.ler(opened, tell_when_read(app, st));
  tidy_project_attachments(folder);
  return view;
}

// The project shown reads its folder again, in the background: a
// projeto.json mended meanwhile drops its notice when git has read it.
Resultado<WorkspaceView> activate_project(janela::App& app, AppState& st, std::int64_t id) {
  Resultado<WorkspaceView> view;
  {
    auto ws = st.workspace.lock();
    if (estado::find_open_project(*ws, id) == nullptr) return falha(not_open_text());
    ++ws->escolhas_da_aba;
    ws->active = id;
    view = save_workspace_view(st, *ws);
  }
  st.leituras_do_git.ler(id, tell_when_read(app, st));
  return view;
}

Resultado<WorkspaceView> projeto_reler(AppState& st, std::int64_t id) {
  if (!estado::reler_projeto(st.workspace, id)) return falha(not_open_text());
  return estado::workspace_view(*st.workspace.lock());
}

Resultado<WorkspaceView> tabs_reorder(AppState& st, const std::vector<std::int64_t>& ids) {
  auto ws = st.workspace.lock();
  const auto before = estado::tab_ids(*ws);
  estado::reorder_open_projects(*ws, ids);
  auto view = save_workspace_view(st, *ws);
  if (!view) estado::reorder_open_projects(*ws, before);
  return view;
}

Resultado<WorkspaceView> project_rename(AppState& st, std::int64_t id, const std::string& name) {
  auto ws = st.workspace.lock();
  Resultado<store::ProjectRef> renamed;
  {
    auto store = st.store.lock();
    renamed = store->rename_project(id, name);
  }
  if (!renamed) return std::unexpected(renamed.error());
  if (auto* project = estado::find_open_project(*ws, id)) {
    project->name = renamed->name;
    project->path = renamed->path;
  }
  return estado::workspace_view(*ws);
}

// Ends what ran in a closed project: each pane's scrollback and size saved,
// its pending session and agent watch dropped, its terminal ended, its browser
// files removed and its agent announced gone. The teardown always runs, also
// when storing the tab list failed, so no terminal outlives its tab.
void teardown_closed_panes(janela::App& app, AppState& st, const std::vector<std::string>& panes,
                           const std::optional<std::filesystem::path>& folder) {
  {
    auto store = st.store.lock();
    for (const auto& pane : panes) {
      if (!st.pty.terminal_exists(pane)) continue;
      // History that cannot be saved is lost with the terminal, which closes all the same.
      if (auto bytes = st.pty.terminal_snapshot(pane)) (void)store->save_scrollback(pane, *bytes);
      if (auto size = st.pty.terminal_size(pane)) (void)store->save_scrollback_size(pane, size->cols, size->rows);
    }
  }
  for (const auto& pane : panes) {
    st.pending_sessions.lock()->erase(pane);
    st.trackers.remove_tracker(pane);
    st.pty.kill_terminal(pane);
    estado::remove_pane_browser_files(st, pane, folder);
    app.emit(estado::kEstadoDoAgente, nlohmann::json{{"pane", pane}, {"state", nullptr}});
  }
}

Resultado<WorkspaceView> close_project(janela::App& app, AppState& st, std::int64_t id, bool force,
                                       const CloseProjectMissions& missions) {
  if (missions.prepare) {
    if (auto prepared = missions.prepare(app, st, id, force); !prepared) return std::unexpected(prepared.error());
  }
  std::vector<std::string> panes;
  std::optional<std::filesystem::path> folder;
  Resultado<WorkspaceView> view;
  {
    auto ws = st.workspace.lock();
    for (const auto& tab : ws->tabs) {
      if (tab.id == id) folder = tab.path;
    }
    panes = estado::remove_open_project(*ws, id);
    view = save_workspace_view(st, *ws);
  }
  teardown_closed_panes(app, st, panes, folder);
  if (missions.close) missions.close(app, st, id);
  bool shared = false;
  {
    auto sharing = st.sharing.lock();
    shared = sharing->has_value() && (*sharing)->projeto == id;
  }
  if (shared) app.emit_to(kSharingWindowLabel, kProjetoCompartilhadoEncerrado, "null");
  return view;
}

estado::Settings settings_get(AppState& st) { return estado::load_settings(*st.store.lock()); }

Resultado<estado::Settings> settings_set(AppState& st, const nlohmann::json& value) {
  Resultado<estado::Settings> saved;
  {
    auto store = st.store.lock();
    saved = estado::save_settings(*store, value);
  }
  if (saved) set_global_language(saved->idiomaResolvido == Idioma::en);
  return saved;
}

}  // namespace

void registrar_comandos_de_projetos(Comandos& c, CloseProjectMissions missions) {
  const auto st = estado<AppState>();
  c.add("workspace", current_workspace, app_handle, st);
  c.add("open_project", open_project, app_handle, st, arg<std::string>("path"));
  c.add(
      "close_project",
      [missions](janela::App& app, AppState& s, std::int64_t id, const std::optional<bool>& force) {
        return close_project(app, s, id, force.value_or(false), missions);
      },
      app_handle, st, arg<std::int64_t>("id"), arg<std::optional<bool>>("force"));
  c.add("activate_project", activate_project, app_handle, st, arg<std::int64_t>("id"));
  c.add("projeto_reler", projeto_reler, st, arg<std::int64_t>("id"));
  c.add("tabs_reorder", tabs_reorder, st, arg<std::vector<std::int64_t>>("ids"));
  c.add("project_rename", project_rename, st, arg<std::int64_t>("id"), arg<std::string>("name"));
  c.add("settings_get", settings_get, st);
  c.add("settings_set", settings_set, st, arg<nlohmann::json>("settings"));
}

}  // namespace morvik::comandos
