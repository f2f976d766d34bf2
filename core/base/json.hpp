#pragma once
// The JSON engine: exact writing, strict reading with positioned error texts,
// records read and written by descriptors, nlohmann::json as the untyped value.
//
// Describing a record (declaration order is the written order):
//
//   struct PausaUso {
//     std::string provedor;
//     double pct = 0;
//     std::optional<std::int64_t> reinicia_em;
//     std::optional<AgentKind> sugestao;
//     std::vector<std::string> ajustes;      // defaulted: keeps its initial value
//   };
//   template <> struct morvik::json::Record<PausaUso> {
//     static constexpr std::string_view name = "PausaUso";   // "struct PausaUso"
//     static constexpr auto fields = std::tuple{
//         json::required("provedor", &PausaUso::provedor),
//         json::required("pct", &PausaUso::pct),
//         json::optional("reinicia_em", &PausaUso::reinicia_em),
//         json::optional("sugestao", &PausaUso::sugestao),
//         json::defaulted("ajustes", &PausaUso::ajustes).left_out_when_empty(),
//     };
//   };
//
// Enumerations without data:
//
//   template <> struct morvik::json::Enum<Dir> {
//     static constexpr std::string_view name = "Dir";
//     static constexpr std::array<EnumName<Dir>, 2> names{{{"row", Dir::row}, {"column", Dir::column}}};
//   };
//
// Reading and writing:
//
//   Resultado<PausaUso> p = json::from_text<PausaUso>(column_text);  // "... at line 1 column 9"
//   Resultado<PausaUso> q = json::from_value<PausaUso>(args["pausa_uso"]);  // no position
//   std::string text = json::to_text(p.value());          // compact, fields in order
//   std::string file = json::to_pretty_text(p.value());   // two-space indentation
//   Resultado<nlohmann::json> any = json::parse(text);    // untyped, strict
//   auto cols = json::decode_command_arg<std::uint16_t>("pty_resize", "cols", args);
//
// A record read from text accepts the object form (members in any order,
// unknown keys skipped, a key twice refused) and the array form (fields in
// order; a short array is refused unless the rest are defaulted). to_text
// gives a Resultado<std::string> only for types that may hold a path, which
// fails to write when it is not UTF-8; for every other type a plain string.
//
// Types with rules of their own specialise json::Codec<T> (see
// core/base/json_record.hpp) on top of the pull json::Reader.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base/erro.hpp"
#include "core/base/json_reader.hpp"
#include "core/base/json_record.hpp"
#include "core/base/json_writer.hpp"

namespace morvik::json {

// One whole JSON text as a T; only whitespace may surround it.
template <class T>
Resultado<T> from_text(std::string_view text) {
  static_assert(described_for_ts<T>, "its codec gives no TypeScript type (ts)");
  Reader reader(text);
  T out{};
  if (!Codec<T>::read(reader, out) || !reader.finish()) return std::unexpected(reader.error().erro());
  return out;
}

// An already parsed value as a T; errors carry no position.
template <class T>
Resultado<T> from_value(const nlohmann::json& value) {
  static_assert(described_for_ts<T>, "its codec gives no TypeScript type (ts)");
  T out{};
  std::string error;
  if (!Codec<T>::read(value, out, error)) return falha(std::move(error));
  return out;
}

inline Resultado<nlohmann::json> parse(std::string_view text) { return from_text<nlohmann::json>(text); }

namespace detail {

template <class T>
auto write_text(const T& value, Writer::Style style) {
  static_assert(described_for_ts<T>, "its codec gives no TypeScript type (ts)");
  Writer writer(style);
  Codec<T>::write(writer, value);
  if constexpr (write_may_fail<T>()) {
    return writer.failed() ? Resultado<std::string>(falha(writer.error())) : Resultado<std::string>(writer.take());
  } else {
    return writer.take();
  }
}

}  // namespace detail

template <class T>
auto to_text(const T& value) {
  return detail::write_text(value, Writer::Style::compact);
}

template <class T>
auto to_pretty_text(const T& value) {
  return detail::write_text(value, Writer::Style::pretty);
}

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

// The member of an argument object whose key is exactly `key`; null when
// absent or when the arguments are no object.
const nlohmann::json* command_arg_lookup(const nlohmann::json& args, std::string_view key);

// One command parameter: a std::optional<X> parameter takes an absent key or
// null as none; any other absent parameter fails with "command {command}
// missing required key {key}"; every failure is wrapped by invalid_args_text.
template <class T>
Resultado<T> decode_command_arg(std::string_view command, std::string_view key, const nlohmann::json& args) {
  const nlohmann::json* value = command_arg_lookup(args, key);
  if (value == nullptr) {
    if constexpr (is_optional_v<T>) {
      return T{};
    } else {
      std::string reason = "command ";
      reason += command;
      reason += " missing required key ";
      reason += key;
      return falha(invalid_args_text(key, command, reason));
    }
  }
  auto decoded = from_value<T>(*value);
  if (!decoded) return falha(invalid_args_text(key, command, decoded.error().texto));
  return decoded;
}

}  // namespace morvik::json
