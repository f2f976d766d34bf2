#include "core/usage/membros_json.hpp"

#include <cstdint>
#include <limits>

#include "core/base/json_reader.hpp"

namespace morvik::usage {
namespace {

using Mask = std::uint32_t;

struct Walk {
  json::Reader& reader;
  const MemberPaths& paths;
  std::vector<std::optional<std::string_view>>& found;
  std::string scratch;

  // One value whose position matches the first `depth` segments of every path
  // in `active`.
  bool value(std::size_t depth, Mask active) {
    Mask exact = 0;
    Mask deeper = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (!(active & (Mask{1} << i))) continue;
      (paths.segments(i).size() == depth ? exact : deeper) |= Mask{1} << i;
    }
    const int next = reader.peek();
    const std::size_t start = reader.offset();
    bool read = false;
    if (deeper != 0 && next == '{') {
      read = object(depth, deeper);
    } else if (exact != 0 && next == '"') {
      // Strings that will be used are decoded now, so a broken escape refuses
      // the whole text, as a full read would.
      read = reader.read_string(scratch);
    } else {
      std::string_view ignored;
      read = reader.capture_value(ignored);
    }
    if (!read) return false;
    if (exact != 0) {
      const std::string_view text = reader.text().substr(start, reader.offset() - start);
      for (std::size_t i = 0; i < paths.size(); ++i) {
        if (exact & (Mask{1} << i)) found[i] = text;
      }
    }
    return true;
  }

  bool object(std::size_t depth, Mask deeper) {
    if (!reader.begin_object("a map")) return false;
    std::string key;
    bool more = false;
    while (reader.next_key(key, more) && more) {
      if (!reader.colon()) return false;
      Mask below = 0;
      for (std::size_t i = 0; i < paths.size(); ++i) {
        if ((deeper & (Mask{1} << i)) && paths.segments(i)[depth] == key) below |= Mask{1} << i;
      }
      if (below == 0) {
        std::string_view ignored;
        if (!reader.capture_value(ignored)) return false;
        continue;
      }
      // A repeated member replaces the earlier one with everything below it.
      for (std::size_t i = 0; i < paths.size(); ++i) {
        if (below & (Mask{1} << i)) found[i].reset();
      }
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
  Walk walk{reader, paths, out.found_, {}};
  const Mask all = paths.size() >= 32 ? ~Mask{0} : (Mask{1} << paths.size()) - 1;
  return walk.value(0, all) && reader.finish();
}

std::optional<std::string> PickedMembers::text(std::size_t i) const {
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
  json::Reader reader(*found_[i]);
  json::Number n;
  if (!reader.read_number(n, "an integer")) return 0;
  switch (n.kind) {
    case json::Number::Kind::unsigned_integer:
      return n.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(n.u)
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
