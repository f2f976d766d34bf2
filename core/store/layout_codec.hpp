#pragma once
// The layout tree inside the records a page reads: written as the layout text
// (core/store/layout_json.hpp), which a page reads as a tagged union.
#include <string>

#include "core/base/json_record.hpp"
#include "core/store/layout_node.hpp"

template <>
struct morvik::json::Codec<morvik::store::Node> {
  static constexpr bool may_fail = true;
  // A tree that cannot be written fails the writer.
  static void write(Writer& w, const store::Node& layout);
  static std::string ts(TiposTs& tipos);
};
