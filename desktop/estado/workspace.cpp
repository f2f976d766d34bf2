/*
 * Looks up, removes and reorders the open project tabs, and lists their ids for storing. The
 * functions work directly on the `Workspace` they are given and take no lock, so the caller must
 * keep other threads away from it. Pointers returned by the lookups point into `tabs` and must not
 * be used after a tab is added, removed or reordered.
 */
#include "desktop/estado/workspace.hpp"

#include <algorithm>
#include <set>
#include <variant>

#include "core/workspace/layout.hpp"

namespace morvik::estado {
std::vector<std::string> layout_pane_ids(const store::Node& layout) { return workspace::pane_ids(layout); }

const OpenProject* find_project_of_pane(const Workspace& ws, const std::string& pane) {
  for (const auto& tab : ws.tabs) {
    const auto ids = layout_pane_ids(tab.layout);
    if (std::find(ids.begin(), ids.end(), pane) != ids.end()) return &tab;
  }
  return nullptr;
}

const OpenProject* find_open_project(const Workspace& ws, std::int64_t id) {
  const auto found = std::find_if(ws.tabs.begin(), ws.tabs.end(), [&](const OpenProject& p) { return p.id == id; });
  return found == ws.tabs.end() ? nullptr : &*found;
}

OpenProject* find_open_project(Workspace& ws, std::int64_t id) {
  // Casting const away is sound because the workspace came in as non-const.
  return const_cast<OpenProject*>(find_open_project(static_cast<const Workspace&>(ws), id));
}

std::vector<std::string> remove_open_project(Workspace& ws, std::int64_t id) {
  const auto found = std::find_if(ws.tabs.begin(), ws.tabs.end(), [&](const OpenProject& p) { return p.id == id; });
  if (found == ws.tabs.end()) return {};
  // The position and the pane ids are taken before the erase, which invalidates `found`.
  const auto position = static_cast<std::size_t>(found - ws.tabs.begin());
  auto panes = layout_pane_ids(found->layout);
  ws.tabs.erase(found);
  ws.warnings.erase(id);
  ws.sem_git.erase(id);
  ws.por_ler.erase(id);
  if (ws.active == id) {
    if (ws.tabs.empty()) {
      ws.active.reset();
    } else {
      // With tabs 1, 2, 3, closing active 2 (position 1) picks 3; closing active 3 (position 2) is
      // capped to position 1 and picks 2.
      ws.active = ws.tabs[std::min(position, ws.tabs.size() - 1)].id;
    }
  }
  return panes;
}

void reorder_open_projects(Workspace& ws, const std::vector<std::int64_t>& ids) {
  std::vector<OpenProject> ordered;
  std::set<std::int64_t> taken;
  for (const std::int64_t id : ids) {
    // Must come before the search: a moved-out tab still has its id and would be found again, now
    // emptied.
    if (taken.contains(id)) continue;
    auto found = std::find_if(ws.tabs.begin(), ws.tabs.end(), [&](const OpenProject& p) { return p.id == id; });
    if (found == ws.tabs.end()) continue;
    taken.insert(id);
    ordered.push_back(std::move(*found));
  }
  // Tabs 1, 2, 3, 4 with ids 3, 9, 3, 1 end as 3, 1, 2, 4, so no open tab is lost by an incomplete
  // list.
  for (auto& tab : ws.tabs) {
    if (!taken.contains(tab.id)) ordered.push_back(std::move(tab));
  }
  ws.tabs = std::move(ordered);
}

std::vector<std::int64_t> tab_ids(const Workspace& ws) {
  std::vector<std::int64_t> out;
  for (const auto& tab : ws.tabs) out.push_back(tab.id);
  return out;
}

std::vector<std::int64_t> stored_tab_ids(const Workspace& ws) {
  auto out = tab_ids(ws);
  for (const auto& gone : ws.sumidos) {
    // A project that is both open and listed as gone keeps only its tab place: tabs 1, 2 and gone
    // 2, 5 give 1, 2, 5.
    if (std::find(out.begin(), out.end(), gone.id) == out.end()) out.push_back(gone.id);
  }
  return out;
}

}  // namespace morvik::estado
