#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::store::detail {

// The keys one writer stored in `uso_token` while the table has no key index:
// a 64-bit hash of each with the row it went to, 16 bytes a key in one flat
// table. A key whose hash is not here is in no row. Two keys may share a hash,
// and a row may have gone back with its transaction (or hold another record
// since), so a hash found names rows to check, never a verdict.
class ChavesGravadas {
 public:
  static std::uint64_t hash_de(std::string_view chave);

  // `rowid` from 1 up, as SQLite numbers the rows of a table.
  void add(std::uint64_t hash, std::int64_t rowid);
  bool has(std::uint64_t hash) const;
  // Starts loading where `has(hash)` looks: a lookup in a table this large
  // mostly waits for memory, so asking some keys ahead hides the wait.
  void prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[slot_of(hash)]);
  }
  // Calls `check(rowid)` on each row added under `hash` until one answers
  // true; answers whether one did, or the first failure.
  template <class Check>
  Resultado<bool> any_row(std::uint64_t hash, Check check) const {
    if (slots_.empty()) return false;
    for (std::size_t i = slot_of(hash); slots_[i].rowid != 0; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].hash != hash) continue;
      Resultado<bool> found = check(slots_[i].rowid);
      if (!found || *found) return found;
    }
    return false;
  }
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::int64_t rowid = 0;  // 0: free
  };

  std::size_t slot_of(std::uint64_t hash) const;
  void grow();

  std::vector<Slot> slots_;  // a power of two of them, at most half taken
  std::size_t size_ = 0;
  int bits_ = 0;
};

}  // namespace morvik::store::detail
