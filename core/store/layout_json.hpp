#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"
#include "core/store/layout_node.hpp"

// The layout text: how a `Node` tree is kept as JSON in the `layout` table,
// and the compact list writers of the mission and task columns.
namespace morvik::store {

// Appends the tree as compact JSON: members in declaration order, "type"
// first, no "agent" member for a pane without one. A ratio that is NaN or
// infinite could never be read back, so the writer refuses the tree.
Resultado<void> write_node_json(const Node& node, std::string& out);

// How many objects and arrays `read_node_json` lets be open at once.
inline constexpr int kNodeJsonDepthLimit = 127;

// Layouts saved before splits were held to that limit may nest deeper;
// `read_saved_node_json` reads them up to this, far past what anyone split by
// hand.
inline constexpr int kSavedLayoutDepthLimit = 1024;

// Reads one tree; only whitespace may surround it. The error is the reader's
// message, with " at line {} column {}" when found while scanning the text.
Resultado<Node> read_node_json(std::string_view text);

// The store's own rows: as `read_node_json`, except that a tree nested past
// its limit (and within `kSavedLayoutDepthLimit`) reads too.
Resultado<Node> read_saved_node_json(std::string_view text);

// The most objects and arrays the tree's text holds open at once: one per
// node, one more for a block list.
int node_json_depth(const Node& node);

// A JSON string literal: quotation mark, reverse solidus and controls escaped,
// every other byte (solidus, DEL, UTF-8) as it is.
void node_json_write_str(std::string_view text, std::string& out);

// "[", the elements separated by ",", "]"; no whitespace.
void write_text_list_json(const std::vector<std::string>& texts, std::string& out);
void write_integer_list_json(const std::vector<std::int64_t>& numbers, std::string& out);

}  // namespace morvik::store
