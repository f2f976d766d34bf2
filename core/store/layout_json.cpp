/*
 * Turns layout trees into JSON text and back, and measures how deeply that text nests. Writing
 * walks the tree recursively, appending to one string, and stops at the first node that has no
 * JSON form. Reading scans the outermost object or array, keeps its field values as generic Held
 * trees, and decodes them into nodes once the whole value has been scanned. Inner nodes are
 * decoded from those held trees by the same field rules, in either an object form or an array form
 * led by the tag. Saved layouts too deep for the reader take a second route, through a generic
 * parse converted to Held.
 */
#include "core/store/layout_json.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "core/base/idioma.hpp"
#include "core/base/json.hpp"
#include "core/base/json_number.hpp"

namespace morvik::store {
namespace {

// ---- Writing ----------------------------------------------------------------

std::string_view dir_name(Dir dir) { return dir == Dir::row ? "row" : "column"; }

// Appends while it walks, so a false return from any depth leaves in `out` the text written up to
// the refused node.
bool write_node(const Node& node, std::string& out) {
  if (const auto* pane = std::get_if<Pane>(&node.value)) {
    out += R"({"type":"pane","id":)";
    node_json_write_str(pane->id, out);
    // A pane without an agent gets no `agent` key at all. It still reads back, since
    // decode_members insists only on `id`.
    if (pane->agent) {
      out += R"(,"agent":)";
      node_json_write_str(agent_kind_name(*pane->agent), out);
    }
    out += '}';
    return true;
  }
  if (const auto* split = std::get_if<Split>(&node.value)) {
    // JSON has no form for infinities or NaN, and both children are dereferenced below, so all
    // three are checked before the split adds any text of its own.
    if (!std::isfinite(split->ratio) || !split->a || !split->b) return false;
    out += R"({"type":"split","dir":)";
    node_json_write_str(dir_name(split->dir), out);
    out += R"(,"ratio":)";
    json::append_f32(out, split->ratio);
    out += R"(,"a":)";
    if (!write_node(*split->a, out)) return false;
    out += R"(,"b":)";
    if (!write_node(*split->b, out)) return false;
    out += '}';
    return true;
  }
  const auto& blocos = std::get<Blocos>(node.value);
  out += R"({"type":"blocos","itens":[)";
  for (std::size_t i = 0; i < blocos.itens.size(); ++i) {
    if (i > 0) out += ',';
    if (!write_node(blocos.itens[i], out)) return false;
  }
  out += "]}";
  return true;
}

// ---- Reading ----------------------------------------------------------------
//
// The members of an object are held, in order and with repeats, until its tag
// is known; the variant is then decoded from them. Faults found while the text
// is scanned carry a position, faults found while decoding held values do not.

struct Held {
  // Tells which one of the fields below carries the value; the others keep their defaults.
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  json::Number number;
  std::string string;
  std::vector<Held> items;
  // Pairs in a vector rather than a map: a repeated key has to survive until decode_members can
  // refuse it, and the order decides which fault is met first.
  std::vector<std::pair<std::string, Held>> members;
};

// Depth is bounded by the reader's nesting limit.
bool read_held(json::Reader& r, Held& out) {
  // The next character alone picks the kind. Whatever starts none of the other kinds is left to
  // read_number, which then has to refuse it if it is no number.
  switch (r.peek()) {
    case '{': {
      out.kind = Held::Kind::object;
      if (!r.begin_object("a map")) return false;
      std::string key;
      bool more = false;
      // The loop ends both when next_key fails and when no member is left; the result of
      // end_object is what the caller gets in either case.
      while (r.next_key(key, more) && more) {
        Held value;
        if (!r.colon() || !read_held(r, value)) return false;
        out.members.emplace_back(std::move(key), std::move(value));
      }
      return r.end_object();
    }
    case '[': {
      out.kind = Held::Kind::array;
      if (!r.begin_array("a sequence")) return false;
      bool more = false;
      while (r.next_element(more) && more) {
        Held value;
        if (!read_held(r, value)) return false;
        out.items.push_back(std::move(value));
      }
      return r.end_array();
    }
    case '"': out.kind = Held::Kind::string; return r.read_string(out.string);
    case 't':
    case 'f': out.kind = Held::Kind::boolean; return r.read_bool(out.boolean);
    case 'n': out.kind = Held::Kind::null; return r.read_null();
    default: out.kind = Held::Kind::number; return r.read_number(out.number, "a value");
  }
}

std::string describe(const Held& value) {
  switch (value.kind) {
    case Held::Kind::null: return "null";
    case Held::Kind::boolean: return value.boolean ? "boolean `true`" : "boolean `false`";
    case Held::Kind::number: return json::describe(value.number);
    case Held::Kind::string: return json::describe_string(value.string);
    case Held::Kind::array: return "sequence";
    case Held::Kind::object: return "map";
  }
  return "null";
}

using Fault = std::optional<std::string>;

// A null where an id belongs gives `invalid type: null, expected a string`.
std::string invalid_type(const Held& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

constexpr std::string_view kNodeExpected = "internally tagged enum Node";

enum class Variant { pane, split, blocos };

// The order is part of the format: child_tag takes a position in this table as a tag, so 0 is
// pane, 1 is split and 2 is blocos. Add new variants at the end, and update the names in
// unknown_tag and the bound in child_tag's fault, which are spelled out by hand.
constexpr std::array<std::pair<std::string_view, Variant>, 3> kVariants = {{
    {"pane", Variant::pane},
    {"split", Variant::split},
    {"blocos", Variant::blocos},
}};

std::optional<Variant> variant_named(std::string_view name) {
  for (const auto& [text, variant] : kVariants) {
    if (text == name) return variant;
  }
  return std::nullopt;
}

std::string unknown_tag(std::string_view name) {
  return "unknown variant `" + std::string(name) + "`, expected one of `pane`, `split`, `blocos`";
}

// A child's tag: its name, or its index as a non-negative integer.
Fault child_tag(const Held& value, Variant& out) {
  if (value.kind == Held::Kind::string) {
    if (auto variant = variant_named(value.string)) {
      out = *variant;
      return std::nullopt;
    }
    return unknown_tag(value.string);
  }
  // Only a number held as unsigned can be an index: 1 picks split, 3 gets the range fault, and a
  // signed or floating number falls through to the type fault.
  if (value.kind == Held::Kind::number && value.number.kind == json::Number::Kind::unsigned_integer) {
    if (value.number.u < kVariants.size()) {
      out = kVariants[value.number.u].second;
      return std::nullopt;
    }
    return "invalid value: " + describe(value) + ", expected variant index 0 <= i < 3";
  }
  return invalid_type(value, "variant identifier");
}

// A unit enumerator given as its name, or as a map of one member whose value
// is null or empty.
template <class T, std::size_t N>
Fault unit_enum(const Held& value, const std::array<std::pair<std::string_view, T>, N>& names,
                std::string_view unknown_suffix, T& out) {
  const Held* name = &value;
  if (value.kind == Held::Kind::object) {
    // The uses of front() below rely on there being exactly one member; `{}` and a map of two keys
    // stop here.
    if (value.members.size() != 1) return std::string("invalid value: map, expected map with a single key");
    const Held& unit = value.members.front().second;
    const bool empty = unit.kind == Held::Kind::null || (unit.kind == Held::Kind::object && unit.members.empty());
    // The name is looked up before its value is judged. `{"row":null}` and `{"row":{}}` read like
    // `"row"`, `{"row":1}` gets the type fault for 1, and `{"diag":1}` is reported as an unknown
    // variant whatever its value.
    for (const auto& [text, enumerator] : names) {
      if (text != value.members.front().first) continue;
      if (!empty) return invalid_type(unit, "unit variant");
      out = enumerator;
      return std::nullopt;
    }
    return "unknown variant `" + value.members.front().first + "`, " + std::string(unknown_suffix);
  }
  if (name->kind != Held::Kind::string) return invalid_type(value, "string or map");
  for (const auto& [text, enumerator] : names) {
    if (text == name->string) {
      out = enumerator;
      return std::nullopt;
    }
  }
  return "unknown variant `" + name->string + "`, " + std::string(unknown_suffix);
}

// Spellings accepted when reading. The writer takes its own from agent_kind_name, so the two must
// agree for a written pane to read back, and the list in read_agent's fault text has to follow
// this table.
constexpr std::array<std::pair<std::string_view, AgentKind>, 4> kAgents = {{
    {"claude", AgentKind::claude},
    {"codex", AgentKind::codex},
    {"antigravity", AgentKind::antigravity},
    {"opencode", AgentKind::opencode},
}};

// Must match what dir_name writes.
constexpr std::array<std::pair<std::string_view, Dir>, 2> kDirs = {{{"row", Dir::row}, {"column", Dir::column}}};

Fault read_id(const Held& value, std::string& out) {
  if (value.kind != Held::Kind::string) return invalid_type(value, "a string");
  out = value.string;
  return std::nullopt;
}

Fault read_agent(const Held& value, std::optional<AgentKind>& out) {
  if (value.kind == Held::Kind::null) {
    out.reset();
    return std::nullopt;
  }
  // Decoded into a local so that a fault leaves `out` as it was.
  AgentKind agent{};
  if (auto fault = unit_enum(value, kAgents, "expected one of `claude`, `codex`, `antigravity`, `opencode`", agent)) {
    return fault;
  }
  out = agent;
  return std::nullopt;
}

Fault read_dir(const Held& value, Dir& out) { return unit_enum(value, kDirs, "expected `row` or `column`", out); }

// The nearest 32-bit float; beyond its range, the infinity of that sign.
Fault read_ratio(const Held& value, float& out) {
  if (value.kind != Held::Kind::number) return invalid_type(value, "f32");
  // The number sits in `f`, `u` or `i` according to its kind, so `f` is right only for a floating
  // one. The two lines below replace it for integers, which lets a ratio written as a plain 1 be
  // read.
  double wide = value.number.f;
  if (value.number.kind == json::Number::Kind::unsigned_integer) wide = static_cast<double>(value.number.u);
  if (value.number.kind == json::Number::Kind::signed_integer) wide = static_cast<double>(value.number.i);
  // Halfway above the largest float rounds up to infinity.
  constexpr double kOverflow = 0x1.ffffffp+127;
  // Casting a double outside the float range has no defined result in the language, so the
  // infinity is chosen by hand: 1e39, past the largest float of about 3.4e38, becomes +infinity,
  // and -1e39 becomes -infinity.
  if (std::fabs(wide) >= kOverflow) {
    out = std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(std::signbit(wide) ? -1 : 1));
  } else {
    out = static_cast<float>(wide);
  }
  return std::nullopt;
}

// Declared ahead because decoding is mutually recursive: a split or blocos decodes its children
// through the function that decoded it.
Fault decode_node(const Held& value, Node& out);

// The child reaches the heap only once it is whole. A split that decodes therefore holds two
// non-null children, which write_node requires.
Fault read_child(const Held& value, std::unique_ptr<Node>& out) {
  Node child;
  if (auto fault = decode_node(value, child)) return fault;
  out = std::make_unique<Node>(std::move(child));
  return std::nullopt;
}

// An empty array is accepted and gives no items. On a fault `out` keeps the items decoded before
// it; both callers pass a local Blocos and drop it.
Fault read_itens(const Held& value, std::vector<Node>& out) {
  if (value.kind != Held::Kind::array) return invalid_type(value, "a sequence");
  out.clear();
  out.reserve(value.items.size());
  for (const Held& item : value.items) {
    Node node;
    if (auto fault = decode_node(item, node)) return fault;
    out.push_back(std::move(node));
  }
  return std::nullopt;
}

// A generic value as the reader would have held it, refused past `depth`
// levels.
bool held_from(const nlohmann::json& value, int depth, Held& out) {
  // Scalars use up a level too: with `depth` 1 a string or an empty array passes, while `["x"]`
  // needs 2, because its item is visited with one level less.
  if (depth == 0) return false;
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      out.kind = Held::Kind::object;
      // nlohmann::json stores one value per key, sorted by key, so members arrive here in key
      // order instead of text order, with repeats already merged.
      for (const auto& [key, member] : value.items()) {
        Held held;
        if (!held_from(member, depth - 1, held)) return false;
        out.members.emplace_back(key, std::move(held));
      }
      return true;
    case nlohmann::json::value_t::array:
      out.kind = Held::Kind::array;
      for (const auto& item : value) {
        Held held;
        if (!held_from(item, depth - 1, held)) return false;
        out.items.push_back(std::move(held));
      }
      return true;
    case nlohmann::json::value_t::string:
      out.kind = Held::Kind::string;
      out.string = value.get<std::string>();
      return true;
    case nlohmann::json::value_t::boolean:
      out.kind = Held::Kind::boolean;
      out.boolean = value.get<bool>();
      return true;
    // The generic parser gives non-negative integers this type and negative ones number_integer.
    // Keeping the two apart matters to child_tag, which takes only unsigned indexes.
    case nlohmann::json::value_t::number_unsigned:
      out.kind = Held::Kind::number;
      out.number = {.kind = json::Number::Kind::unsigned_integer, .u = value.get<std::uint64_t>()};
      return true;
    case nlohmann::json::value_t::number_integer:
      out.kind = Held::Kind::number;
      out.number = {.kind = json::Number::Kind::signed_integer, .i = value.get<std::int64_t>()};
      return true;
    case nlohmann::json::value_t::number_float:
      out.kind = Held::Kind::number;
      out.number = {.kind = json::Number::Kind::floating, .f = value.get<double>()};
      return true;
    // Null ends up here. Parsed text yields no binary value, and the caller has already turned
    // away a discarded one.
    default: out.kind = Held::Kind::null; return true;
  }
}

std::string duplicate(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }
std::string missing(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

using Members = std::vector<const std::pair<std::string, Held>*>;

// Fields by key, each decoded where it stands; unknown keys are skipped.
Fault decode_members(Variant variant, const Members& members, Node& out) {
  // Each case fills a local and assigns `out` last, so a fault leaves `out` untouched. Members are
  // decoded in the order held and absences are checked afterwards: a pane with only `"agent":5`
  // reports the bad agent, not the missing id.
  switch (variant) {
    case Variant::pane: {
      Pane pane;
      // Presence is tracked apart from the values, because an empty id and a null agent both count
      // as given: a second `"agent":null` is a duplicate.
      bool id = false, agent = false;
      for (const auto* member : members) {
        if (member->first == "id") {
          if (id) return duplicate("id");
          id = true;
          if (auto fault = read_id(member->second, pane.id)) return fault;
        } else if (member->first == "agent") {
          if (agent) return duplicate("agent");
          agent = true;
          if (auto fault = read_agent(member->second, pane.agent)) return fault;
        }
      }
      if (!id) return missing("id");
      out.value = std::move(pane);
      return std::nullopt;
    }
    case Variant::split: {
      Split split;
      std::array<bool, 4> seen{};
      constexpr std::array<std::string_view, 4> keys = {"dir", "ratio", "a", "b"};
      for (const auto* member : members) {
        // This index links `keys`, `seen` and the switch, so their orders must stay in step.
        // Reaching 4 means the key is unknown.
        std::size_t field = 0;
        while (field < keys.size() && keys[field] != member->first) ++field;
        if (field == keys.size()) continue;
        if (seen[field]) return duplicate(keys[field]);
        seen[field] = true;
        Fault fault;
        switch (field) {
          case 0: fault = read_dir(member->second, split.dir); break;
          case 1: fault = read_ratio(member->second, split.ratio); break;
          case 2: fault = read_child(member->second, split.a); break;
          default: fault = read_child(member->second, split.b); break;
        }
        if (fault) return fault;
      }
      // Reports the first absent field in the order of `keys`: a split holding only a valid `b` is
      // told that `dir` is missing.
      for (std::size_t field = 0; field < keys.size(); ++field) {
        if (!seen[field]) return missing(keys[field]);
      }
      out.value = std::move(split);
      return std::nullopt;
    }
    case Variant::blocos: {
      Blocos blocos;
      bool itens = false;
      for (const auto* member : members) {
        if (member->first != "itens") continue;
        if (itens) return duplicate("itens");
        itens = true;
        if (auto fault = read_itens(member->second, blocos.itens)) return fault;
      }
      if (!itens) return missing("itens");
      out.value = std::move(blocos);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// `found` leaves out the tag: `["split","row",0.5]` gives `invalid length 2, expected struct
// variant Node::Split with 4 elements`.
std::string too_short(std::size_t found, std::string_view variant, std::size_t fields) {
  return "invalid length " + std::to_string(found) + ", expected struct variant Node::" + std::string(variant) +
         " with " + std::to_string(fields) + (fields == 1 ? " element" : " elements");
}

// Both counts leave out the tag: `["pane","x",null,1]` gives `invalid length 3, expected 2
// elements in sequence`.
std::string too_long(std::size_t total, std::size_t taken) {
  return "invalid length " + std::to_string(total) + ", expected " + std::to_string(taken) +
         (taken == 1 ? " element in sequence" : " elements in sequence");
}

// The array form: the field values in declaration order after the tag.
Fault decode_values(Variant variant, std::span<const Held> values, Node& out) {
  switch (variant) {
    case Variant::pane: {
      Pane pane;
      if (values.empty()) return too_short(0, "Pane", 2);
      if (auto fault = read_id(values[0], pane.id)) return fault;
      // The agent may be left off the end, so `["pane","x"]` is a whole pane. Surplus values are
      // refused only after the fields have decoded, so a bad field is reported first.
      if (values.size() > 1) {
        if (auto fault = read_agent(values[1], pane.agent)) return fault;
      }
      if (values.size() > 2) return too_long(values.size(), 2);
      out.value = std::move(pane);
      return std::nullopt;
    }
    case Variant::split: {
      Split split;
      // Length is checked field by field: an array that is both short and wrong in an early value
      // reports the wrong value.
      for (std::size_t field = 0; field < 4; ++field) {
        if (field >= values.size()) return too_short(field, "Split", 4);
        Fault fault;
        switch (field) {
          case 0: fault = read_dir(values[0], split.dir); break;
          case 1: fault = read_ratio(values[1], split.ratio); break;
          case 2: fault = read_child(values[2], split.a); break;
          default: fault = read_child(values[3], split.b); break;
        }
        if (fault) return fault;
      }
      if (values.size() > 4) return too_long(values.size(), 4);
      out.value = std::move(split);
      return std::nullopt;
    }
    case Variant::blocos: {
      Blocos blocos;
      if (values.empty()) return too_short(0, "Blocos", 1);
      if (auto fault = read_itens(values[0], blocos.itens)) return fault;
      if (values.size() > 1) return too_long(values.size(), 1);
      out.value = std::move(blocos);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// A node below the outermost one, from its held value.
Fault decode_node(const Held& value, Node& out) {
  if (value.kind == Held::Kind::array) {
    if (value.items.empty()) return missing("type");
    Variant variant{};
    if (auto fault = child_tag(value.items.front(), variant)) return fault;
    // The span drops the tag and points into `value`, which outlives the call.
    return decode_values(variant, std::span(value.items).subspan(1), out);
  }
  if (value.kind != Held::Kind::object) return invalid_type(value, kNodeExpected);
  std::optional<Variant> variant;
  Members rest;
  // The tag may stand anywhere among the members. Fields are only collected here, as pointers into
  // `value`, so a bad, repeated or missing tag is reported before any fault in a field.
  for (const auto& member : value.members) {
    if (member.first != "type") {
      rest.push_back(&member);
      continue;
    }
    if (variant) return duplicate("type");
    Variant tag{};
    if (auto fault = child_tag(member.second, tag)) return fault;
    variant = tag;
  }
  if (!variant) return missing("type");
  return decode_members(*variant, rest, out);
}

// The outermost node's tag is read as the text is scanned, and only by name.
bool read_outer_tag(json::Reader& r, Variant& out) {
  // Faults go through the reader, which gives them a position. Since only a string passes,
  // `[0,"x"]` is refused as the outermost node although child_tag would read it as a pane.
  if (r.peek() != '"') return r.invalid_type("variant identifier");
  std::string name;
  if (!r.read_string(name)) return false;
  if (auto variant = variant_named(name)) {
    out = *variant;
    return true;
  }
  return r.fail(unknown_tag(name));
}

}  // namespace

void node_json_write_str(std::string_view text, std::string& out) { json::append_string_literal(out, text); }

void write_text_list_json(const std::vector<std::string>& texts, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    node_json_write_str(texts[i], out);
  }
  out += ']';
}

void write_integer_list_json(const std::vector<std::int64_t>& numbers, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += ',';
    json::append_i64(out, numbers[i]);
  }
  out += ']';
}

// On failure `out` may already hold the start of the text, so the caller must discard it.
Resultado<void> write_node_json(const Node& node, std::string& out) {
  if (!write_node(node, out)) {
    return falha(tr("o layout tem uma proporção que não é um número finito",
                    "the layout has a ratio that is not a finite number"));
  }
  return {};
}

// Counts nested JSON objects and arrays, not nodes. A pane is 1; a split adds 1 to its deeper
// child, with a missing child as 0; blocos adds 2, for its object and its `itens` array. A split
// of two panes gives 2, and blocos holding that split gives 4.
int node_json_depth(const Node& node) {
  if (const auto* split = std::get_if<Split>(&node.value)) {
    return 1 + std::max(split->a ? node_json_depth(*split->a) : 0, split->b ? node_json_depth(*split->b) : 0);
  }
  if (const auto* blocos = std::get_if<Blocos>(&node.value)) {
    int deepest = 0;
    for (const Node& item : blocos->itens) deepest = std::max(deepest, node_json_depth(item));
    return 2 + deepest;
  }
  return 1;
}

Resultado<Node> read_node_json(std::string_view text) {
  json::Reader r(text);
  std::optional<Variant> variant;
  Members members;
  std::vector<std::pair<std::string, Held>> held_members;
  std::vector<Held> values;
  // Kept because the form is needed again after the scan, to choose the decoder. Anything but `[`
  // is treated as an object, so begin_object refuses other values.
  const int first = r.peek();
  if (first == '[') {
    if (!r.begin_array(kNodeExpected)) return std::unexpected(r.error().erro());
    bool more = false;
    if (!r.next_element(more)) return std::unexpected(r.error().erro());
    if (!more) {
      r.fail_closing_array(missing("type"));
      return std::unexpected(r.error().erro());
    }
    Variant tag{};
    if (!read_outer_tag(r, tag)) return std::unexpected(r.error().erro());
    variant = tag;
    while (r.next_element(more) && more) {
      Held value;
      if (!read_held(r, value)) return std::unexpected(r.error().erro());
      values.push_back(std::move(value));
    }
    if (!r.end_array()) return std::unexpected(r.error().erro());
  } else {
    if (!r.begin_object(kNodeExpected)) return std::unexpected(r.error().erro());
    std::string key;
    bool more = false;
    while (r.next_key(key, more) && more) {
      if (key == "type") {
        if (variant) {
          r.fail(duplicate("type"));
          break;
        }
        Variant tag{};
        if (!r.colon() || !read_outer_tag(r, tag)) break;
        variant = tag;
        continue;
      }
      Held value;
      if (!r.colon() || !read_held(r, value)) break;
      held_members.emplace_back(std::move(key), std::move(value));
    }
    // Every break above, and a failing next_key, ends up here. This has to come before the tag
    // check, or a text broken ahead of its tag would be reported as lacking `type`.
    if (r.failed()) return std::unexpected(r.error().erro());
    if (!variant) {
      r.fail_closing_object(missing("type"));
      return std::unexpected(r.error().erro());
    }
    if (!r.end_object()) return std::unexpected(r.error().erro());
    // Pointers are taken only now that held_members has stopped growing; taken inside the loop,
    // they would dangle once the vector reallocated.
    for (const auto& member : held_members) members.push_back(&member);
  }

  Node node;
  // Both branches above return unless they have set `variant`, so it can be dereferenced here.
  const Fault fault = first == '[' ? decode_values(*variant, values, node) : decode_members(*variant, members, node);
  if (fault) return falha(*fault);
  // Asked last, so a fault in decoding is returned ahead of whatever finish refuses.
  if (!r.finish()) return std::unexpected(r.error().erro());
  return node;
}

Resultado<Node> read_saved_node_json(std::string_view text) {
  auto node = read_node_json(text);
  // Only the too-deep error leads on to the second attempt; a good node and any other error are
  // returned as they are.
  if (node || node.error().tipo != Erro::Tipo::fundo_demais) return node;
  // Too deep for the reader, yet written by us: the generic parser has no
  // depth limit, and the text is decoded by the same rules from there.
  const auto value = nlohmann::json::parse(text, nullptr, false);
  Held held;
  // The limit bounds the recursion of held_from, and with it that of decode_node below. Text that
  // does not parse, or nests past the limit, gets the reader's original too-deep error.
  if (value.is_discarded() || !held_from(value, kSavedLayoutDepthLimit, held)) return node;
  Node deep;
  if (auto fault = decode_node(held, deep)) return falha(*fault);
  return deep;
}

}  // namespace morvik::store
