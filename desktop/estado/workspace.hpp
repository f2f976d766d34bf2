#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/store/layout_node.hpp"
#include "core/store/project_rows.hpp"

namespace morvik::estado {

// An open project tab.
struct OpenProject {
  std::string name;            // the display name from the store
  std::filesystem::path path;  // normalised as the folder check returned it
  std::int64_t id = 0;
  store::Node layout;
};

// The open projects. Ids in `tabs` are distinct, no two tabs have equal
// paths, `active` names a tab when set, `warnings` holds the notice of open
// projects whose projeto.json did not read whole, and `sem_git` the open
// projects whose folder git sees no repository in, `por_ler` the tabs
// whose folder git has not read yet, opened or reopened at start (neither
// what git adds to the notice nor the mark is known for them). `sumidos` are
// the tabs of the last run whose folder no longer exists, until the user read
// of them.
struct Workspace {
  std::optional<std::int64_t> active;
  std::vector<OpenProject> tabs;
  std::map<std::int64_t, std::string> warnings;
  std::set<std::int64_t> sem_git;
  std::set<std::int64_t> por_ler;
  std::vector<store::ProjectRef> sumidos;
  // Counts the choices of the shown tab (activations and openings) asked
  // for, so that one answered after a later choice leaves that choice active.
  // A close picks a neighbour only for a tab it removed, never over a choice.
  std::uint64_t escolhas_da_aba = 0;
};

// The ids of every pane of a layout, in tree order.
std::vector<std::string> layout_pane_ids(const store::Node& layout);

// The first tab, in order, whose layout holds the pane id exactly.
const OpenProject* find_project_of_pane(const Workspace& ws, const std::string& pane);
const OpenProject* find_open_project(const Workspace& ws, std::int64_t id);
OpenProject* find_open_project(Workspace& ws, std::int64_t id);

// Takes the project out of the tabs and the warnings; the tab now at its
// place becomes active when it was active (the new last one when it was last).
// Returns the removed layout's pane ids in layout order; none when not open.
std::vector<std::string> remove_open_project(Workspace& ws, std::int64_t id);

// The named open projects first, in the given order (ids not open, and
// repeats, skipped), then the rest in their previous order. `active` stays.
void reorder_open_projects(Workspace& ws, const std::vector<std::int64_t>& ids);

std::vector<std::int64_t> tab_ids(const Workspace& ws);
// The tabs as stored for the next start: the open ones in order, then those
// gone at start that the user has not read of yet, so a quit before that
// tells them again.
std::vector<std::int64_t> stored_tab_ids(const Workspace& ws);

}  // namespace morvik::estado
