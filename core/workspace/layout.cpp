/*
 * Builds, searches and changes the tree of panes, splits and block lists that makes up a project's
 * layout. Searches walk down recursively and give a pointer into the tree, through which an agent
 * is set or a pane is turned into a split in place. Removal instead takes the tree by value, moves
 * its children out and puts together what is left, so the caller has to use the returned tree. No
 * state is kept outside the tree passed in.
 */
#include "core/workspace/layout.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "core/base/uuid.hpp"

namespace morvik::workspace {
namespace {

Node new_pane() { return Node{Pane{uuid_v4(), std::nullopt}}; }

// A repeated id is listed once for each pane that has it.
void collect_ids(const Node& node, std::vector<std::string>& out) {
  if (const auto* pane = std::get_if<Pane>(&node.value)) {
    out.push_back(pane->id);
  } else if (const auto* split = std::get_if<Split>(&node.value)) {
    collect_ids(*split->a, out);
    collect_ids(*split->b, out);
  } else {
    for (const Node& item : std::get<Blocos>(node.value).itens) collect_ids(item, out);
  }
}

// The first node, in tree order, for which `found` holds.
template <class NodeRef, class Found>
NodeRef* find_first(NodeRef& node, const Found& found) {
  // NodeRef is deduced as Node or const Node, so one body serves both reading and changing. The
  // pointer goes into the tree and holds until that node is replaced or its list grows.
  if (found(node)) return &node;
  if (auto* split = std::get_if<Split>(&node.value)) {
    if (auto* hit = find_first(*split->a, found)) return hit;
    return find_first(*split->b, found);
  }
  if (auto* blocos = std::get_if<Blocos>(&node.value)) {
    for (auto& item : blocos->itens) {
      if (auto* hit = find_first(item, found)) return hit;
    }
  }
  return nullptr;
}

// The predicate keeps a view of the id, not a copy, so the id's text must outlive it.
auto pane_with(std::string_view id) {
  return [id](const Node& node) {
    const auto* pane = std::get_if<Pane>(&node.value);
    return pane != nullptr && pane->id == id;
  };
}

}  // namespace

Node new_layout() { return new_pane(); }

std::vector<std::string> pane_ids(const Node& tree) {
  std::vector<std::string> ids;
  collect_ids(tree, ids);
  return ids;
}

std::optional<AgentKind> pane_agent(const Node& tree, std::string_view id) {
  const Node* hit = find_first(tree, [id](const Node& node) {
    const auto* pane = std::get_if<Pane>(&node.value);
    // Asking for an agent here lets the search pass a pane with the id but no agent and reach a
    // later one that has both.
    return pane != nullptr && pane->id == id && pane->agent.has_value();
  });
  if (hit == nullptr) return std::nullopt;
  return std::get<Pane>(hit->value).agent;
}

bool set_pane_agent(Node& tree, std::string_view id, std::optional<AgentKind> agent) {
  Node* hit = find_first(tree, pane_with(id));
  if (hit == nullptr) return false;
  std::get<Pane>(hit->value).agent = agent;
  return true;
}

std::optional<std::string> split_pane(Node& tree, std::string_view id, Dir dir) {
  Node* hit = find_first(tree, pane_with(id));
  if (hit == nullptr) return std::nullopt;
  Node added = new_pane();
  std::string added_id = std::get<Pane>(added.value).id;
  // The old node is moved out before its slot is overwritten. The slot itself stays where it is,
  // so the parent needs no change.
  Node old = std::move(*hit);
  hit->value = Split(dir, kNewSplitRatio, std::move(old), std::move(added));
  return added_id;
}

std::string add_block(Node& tree) {
  Node added = new_pane();
  std::string added_id = std::get<Pane>(added.value).id;
  if (auto* blocos = std::get_if<Blocos>(&tree.value)) {
    blocos->itens.push_back(std::move(added));
  } else {
    Blocos wrapped;
    // The old root becomes the first block, and the same root object then holds the list.
    wrapped.itens.push_back(std::move(tree));
    wrapped.itens.push_back(std::move(added));
    tree.value = std::move(wrapped);
  }
  return added_id;
}

std::optional<Node> remove_pane(Node tree, std::string_view id) {
  if (auto* pane = std::get_if<Pane>(&tree.value)) {
    if (pane->id == id) return std::nullopt;
    return tree;
  }
  if (auto* split = std::get_if<Split>(&tree.value)) {
    // Both sides are searched even after a match, because the id may be repeated.
    auto a = remove_pane(std::move(*split->a), id);
    auto b = remove_pane(std::move(*split->b), id);
    if (!a && !b) return std::nullopt;
    if (!a) return std::move(*b);
    if (!b) return std::move(*a);
    // When both sides survive, the direction and ratio are carried over, even if something deeper
    // was removed.
    return Node{Split(split->dir, split->ratio, std::move(*a), std::move(*b))};
  }
  Blocos kept;
  for (Node& item : std::get<Blocos>(tree.value).itens) {
    if (auto left = remove_pane(std::move(item), id)) kept.itens.push_back(std::move(*left));
  }
  if (kept.itens.empty()) return std::nullopt;
  // This also unwraps a list that had a single item from the start, even when no pane matched.
  if (kept.itens.size() == 1) return std::move(kept.itens.front());
  return Node{std::move(kept)};
}

Node close_pane(Node tree, std::string_view id) {
  auto left = remove_pane(std::move(tree), id);
  if (!left) return new_layout();
  return std::move(*left);
}

bool set_split_ratio(Node& tree, std::span<const std::uint8_t> path, float ratio) {
  Node* node = &tree;
  for (const std::uint8_t step : path) {
    if (auto* split = std::get_if<Split>(&node->value)) {
      node = step == 0 ? split->a.get() : split->b.get();
    } else if (auto* blocos = std::get_if<Blocos>(&node->value)) {
      if (step >= blocos->itens.size()) return false;
      node = &blocos->itens[step];
    } else {
      return false;
    }
  }
  // Nothing has been written up to here, so each false return leaves the tree as it was.
  auto* split = std::get_if<Split>(&node->value);
  if (split == nullptr) return false;
  split->ratio = std::clamp(ratio, kMinSplitRatio, kMaxSplitRatio);
  return true;
}

}  // namespace morvik::workspace
