/*
 * Runs the commands that reshape a project's pane layout. The commands that name a pane go through
 * change_project_of_pane, which edits a copy of the tree, checks its depth, puts it in memory and
 * saves it. It reports the save apart from the change, so a caller can still end the pane's
 * terminal after a failed save. layout_set_ratio works on the active project instead and takes the
 * same two locks itself, the workspace's before the store's. Closing a pane or giving it another
 * agent then tears down what the pane ran, after both locks are released.
 */
#include "desktop/paineis/layout.hpp"

#include <functional>

#include "core/base/idioma.hpp"
#include "core/store/layout_json.hpp"
#include "core/workspace/layout.hpp"
#include "desktop/estado/arquivos_do_painel.hpp"

namespace morvik::paineis {
namespace {

Erro pane_not_open_error() {
  return Erro{tr("painel não pertence a nenhum projeto aberto", "pane does not belong to any open project")};
}

// Keeps two failures apart: the outer Resultado fails when nothing changed, `saved` fails when the
// tree is already in memory but did not reach the store.
struct Changed {
  store::Node tree;
  Resultado<void> saved;
};

// Under the workspace lock, then the store's: the project holding the pane
// gets the changed tree, saved or not.
Resultado<Changed> change_project_of_pane(estado::AppState& st, const std::string& pane,
                                          const std::function<void(store::Node&)>& change) {
  auto ws = st.workspace.lock();
  const auto* found = estado::find_project_of_pane(*ws, pane);
  if (found == nullptr) return std::unexpected(pane_not_open_error());
  auto* project = estado::find_open_project(*ws, found->id);
  // Editing a copy lets the refusal below leave the project's own tree untouched.
  store::Node tree = project->layout;
  change(tree);
  // A tree deeper than the reader takes would be saved but never read back.
  // A layout already that deep (saved before this check) still changes in
  // every way that does not deepen it.
  const int depth = store::node_json_depth(tree);
  // If the limit were 10, going from 10 to 11 would be refused, while a tree already at 14 could
  // go to 12 or stay at 14, but not reach 15.
  if (depth > store::kNodeJsonDepthLimit && depth > store::node_json_depth(project->layout)) {
    return falha(tr("o layout não pode ter mais níveis", "the layout cannot nest any deeper"));
  }
  project->layout = tree;
  auto store = st.store.lock();
  auto saved = store->save_layout(project->id, tree);
  return Changed{std::move(tree), std::move(saved)};
}

// What a pane loses when it leaves the layout or gets another agent. Every
// step runs even when an earlier one failed; the first store failure is the
// answer.
enum class Leaving { layout, agent };

Resultado<void> tear_down_pane(estado::AppState& st, const std::string& pane, Leaving leaving,
                               const std::optional<std::filesystem::path>& folder) {
  st.trackers.remove_tracker(pane);
  // The guard is a temporary, so this lock ends with the statement and is not held while the
  // terminal is killed.
  st.pending_sessions.lock()->erase(pane);
  st.pty.kill_terminal(pane);
  // A pane that only changes agent keeps its browser files, which is why pane_set_agent can pass
  // no folder.
  if (leaving == Leaving::layout) estado::remove_pane_browser_files(st, pane, folder);
  auto store = st.store.lock();
  if (auto deleted = store->delete_scrollback(pane); !deleted) return std::unexpected(deleted.error());
  if (auto deleted = store->delete_pane_session(pane); !deleted) return std::unexpected(deleted.error());
  return {};
}

// For commands with nothing to tear down: a refused change and a failed save both become the one
// error.
Resultado<store::Node> answer(Resultado<Changed> changed) {
  if (!changed) return std::unexpected(changed.error());
  if (!changed->saved) return std::unexpected(changed->saved.error());
  return std::move(changed->tree);
}

}  // namespace

Resultado<std::string> layout_text(const store::Node& tree) {
  std::string text;
  if (auto written = store::write_node_json(tree, text); !written) return std::unexpected(written.error());
  return text;
}

Resultado<store::Node> layout_split(estado::AppState& st, const std::string& target, store::Dir dir) {
  return answer(
      change_project_of_pane(st, target, [&](store::Node& tree) { workspace::split_pane(tree, target, dir); }));
}

// `target` only picks the project; the block is added to its tree as a whole.
Resultado<store::Node> layout_novo_bloco(estado::AppState& st, const std::string& target) {
  return answer(change_project_of_pane(st, target, [](store::Node& tree) { workspace::add_block(tree); }));
}

Resultado<store::Node> layout_set_ratio(estado::AppState& st, const std::vector<std::uint8_t>& path, float ratio) {
  auto ws = st.workspace.lock();
  // Null covers both having no active project and an active id that is not among the open ones.
  estado::OpenProject* project = ws->active ? estado::find_open_project(*ws, *ws->active) : nullptr;
  if (project == nullptr) return falha(tr("nenhum projeto aberto", "no project open"));
  store::Node tree = project->layout;
  (void)workspace::set_split_ratio(tree, path, ratio);
  project->layout = tree;
  auto store = st.store.lock();
  if (auto saved = store->save_layout(project->id, tree); !saved) return std::unexpected(saved.error());
  return tree;
}

Resultado<store::Node> layout_close(estado::AppState& st, const std::string& target) {
  // Looked up first, because after the change the pane is in no tree it could be found by.
  const auto folder = estado::project_path_of_pane(st, target);
  auto changed = change_project_of_pane(
      st, target, [&](store::Node& tree) { tree = workspace::close_pane(std::move(tree), target); });
  // Nothing changed, so the pane keeps its terminal.
  if (!changed) return std::unexpected(changed.error());
  // The closed pane's terminal must not outlive its place in the layout,
  // whatever the store said.
  auto torn_down = tear_down_pane(st, target, Leaving::layout, folder);
  if (!changed->saved) return std::unexpected(changed->saved.error());
  if (!torn_down) return std::unexpected(torn_down.error());
  return std::move(changed->tree);
}

Resultado<store::Node> pane_set_agent(estado::AppState& st, Ui& ui, const std::string& pane,
                                      std::optional<AgentKind> agent) {
  auto changed =
      change_project_of_pane(st, pane, [&](store::Node& tree) { (void)workspace::set_pane_agent(tree, pane, agent); });
  if (!changed) return std::unexpected(changed.error());
  // Returns before the teardown, so here, unlike in layout_close, a failed save leaves the
  // terminal running.
  if (!changed->saved) return std::unexpected(changed->saved.error());
  if (auto torn_down = tear_down_pane(st, pane, Leaving::agent, std::nullopt); !torn_down)
    return std::unexpected(torn_down.error());
  // Reached only when both the save and the teardown worked.
  emit_agent_state(ui, pane, std::nullopt);
  return std::move(changed->tree);
}

Resultado<store::Node> pane_keep_as_shell(estado::AppState& st, const std::string& pane,
                                          std::optional<AgentKind> beside) {
  return answer(change_project_of_pane(st, pane, [&](store::Node& tree) {
    (void)workspace::set_pane_agent(tree, pane, std::nullopt);
    if (!beside) return;
    // The split answers the new pane's id, which is needed to give that pane its agent.
    if (const auto added = workspace::split_pane(tree, pane, store::Dir::row)) {
      (void)workspace::set_pane_agent(tree, *added, beside);
    }
  }));
}

}  // namespace morvik::paineis
