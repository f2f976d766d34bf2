#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvik::store {

// A registered project folder as every project read returns it.
struct ProjectRef {
  std::int64_t id = 0;
  std::string name;  // the nickname when set, else the folder's own name
  std::filesystem::path path;

  bool operator==(const ProjectRef&) const = default;
};

// The tab strip as restored at start: the tabs in order and the active one.
struct OpenTabs {
  std::vector<ProjectRef> tabs;
  std::optional<std::int64_t> active;
  // No tab was stored, and the most recent project is offered instead.
  bool sugerida = false;
};

struct ProjectTimeTotals {
  std::int64_t dia = 0;    // seconds of the asked day
  std::int64_t total = 0;  // seconds of every day

  bool operator==(const ProjectTimeTotals&) const = default;
};

}  // namespace morvik::store
