#include "core/usage/membros_json.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "core/base/json_reader.hpp"

namespace morvik::usage {
namespace {

using Mask = std::uint32_t;

// Calls `f(i)` for each bit i set in `mask`, lowest first.
template <class F>
void for_each_bit(Mask mask, F f) {
  for (; mask != 0; mask &= mask - 1) f(static_cast<std::size_t>(std::countr_zero(mask)));
}

struct Walk {
  json::Reader& reader;
  const MemberPaths& paths;
  std::vector<std::optional<std::string_view>>& found;

  // One value whose position matches the first `depth` segments of every path
  // in `active`.
  bool value(std::size_t depth, Mask active) {
    Mask exact = 0;
    for_each_bit(active, [&](std::size_t i) {
      if (paths.segments(i).size() == depth) exact |= Mask{1} << i;
    });
    const Mask deeper = active & ~exact;
    const int next = reader.peek();
    const std::size_t start = reader.offset();
    bool read = false;
    if (deeper != 0 && next == '{') {
      read = object(depth, deeper);
    } else if (exact != 0 && next == '"') {
      // Strings that will be used are decoded now, so a broken escape refuses
      // the whole text, as a full read would.
      std::string_view decoded;
      read = reader.read_string_view(decoded);
    } else {
      std::string_view ignored;
      read = reader.capture_value(ignored);
    }
    if (!read) return false;
    if (exact != 0) {
      const std::string_view text = reader.text().substr(start, reader.offset() - start);
      for_each_bit(exact, [&](std::size_t i) { found[i] = text; });
    }
    return true;
  }

  bool object(std::size_t depth, Mask deeper) {
    if (!reader.begin_object("a map")) return false;
    // The member names that lead on from here, each with the paths through it.
    struct Name {
      std::string_view text;
      Mask through;
    };
    std::array<Name, 32> names;
    std::size_t count = 0;
    for_each_bit(deeper, [&](std::size_t i) {
      const std::string_view name = paths.segments(i)[depth];
      std::size_t k = 0;
      while (k < count && names[k].text != name) ++k;
      if (k == count) names[count++] = {name, 0};
      names[k].through |= Mask{1} << i;
    });
    std::string_view key;
    bool more = false;
    while (reader.next_key_view(key, more) && more) {
      Mask below = 0;
      for (std::size_t k = 0; k < count && below == 0; ++k) {
        if (names[k].text == key) below = names[k].through;
      }
      if (!reader.colon()) return false;
      if (below == 0) {
        std::string_view ignored;
        if (!reader.capture_value(ignored)) return false;
        continue;
      }
      // A repeated member replaces the earlier one with everything below it.
      for_each_bit(below, [&](std::size_t i) { found[i].reset(); });
      if (!value(depth + 1, below)) return false;
    }
    return !reader.failed() && reader.end_object();
  }
};

}  // namespace

MemberPaths::MemberPaths(std::initializer_list<std::string_view> paths) {
  for (std::string_view path : paths) {
    std::vector<std::string> segments;
    while (!path.empty()) {
      path.remove_prefix(1);  // the leading "/"
      const std::size_t end = path.find('/');
      segments.emplace_back(path.substr(0, end));
      path = end == std::string_view::npos ? std::string_view{} : path.substr(end);
    }
    segments_.push_back(std::move(segments));
  }
}

bool pick_members(std::string_view text, const MemberPaths& paths, PickedMembers& out) {
  out.found_.assign(paths.size(), std::nullopt);
  json::Reader reader(text);
  Walk walk{reader, paths, out.found_};
  const Mask all = paths.size() >= 32 ? ~Mask{0} : (Mask{1} << paths.size()) - 1;
  return walk.value(0, all) && reader.finish();
}

std::optional<std::string_view> PickedMembers::plain_text(std::size_t i) const {
  // A string found was read whole already: without an escape, its text is
  // what lies between its quotation marks.
  if (!found_[i] || found_[i]->front() != '"' || found_[i]->find('\\') != std::string_view::npos) return std::nullopt;
  return found_[i]->substr(1, found_[i]->size() - 2);
}

std::optional<std::string> PickedMembers::text(std::size_t i) const {
  if (const auto plain = plain_text(i)) return std::string(*plain);
  if (!found_[i] || found_[i]->front() != '"') return std::nullopt;
  json::Reader reader(*found_[i]);
  std::string out;
  if (!reader.read_string(out)) return std::nullopt;
  return out;
}

std::int64_t PickedMembers::count(std::size_t i) const {
  if (!found_[i]) return 0;
  const char first = found_[i]->front();
  if (first != '-' && (first < '0' || first > '9')) return 0;
  // Up to 18 digits and nothing else: a number already checked, and one that fits.
  if (found_[i]->size() <= 18 && found_[i]->find_first_not_of("0123456789") == std::string_view::npos) {
    std::int64_t value = 0;
    for (const char digit : *found_[i]) value = value * 10 + (digit - '0');
    return value;
  }
  json::Reader reader(*found_[i]);
  json::Number n;
  if (!reader.read_number(n, "an integer")) return 0;
  switch (n.kind) {
    case json::Number::Kind::unsigned_integer:
      return n.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? static_cast<std::int64_t>(n.u)
                 : 0;
    case json::Number::Kind::signed_integer: return n.i;
    case json::Number::Kind::floating: return 0;
  }
  return 0;
}

std::optional<double> PickedMembers::number(std::size_t i) const {
  if (!found_[i]) return std::nullopt;
  const char first = found_[i]->front();
  if (first != '-' && (first < '0' || first > '9')) return std::nullopt;
  json::Reader reader(*found_[i]);
  json::Number n;
  if (!reader.read_number(n, "a number")) return std::nullopt;
  switch (n.kind) {
    case json::Number::Kind::unsigned_integer: return static_cast<double>(n.u);
    case json::Number::Kind::signed_integer: return static_cast<double>(n.i);
    case json::Number::Kind::floating: return n.f;
  }
  return std::nullopt;
}

}  // namespace morvik::usage
