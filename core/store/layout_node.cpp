/*
 * Gives layout trees the behaviour of plain values although a split holds its children through
 * pointers: copying clones whole subtrees, and comparing looks at contents instead of addresses.
 */
#include "core/store/layout_node.hpp"

namespace morvik::store {

Split::Split(Dir dir_, float ratio_, Node a_, Node b_)
    : dir(dir_), ratio(ratio_), a(std::make_unique<Node>(std::move(a_))), b(std::make_unique<Node>(std::move(b_))) {}

Split::Split(const Split& other)
    : dir(other.dir),
      ratio(other.ratio),
      a(other.a ? std::make_unique<Node>(*other.a) : nullptr),
      b(other.b ? std::make_unique<Node>(*other.b) : nullptr) {}

Split& Split::operator=(const Split& other) {
  // The copy is complete before anything is replaced, so a failed allocation leaves this split
  // unchanged, and `other` may even lie inside it.
  if (this != &other) *this = Split(other);
  return *this;
}

Split::~Split() = default;

bool Split::operator==(const Split& other) const {
  auto same_child = [](const std::unique_ptr<Node>& x, const std::unique_ptr<Node>& y) {
    // With a null on either side the pointers themselves are compared, so null equals only null.
    return x && y ? *x == *y : x == y;
  };
  return dir == other.dir && ratio == other.ratio && same_child(a, other.a) && same_child(b, other.b);
}

bool Blocos::operator==(const Blocos& other) const { return itens == other.itens; }

}  // namespace morvik::store
