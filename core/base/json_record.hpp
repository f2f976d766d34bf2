/*
 * Turns compile-time tables of fields and enum names into JSON readers, writers and TypeScript
 * declarations. A record's codec finds a key's position in its field tuple, then hands the member
 * to the codec of the member's type, which may in turn go through optionals, vectors, maps or
 * further records. Reading has two paths: from a Reader, which keeps the error and its position,
 * and from a parsed value, where the error goes into a string. Both use the same range checks and
 * message builders in `detail`. Writing and TypeScript walk the same tuple in its order.
 */
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/json_reader.hpp"
#include "core/base/json_ts.hpp"
#include "core/base/json_writer.hpp"
#include "core/base/utf8.hpp"

// Typed reading and writing. `Codec<T>` knows one type: `read(Reader&, T&)`
// from JSON text (errors carry positions), `read(const nlohmann::json&, T&,
// std::string& error)` from a parsed value (no positions), and
// `write(Writer&, const T&)` and `ts(TiposTs&)`, the TypeScript the page
// reads it as (core/base/json_ts.hpp). Built in: bool, every integer width, double,
// float, std::string, std::filesystem::path, nlohmann::json, std::optional,
// std::vector, std::map<std::string, T>, and every type described by a
// `Record<T>` or `Enum<T>` specialisation (see core/base/json.hpp). A type
// with rules of its own gets a full `Codec<T>` specialisation.
namespace morvik::json {

// Left undefined on purpose of the language rule that follows: using a type with no codec fails to
// compile instead of falling back to some default form.
template <class T>
struct Codec;

// ---- Descriptors ----------------------------------------------------------

// required: absent key -> "missing field"; short array -> "invalid length".
// optional (member is std::optional): absent key -> none; in the array form
//   the element must still be there.
// defaulted: absent key or element keeps the member's initial value.
enum class FieldKind { required, optional, defaulted };

// Ties a JSON key to a pointer to member, so one constexpr table can serve reading, writing and
// TypeScript for every object of the record.
template <class Owner, class Member>
struct Field {
  using owner_type = Owner;
  using member_type = Member;
  // Only a view: the characters must outlive the table, as those of a string literal do.
  std::string_view key;
  Member Owner::*member;
  FieldKind kind;
  // Affects writing and the TypeScript, not reading. A required member left out here reads back as
  // "missing field", and a defaulted one reads back as its initial value, so that value should be
  // the empty one if the round trip matters.
  bool omit_when_empty = false;

  // The writer leaves the member out when it is none, empty, false or zero.
  constexpr Field left_out_when_empty() const {
    // Changes a copy, so the call can be chained onto `required`, `optional` or `defaulted` inside
    // a constexpr tuple.
    Field copy = *this;
    copy.omit_when_empty = true;
    return copy;
  }
};

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

template <class Owner, class Member>
constexpr Field<Owner, Member> required(std::string_view key, Member Owner::*member) {
  return {key, member, FieldKind::required};
}

template <class Owner, class Member>
constexpr Field<Owner, Member> optional(std::string_view key, Member Owner::*member) {
  // An absent key passes the missing-field check and leaves the member untouched, so the member's
  // type needs a state that means none.
  static_assert(is_optional_v<Member>, "an optional field holds a std::optional");
  return {key, member, FieldKind::optional};
}

template <class Owner, class Member>
constexpr Field<Owner, Member> defaulted(std::string_view key, Member Owner::*member) {
  return {key, member, FieldKind::defaulted};
}

// Specialise with `static constexpr std::string_view name` (as messages name
// the record) and `static constexpr auto fields = std::tuple{...}` in
// declaration order.
template <class T>
struct Record;

// Checks only that both members exist; this is what selects the record codec below.
template <class T>
concept described_record = requires {
  Record<T>::name;
  Record<T>::fields;
};

template <class T>
struct EnumName {
  std::string_view name;
  T value;
};

// Specialise with `static constexpr std::string_view name` (the page's name
// of the type) and `static constexpr std::array<EnumName<T>, N> names` in
// declaration order; an older name (alias) follows its value's main name.
template <class T>
struct Enum;

template <class T>
concept described_enum = requires {
  Enum<T>::name;
  Enum<T>::names;
};

// The name a value is written as (its first name).
template <described_enum T>
constexpr std::string_view enum_name(T value) {
  // The first match wins, which is why a value's main name must stand before its aliases.
  for (const auto& entry : Enum<T>::names) {
    if (entry.value == value) return entry.name;
  }
  // A value that is not in the table has no name and gives an empty view.
  return {};
}

template <described_enum T>
constexpr std::optional<T> enum_from_name(std::string_view name) {
  // Every entry is a candidate, aliases included, and the comparison is exact, with case counting.
  for (const auto& entry : Enum<T>::names) {
    if (entry.name == name) return entry.value;
  }
  return std::nullopt;
}

// "unknown variant `x`, expected `a`", "... `a` or `b`", "... one of `a`, `b`, `c`".
template <std::size_t N, class T>
std::string unknown_variant_message(std::string_view found, const std::array<EnumName<T>, N>& names) {
  // The table is listed as it stands, so aliases show up among the expected names. Three names a,
  // b and c give "one of `a`, `b`, `c`"; exactly two are joined by "or" instead of a comma.
  std::string out = "unknown variant `";
  out += found;
  if constexpr (N == 0) {
    out += "`, there are no variants";
    return out;
  }
  out += "`, expected ";
  if constexpr (N > 2) out += "one of ";
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += N == 2 ? " or " : ", ";
    out += '`';
    out += names[i].name;
    out += '`';
  }
  return out;
}

// ---- Helpers shared by the codecs -----------------------------------------

namespace detail {

// The constant false lets a codec set the error and refuse in one return statement.
inline bool type_error(const nlohmann::json& found, std::string_view expected, std::string& error) {
  error = "invalid type: ";
  error += describe(found);
  error += ", expected ";
  error += expected;
  return false;
}

inline Number number_of(const nlohmann::json& value) {
  // The unsigned test has to come first: nlohmann's `is_number_integer` is also true for unsigned
  // values, and a value above the signed maximum would then be read as signed.
  if (value.is_number_unsigned()) return {Number::Kind::unsigned_integer, value.get<std::uint64_t>(), 0, 0};
  if (value.is_number_integer()) return {Number::Kind::signed_integer, 0, value.get<std::int64_t>(), 0};
  return {Number::Kind::floating, 0, 0, value.get<double>()};
}

template <class T>
constexpr std::string_view integer_name() {
  // Goes by size and sign rather than by type, so `long` and `long long` get the same name where
  // both have eight bytes.
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

template <class T>
bool integer_from(const Number& n, T& out, std::string& error) {
  using L = std::numeric_limits<T>;
  // `out` is assigned only when the number fits, so a refusal leaves the caller's value as it was.
  bool fits = false;
  switch (n.kind) {
    case Number::Kind::unsigned_integer:
      // Compared in 64 bits before narrowing. For u8, 256 <= 255 is false, so the answer is
      // "invalid value: integer `256`, expected u8" and not a wrapped 0.
      fits = n.u <= static_cast<std::uint64_t>(L::max());
      if (fits) out = static_cast<T>(n.u);
      break;
    case Number::Kind::signed_integer:
      if constexpr (std::is_signed_v<T>) {
        fits = n.i >= static_cast<std::int64_t>(L::min()) && n.i <= static_cast<std::int64_t>(L::max());
      } else {
        // The sign is tested before the cast, because -1 as a 64-bit unsigned number is
        // 18446744073709551615, which would pass as a u64.
        fits = n.i >= 0 && static_cast<std::uint64_t>(n.i) <= static_cast<std::uint64_t>(L::max());
      }
      if (fits) out = static_cast<T>(n.i);
      break;
    case Number::Kind::floating:
      // A float is refused as the wrong type even when it is whole, so `5.0` does not read as an
      // integer.
      error = "invalid type: " + describe(n) + ", expected ";
      error += integer_name<T>();
      return false;
  }
  if (fits) return true;
  error = "invalid value: " + describe(n) + ", expected ";
  error += integer_name<T>();
  return false;
}

inline double double_from(const Number& n) {
  switch (n.kind) {
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case Number::Kind::unsigned_integer: return static_cast<double>(n.u);
    case Number::Kind::signed_integer: return static_cast<double>(n.i);
    case Number::Kind::floating: break;
  }
  return n.f;
}

// A number too large for a float is refused rather than kept as infinity,
// which the writer could not give back. Anything below the halfway point
// above the largest float rounds to that float, as its shortest text does.
inline bool float_from(const Number& n, float& out, std::string& error) {
  // Halfway between the largest float, 0x1.fffffep+127, and 2^128. The halfway point itself rounds
  // to even, which is infinity, hence the `>=` in the test; `fabs` covers the negative side.
  constexpr double kFirstOverflow = 0x1.ffffffp+127;
  const double value = double_from(n);
  if (std::fabs(value) >= kFirstOverflow) {
    error = "invalid value: " + describe(n) + ", expected f32";
    return false;
  }
  out = static_cast<float>(value);
  return true;
}

template <class T>
bool is_empty_value(const T& value) {
  // An optional is judged only by whether it holds something, so one that holds 0 or an empty
  // string is still written.
  if constexpr (is_optional_v<T>) {
    return !value.has_value();
  } else if constexpr (std::is_same_v<T, bool>) {
    return !value;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return value == 0;
  } else if constexpr (requires { value.empty(); }) {
    // Serves strings, paths, vectors, maps and nlohmann::json. For the last, null, [] and {} are
    // empty, but 0, false and "" are not.
    return value.empty();
  } else {
    // Types without `empty()`, such as enums and most plain records, are always written, whatever
    // they hold.
    return false;
  }
}

template <class T>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;

template <class T>
constexpr auto field_keys() {
  // Flattens the keys of the differently typed tuple elements into one array, which can be
  // searched at run time.
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
                    Record<T>::fields);
}

template <class T>
constexpr auto field_kinds() {
  return std::apply([](const auto&... f) { return std::array<FieldKind, sizeof...(f)>{f.kind...}; }, Record<T>::fields);
}

template <class T>
std::size_t field_index(std::string_view key) {
  static constexpr auto keys = field_keys<T>();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return i;
  }
  // One past the last position means an unknown key; callers compare the result with the field
  // count and must not pass it on as a field.
  return keys.size();
}

// Calls `f` with the field whose position is `index`.
template <class T, class F>
bool with_field(std::size_t index, F&& f) {
  // Bridges a run-time index to a tuple element whose type is fixed at compile time. The matching
  // branch yields true through the comma operator, which stops the fold even when `f` failed,
  // while `ok` keeps the answer of `f`. An index out of range calls nothing and gives false.
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool ok = false;
    (void)((I == index ? (ok = f(std::get<I>(Record<T>::fields)), true) : false) || ...);
    return ok;
  }
  (std::make_index_sequence<field_count<T>>{});
}

template <class T>
std::string record_expected(std::string_view suffix = {}) {
  std::string out = "struct ";
  out += Record<T>::name;
  out += suffix;
  return out;
}

template <class T>
std::string short_array_message(std::size_t index) {
  // `index` is the position of the field that found no element. With three required fields and a
  // one-element array that is 1, giving "invalid length 1, expected struct ... with 3 elements".
  return "invalid length " + std::to_string(index) + ", expected " +
         record_expected<T>(" with " + std::to_string(field_count<T>) + " elements");
}

// The first required field not seen, as "missing field `key`", or empty.
template <class T, std::size_t N>
std::string missing_field_message(const std::array<bool, N>& seen) {
  static constexpr auto keys = field_keys<T>();
  static constexpr auto kinds = field_kinds<T>();
  // Goes in declaration order, so with several fields missing the first one declared is named,
  // wherever the others stood in the text.
  for (std::size_t i = 0; i < N; ++i) {
    if (kinds[i] == FieldKind::required && !seen[i]) return "missing field `" + std::string(keys[i]) + "`";
  }
  return {};
}

}  // namespace detail

// ---- Codecs -----------------------------------------------------------------

template <>
struct Codec<bool> {
  static bool read(Reader& r, bool& out) { return r.read_bool(out); }
  static bool read(const nlohmann::json& v, bool& out, std::string& error) {
    if (!v.is_boolean()) return detail::type_error(v, "a boolean", error);
    out = v.get<bool>();
    return true;
  }
  static void write(Writer& w, bool v) { w.boolean(v); }
  static std::string ts(TiposTs&) { return "boolean"; }
};

// Covers every integral type except bool. Plain `char` is integral too, so it reads and writes as
// a number, not as text.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Codec<T> {
  static bool read(Reader& r, T& out) {
    Number n;
    if (!r.read_number(n, detail::integer_name<T>())) return false;
    std::string error;
    // The number has already been consumed, so the refusal is positioned at its last byte.
    if (!detail::integer_from(n, out, error)) return r.fail(std::move(error));
    return true;
  }
  static bool read(const nlohmann::json& v, T& out, std::string& error) {
    if (!v.is_number()) return detail::type_error(v, detail::integer_name<T>(), error);
    return detail::integer_from(detail::number_of(v), out, error);
  }
  static void write(Writer& w, T v) {
    if constexpr (std::is_signed_v<T>) {
      w.i64(v);
    } else {
      w.u64(v);
    }
  }
  static std::string ts(TiposTs&) { return "number"; }
};

template <>
struct Codec<double> {
  static bool read(Reader& r, double& out) {
    Number n;
    if (!r.read_number(n, "f64")) return false;
    out = detail::double_from(n);
    return true;
  }
  static bool read(const nlohmann::json& v, double& out, std::string& error) {
    if (!v.is_number()) return detail::type_error(v, "f64", error);
    out = detail::double_from(detail::number_of(v));
    return true;
  }
  static void write(Writer& w, double v) { w.f64(v); }
  static std::string ts(TiposTs&) { return "number"; }
};

template <>
struct Codec<float> {
  static bool read(Reader& r, float& out) {
    Number n;
    if (!r.read_number(n, "f32")) return false;
    std::string error;
    if (!detail::float_from(n, out, error)) return r.fail(std::move(error));
    return true;
  }
  static bool read(const nlohmann::json& v, float& out, std::string& error) {
    if (!v.is_number()) return detail::type_error(v, "f32", error);
    return detail::float_from(detail::number_of(v), out, error);
  }
  static void write(Writer& w, float v) { w.f32(v); }
  static std::string ts(TiposTs&) { return "number"; }
};

template <>
struct Codec<std::string> {
  // Answers `write_may_fail` directly, before its container branch would look at the string's
  // characters.
  static constexpr bool may_fail = false;
  static bool read(Reader& r, std::string& out) { return r.read_string(out); }
  static bool read(const nlohmann::json& v, std::string& out, std::string& error) {
    if (!v.is_string()) return detail::type_error(v, "a string", error);
    out = v.get_ref<const std::string&>();
    return true;
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static std::string ts(TiposTs&) { return "string"; }
};

template <>
struct Codec<std::filesystem::path> {
  // A path also has a `value_type`, its character type; without this flag `write_may_fail` would
  // follow that and answer false.
  static constexpr bool may_fail = true;
  static bool read(Reader& r, std::filesystem::path& out) {
    std::string text;
    if (!r.read_string(text, "path string")) return false;
    out = std::move(text);
    return true;
  }
  static bool read(const nlohmann::json& v, std::filesystem::path& out, std::string& error) {
    if (!v.is_string()) return detail::type_error(v, "path string", error);
    out = v.get_ref<const std::string&>();
    return true;
  }
  static void write(Writer& w, const std::filesystem::path& v) {
    // JSON text is UTF-8, but a file name can be any bytes. The failure is recorded in the writer,
    // so a caller writing paths has to check the writer's outcome.
    if (!is_valid_utf8(v.native())) w.fail("path contains invalid UTF-8 characters");
    w.string(v.native());
  }
  static std::string ts(TiposTs&) { return "string"; }
};

template <>
struct Codec<nlohmann::json> {
  // The `value_type` of nlohmann::json is nlohmann::json itself, so without this flag
  // `write_may_fail` would keep calling itself at compile time.
  static constexpr bool may_fail = false;
  static bool read(Reader& r, nlohmann::json& out) { return r.read_value(out); }
  static bool read(const nlohmann::json& v, nlohmann::json& out, std::string&) {
    out = v;
    return true;
  }
  static void write(Writer& w, const nlohmann::json& v) { w.value(v); }
  static std::string ts(TiposTs&) { return "unknown"; }
};

template <class T>
struct Codec<std::optional<T>> {
  static bool read(Reader& r, std::optional<T>& out) {
    if (r.take_null()) {
      out.reset();
      return true;
    }
    // `take_null` answers false both for another value and for a broken literal such as `nulx`;
    // only the second has failed the reader.
    if (r.failed()) return false;
    // Read into a temporary, so a failure leaves `out` unchanged rather than holding a half-read
    // value.
    T inner{};
    if (!Codec<T>::read(r, inner)) return false;
    out = std::move(inner);
    return true;
  }
  static bool read(const nlohmann::json& v, std::optional<T>& out, std::string& error) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    T inner{};
    if (!Codec<T>::read(v, inner, error)) return false;
    out = std::move(inner);
    return true;
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.null();
    }
  }
  static std::string ts(TiposTs& tipos) { return Codec<T>::ts(tipos) + " | null"; }
};

template <class T>
struct Codec<std::vector<T>> {
  static bool read(Reader& r, std::vector<T>& out) {
    out.clear();
    if (!r.begin_array("a sequence")) return false;
    bool more = false;
    // The loop also ends when the reader fails. `end_array` then returns false, since a failed
    // reader refuses every later call, so no separate check is needed.
    while (r.next_element(more) && more) {
      // The element is built in place, so after a failure `out` holds the elements read so far and
      // the broken one.
      if (!Codec<T>::read(r, out.emplace_back())) return false;
    }
    return r.end_array();
  }
  static bool read(const nlohmann::json& v, std::vector<T>& out, std::string& error) {
    if (!v.is_array()) return detail::type_error(v, "a sequence", error);
    out.clear();
    out.reserve(v.size());
    for (const auto& item : v) {
      T element{};
      if (!Codec<T>::read(item, element, error)) return false;
      out.push_back(std::move(element));
    }
    return true;
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& element : v) Codec<T>::write(w, element);
    w.end_array();
  }
  static std::string ts(TiposTs& tipos) { return ts_lista(Codec<T>::ts(tipos)); }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static bool read(Reader& r, std::map<std::string, T>& out) {
    out.clear();
    if (!r.begin_object("a map")) return false;
    std::string key;
    bool more = false;
    while (r.next_key(key, more) && more) {
      // A new value for each member; otherwise fields absent from one record would keep what the
      // previous one had.
      T value{};
      if (!r.colon() || !Codec<T>::read(r, value)) return false;
      // A repeated key keeps its last value: {"a":1,"a":2} gives 2, as in untyped reading. The key
      // is copied because `next_key` reuses the string.
      out.insert_or_assign(key, std::move(value));
    }
    return r.end_object();
  }
  static bool read(const nlohmann::json& v, std::map<std::string, T>& out, std::string& error) {
    if (!v.is_object()) return detail::type_error(v, "a map", error);
    out.clear();
    for (const auto& [key, item] : v.items()) {
      T value{};
      if (!Codec<T>::read(item, value, error)) return false;
      out.emplace(key, std::move(value));
    }
    return true;
  }
  static void write(Writer& w, const std::map<std::string, T>& v) {
    w.begin_object();
    // A std::map iterates in key order, so equal maps give the same text whatever order they were
    // filled in.
    for (const auto& [key, value] : v) {
      w.key(key);
      Codec<T>::write(w, value);
    }
    w.end_object();
  }
  static std::string ts(TiposTs& tipos) { return "Record<string, " + Codec<T>::ts(tipos) + ">"; }
};

template <described_enum T>
struct Codec<T> {
  // Accepts a plain name or an object with that name as its one key and null as its value, so
  // `"a"` and `{"a":null}` read the same.
  static bool read(Reader& r, T& out) {
    std::string name;
    const int c = r.peek();
    if (c == '"') return r.read_string(name) && match(r, name, out);
    if (c != '{') return r.fail_at_next(c < 0 ? "EOF while parsing a value" : "expected value");
    // No expected text is needed, because the brace has already been seen and the kind cannot be
    // wrong.
    if (!r.begin_object({})) return false;
    const int k = r.peek();
    if (k < 0) return r.fail_at_next("EOF while parsing an object");
    if (k == '}') return r.fail_at_next("expected value");
    if (k != '"') return r.fail_at_next("key must be a string");
    // The name is matched before the colon is read, so an unknown variant is reported at the end
    // of the key.
    if (!r.read_string(name) || !match(r, name, out) || !r.colon() || !r.read_null("unit")) return false;
    const int e = r.peek();
    if (e == '}') return r.end_object();
    return r.fail(e < 0 ? "EOF while parsing an object" : "expected value");
  }

  static bool read(const nlohmann::json& v, T& out, std::string& error) {
    if (v.is_string()) return match(v.get_ref<const std::string&>(), out, error);
    if (!v.is_object()) return detail::type_error(v, "string or map", error);
    if (v.size() != 1) {
      error = "invalid value: map, expected map with a single key";
      return false;
    }
    const auto member = v.items().begin();
    if (!match(member.key(), out, error)) return false;
    if (!member.value().is_null()) return detail::type_error(member.value(), "unit", error);
    return true;
  }

  static void write(Writer& w, T v) { w.string(enum_name(v)); }

  // A union of the names values are written as; older names are only read.
  static std::string ts(TiposTs& tipos) {
    if (tipos.reservar(Enum<T>::name, typeid(T))) {
      std::string uniao;
      for (const auto& entry : Enum<T>::names) {
        // Skips aliases: for an older name, `enum_name` gives the value's main name, which differs
        // from the entry's own.
        if (enum_name(entry.value) != entry.name) continue;
        if (!uniao.empty()) uniao += " | ";
        uniao += ts_literal(entry.name);
      }
      // An enum with no names becomes `never`, since an empty union is not valid TypeScript.
      tipos.declarar(Enum<T>::name,
                     "export type " + std::string(Enum<T>::name) + " = " + (uniao.empty() ? "never" : uniao) + ";");
    }
    return std::string(Enum<T>::name);
  }

 private:
  static bool match(std::string_view name, T& out, std::string& error) {
    if (auto value = enum_from_name<T>(name)) {
      out = *value;
      return true;
    }
    error = unknown_variant_message(name, Enum<T>::names);
    return false;
  }
  static bool match(Reader& r, std::string_view name, T& out) {
    std::string error;
    // `fail` returns false, so the expression is true only on a match and the reader takes over
    // the message otherwise.
    return match(name, out, error) || r.fail(std::move(error));
  }
};

template <described_record T>
struct Codec<T> {
  // Also the answer of `field_index` for a key that is not in the record.
  static constexpr std::size_t N = detail::field_count<T>;

  // The first byte picks the form: an object by key or an array by position. Members the text does
  // not mention are not reset, so pass a freshly made record unless older values are meant to
  // stay.
  static bool read(Reader& r, T& out) {
    const int c = r.peek();
    if (c == '{') return read_object(r, out);
    if (c == '[') return read_array(r, out);
    if (c < 0) return r.fail_at_next("EOF while parsing a value");
    return r.invalid_type(detail::record_expected<T>());
  }

  static bool read(const nlohmann::json& v, T& out, std::string& error) {
    if (v.is_object()) {
      std::array<bool, N> seen{};
      for (const auto& [key, member] : v.items()) {
        const std::size_t index = detail::field_index<T>(key);
        // Unknown keys are ignored, their values unread.
        if (index == N) continue;
        seen[index] = true;
        if (!read_field(member, out, index, error)) return false;
      }
      // Runs after all members, since keys may come in any order; an empty message means nothing
      // is missing.
      error = detail::missing_field_message<T>(seen);
      return error.empty();
    }
    if (v.is_array()) {
      static constexpr auto kinds = detail::field_kinds<T>();
      for (std::size_t i = 0; i < N; ++i) {
        if (i >= v.size()) {
          // Goes on rather than stopping, so a required or optional field after a defaulted one is
          // still refused when its element is absent.
          if (kinds[i] == FieldKind::defaulted) continue;
          error = detail::short_array_message<T>(i);
          return false;
        }
        if (!read_field(v[i], out, i, error)) return false;
      }
      // Checked last, so a bad value among the first N elements is reported ahead of the length.
      if (v.size() > N) {
        error = "invalid length " + std::to_string(v.size()) + ", expected fewer elements in array";
        return false;
      }
      return true;
    }
    return detail::type_error(v, detail::record_expected<T>(), error);
  }

  static void write(Writer& w, const T& v) {
    w.begin_object();
    // The comma fold runs left to right, which makes the order of fields in the record the order
    // of keys in the text.
    std::apply([&](const auto&... field) { (write_field(w, v, field), ...); }, Record<T>::fields);
    w.end_object();
  }

  // An interface of the members as written: one the writer may leave out is
  // optional. A page that sends the record back may still give null for none.
  static std::string ts(TiposTs& tipos) {
    // The name is reserved before the members are walked, because a member's type may lead back to
    // this same record. The name is returned whether or not the body was built here.
    if (tipos.reservar(Record<T>::name, typeid(T))) {
      std::string corpo = "export interface " + std::string(Record<T>::name) + " {\n";
      std::apply([&](const auto&... field) { (ts_field(tipos, corpo, field), ...); }, Record<T>::fields);
      tipos.declarar(Record<T>::name, corpo + "}");
    }
    return std::string(Record<T>::name);
  }

 private:
  template <class F>
  static void ts_field(TiposTs& tipos, std::string& corpo, const F& field) {
    using M = typename F::member_type;
    corpo += "  ";
    corpo += field.key;
    // A field with key `k`, holding an optional string and left out when empty, gives `k?: string
    // | null;`.
    corpo += field.omit_when_empty ? "?: " : ": ";
    corpo += Codec<M>::ts(tipos);
    corpo += ";\n";
  }

  static bool read_object(Reader& r, T& out) {
    if (!r.begin_object({})) return false;
    std::array<bool, N> seen{};
    std::string key;
    bool more = false;
    while (r.next_key(key, more) && more) {
      const std::size_t index = detail::field_index<T>(key);
      if (index == N) {
        // The unknown member's value must still be consumed to reach the next key, and skipping
        // has no depth limit, so deep data under an ignored key is no obstacle.
        if (!r.colon() || !r.skip_value()) return false;
        continue;
      }
      // Only known keys are tracked; repeated unknown ones pass. A parsed value has already merged
      // its duplicates, so this refusal exists only on this path.
      if (seen[index]) return r.fail_closing_object("duplicate field `" + key + "`");
      seen[index] = true;
      if (!r.colon() || !read_field(r, out, index)) return false;
    }
    // The loop also ends on a failure, and then `seen` is incomplete and says nothing about
    // missing fields.
    if (r.failed()) return false;
    const std::string missing = detail::missing_field_message<T>(seen);
    // Must come before `end_object`, because `fail_closing_object` takes the closing bracket
    // itself to position the error there.
    if (!missing.empty()) return r.fail_closing_object(missing);
    return r.end_object();
  }

  static bool read_array(Reader& r, T& out) {
    static constexpr auto kinds = detail::field_kinds<T>();
    if (!r.begin_array({})) return false;
    for (std::size_t i = 0; i < N; ++i) {
      bool more = false;
      if (!r.next_element(more)) return false;
      if (!more) {
        // `next_element` leaves the closing bracket for `end_array`, so it can be asked again for
        // each remaining field.
        if (kinds[i] == FieldKind::defaulted) continue;
        return r.fail_closing_array(detail::short_array_message<T>(i));
      }
      if (!read_field(r, out, i)) return false;
    }
    return r.end_array();
  }

  static bool read_field(Reader& r, T& out, std::size_t index) {
    return detail::with_field<T>(index, [&](const auto& field) {
      using M = typename std::remove_cvref_t<decltype(field)>::member_type;
      // Reads straight into the member, so a failure part way leaves the earlier fields already
      // changed.
      return Codec<M>::read(r, out.*(field.member));
    });
  }

  static bool read_field(const nlohmann::json& v, T& out, std::size_t index, std::string& error) {
    return detail::with_field<T>(index, [&](const auto& field) {
      using M = typename std::remove_cvref_t<decltype(field)>::member_type;
      return Codec<M>::read(v, out.*(field.member), error);
    });
  }

  template <class F>
  static void write_field(Writer& w, const T& v, const F& field) {
    using M = typename F::member_type;
    const M& member = v.*(field.member);
    // Returns before the key is written, since a key without its value would break the object.
    if (field.omit_when_empty && detail::is_empty_value(member)) return;
    w.key(field.key);
    Codec<M>::write(w, member);
  }
};

// A type the page can be told about: its codec gives its TypeScript.
template <class T>
concept described_for_ts = requires(TiposTs& tipos) {
  { Codec<T>::ts(tipos) } -> std::convertible_to<std::string>;
};

// Whether writing a T can fail (it may hold a path). A recursive record says
// so itself with `static constexpr bool may_fail` in its Record.
template <class T>
constexpr bool write_may_fail() {
  // The codec's own answer comes first, as the branches below would misjudge paths and never
  // settle for nlohmann::json.
  if constexpr (requires { Codec<T>::may_fail; }) {
    return Codec<T>::may_fail;
  } else if constexpr (is_optional_v<T>) {
    return write_may_fail<typename T::value_type>();
  } else if constexpr (requires { typename T::mapped_type; }) {
    // Comes before the `value_type` branch: a map's `value_type` is a pair, which would end at
    // false and hide a path among the mapped values.
    return write_may_fail<typename T::mapped_type>();
  } else if constexpr (requires { typename T::value_type; }) {
    return write_may_fail<typename T::value_type>();
  } else if constexpr (described_record<T>) {
    if constexpr (requires { Record<T>::may_fail; }) {
      return Record<T>::may_fail;
    } else {
      return std::apply(
          [](const auto&... field) {
            // One member that may fail is enough; a record without fields gives false.
            return (write_may_fail<typename std::remove_cvref_t<decltype(field)>::member_type>() || ... || false);
          },
          Record<T>::fields);
    }
  } else {
    return false;
  }
}

}  // namespace morvik::json
