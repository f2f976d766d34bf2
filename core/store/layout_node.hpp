#pragma once
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/agent_kind.hpp"

namespace morvik::store {

enum class Dir { row, column };

struct Node;

// A terminal pane; its id is also the key of its saved output and session.
struct Pane {
  std::string id;
  std::optional<AgentKind> agent;

  bool operator==(const Pane&) const = default;
};

// Two children side by side (row) or one above the other (column); `ratio`
// is the share of `a`. Each child lives in an allocation of its own.
struct Split {
  Dir dir = Dir::row;
  float ratio = 0.5f;
  std::unique_ptr<Node> a;
  std::unique_ptr<Node> b;

  Split() = default;
  Split(Dir dir, float ratio, Node a, Node b);
  Split(const Split& other);
  Split& operator=(const Split& other);
  Split(Split&&) noexcept = default;
  Split& operator=(Split&&) noexcept = default;
  ~Split();

  bool operator==(const Split& other) const;
};

// Panes laid out as a list of blocks, possibly none.
struct Blocos {
  std::vector<Node> itens;

  bool operator==(const Blocos&) const;
};

// A project's pane layout tree. A tree shares no node.
struct Node {
  std::variant<Pane, Split, Blocos> value;

  bool operator==(const Node&) const = default;
};

}  // namespace morvik::store
