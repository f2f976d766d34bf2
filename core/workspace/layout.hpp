#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/layout_node.hpp"
#include "core/workspace/agent_kind.hpp"

// The pure operations on a project's pane layout tree. The tree type and its
// JSON text (core/store/layout_json.hpp) are the store's, so the tree the UI
// gets and the one saved are written by the same code. Ids are opaque texts
// compared byte for byte; ids made here are version-4 UUIDs. Every search
// walks in tree order: a split's `a` before its `b`, blocks in list order.
namespace morvik::workspace {

using store::Blocos;
using store::Dir;
using store::Node;
using store::Pane;
using store::Split;

inline constexpr float kNewSplitRatio = 0.5f;
inline constexpr float kMinSplitRatio = 0.1f;
inline constexpr float kMaxSplitRatio = 0.9f;

// One new pane without an agent.
Node new_layout();

std::vector<std::string> pane_ids(const Node& tree);

// The agent of the first pane with the id that has one.
std::optional<AgentKind> pane_agent(const Node& tree, std::string_view id);

// Gives the first pane with the id that agent (or none); false when no pane has it.
bool set_pane_agent(Node& tree, std::string_view id, std::optional<AgentKind> agent);

// Replaces the first pane with the id by a split of `dir`, the old pane first
// and a new pane second; the new pane's id, or none when no pane has the id.
std::optional<std::string> split_pane(Node& tree, std::string_view id, Dir dir);

// Appends a new pane as a block of its own, wrapping a root that is no
// `Blocos`; the new pane's id.
std::string add_block(Node& tree);

// The tree without every pane that has the id; a split or block list left
// with one child gives way to it. None when nothing is left.
std::optional<Node> remove_pane(Node tree, std::string_view id);

// As remove_pane, but a project always keeps a pane: an emptied tree becomes
// a new layout.
Node close_pane(Node tree, std::string_view id);

// Walks from the root: at a split 0 goes to `a` and any other step to `b`, at
// blocks the step is an index; the empty path is the root. The split reached
// gets the ratio clamped to [0.1, 0.9]. False, and nothing changed, when the
// walk leaves the tree, passes a pane or ends on something other than a split.
bool set_split_ratio(Node& tree, std::span<const std::uint8_t> path, float ratio);

}  // namespace morvik::workspace
