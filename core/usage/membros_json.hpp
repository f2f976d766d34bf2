#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads a few members at fixed paths of one JSON text without building a value
// of the whole text: the agents' log lines are large (whole conversations) and
// only a handful of their members matter, so everything else is only checked
// and skipped.
namespace morvik::usage {

// Member paths from the root, written like JSON pointers ("/message/usage").
// At most 32 paths; path segments are member names only.
class MemberPaths {
 public:
  MemberPaths(std::initializer_list<std::string_view> paths);
  std::size_t size() const { return segments_.size(); }
  const std::vector<std::string>& segments(std::size_t i) const { return segments_[i]; }

 private:
  std::vector<std::vector<std::string>> segments_;
};

// The JSON text of the value found at each path, or none when the path does
// not exist. A member given twice counts with its last value, as when the
// text is read as a whole value.
class PickedMembers {
 public:
  const std::optional<std::string_view>& operator[](std::size_t i) const { return found_[i]; }

  bool exists(std::size_t i) const { return found_[i].has_value(); }
  // The member's text when it is a JSON string.
  std::optional<std::string> text(std::size_t i) const;
  // The same without a copy, for a string without escapes: its bytes as
  // they lie between its quotation marks. None for any other member.
  std::optional<std::string_view> plain_text(std::size_t i) const;
  // The member when it is an integer that fits in a signed 64-bit integer, else 0.
  std::int64_t count(std::size_t i) const;
  // The member as a 64-bit float when it is any JSON number.
  std::optional<double> number(std::size_t i) const;

  // For a scan of its own: `count` members, none found yet.
  void clear(std::size_t count) { found_.assign(count, std::nullopt); }
  // The JSON text of member `i`'s value, pointing into the text scanned.
  void found(std::size_t i, std::string_view text) { found_[i] = text; }

 private:
  friend bool pick_members(std::string_view, const MemberPaths&, PickedMembers&);
  std::vector<std::optional<std::string_view>> found_;
};

// False when `text` is not exactly one JSON value with nothing but white space
// around it (nesting limit included); `out` then holds nothing useful. The
// views in `out` point into `text`.
bool pick_members(std::string_view text, const MemberPaths& paths, PickedMembers& out);

}  // namespace morvik::usage
