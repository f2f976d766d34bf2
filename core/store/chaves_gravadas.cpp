/*
 * Linear probing over a flat table: adding and looking up both walk from the slot the hash picks
 * to the first free one.
 */
#include "core/store/chaves_gravadas.hpp"

#include <functional>

namespace morvik::store::detail {
namespace {

constexpr int kBitsIniciais = 16;

}  // namespace

std::uint64_t ChavesGravadas::hash_de(std::string_view chave) { return std::hash<std::string_view>{}(chave); }

// Needs `bits_` above 0, since a shift by 64 is undefined; callers rule out an empty table first.
std::size_t ChavesGravadas::slot_of(std::uint64_t hash) const {
  // Fibonacci hashing: the top bits of the product depend on every bit of the hash.
  return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
}

void ChavesGravadas::add(std::uint64_t hash, std::int64_t rowid) {
  // Keeps half the slots free, so every probe ends: with 65536 slots, the 32769th key doubles the
  // table first.
  if (2 * (size_ + 1) > slots_.size()) grow();
  std::size_t i = slot_of(hash);
  while (slots_[i].rowid != 0) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = {hash, rowid};
  ++size_;
}

bool ChavesGravadas::has(std::uint64_t hash) const {
  // The check never fails, so the result always holds a value.
  return *any_row(hash, [](std::int64_t) -> Resultado<bool> { return true; });
}

void ChavesGravadas::grow() {
  std::vector<Slot> old = std::move(slots_);
  bits_ = old.empty() ? kBitsIniciais : bits_ + 1;
  slots_.assign(std::size_t{1} << bits_, Slot{});
  // `add` counts each entry again, and cannot grow here: the old ones fill at most a quarter.
  size_ = 0;
  for (const Slot& s : old) {
    if (s.rowid != 0) add(s.hash, s.rowid);
  }
}

}  // namespace morvik::store::detail
