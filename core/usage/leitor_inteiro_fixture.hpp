#pragma once
// Test fixture: Claude Code's log lines read the plain way, each parsed into a
// whole JSON document and its members looked up in it, so the ledger's own
// reader (a scan that reads a few members only) can be held to it.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "core/base/json.hpp"
#include "core/store/uso_rows.hpp"
#include "core/usage/leitor_claude.hpp"
#include "core/usage/rfc3339.hpp"

namespace morvik::usage::test {

inline const nlohmann::json* member_of(const nlohmann::json* value, std::string_view name) {
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto found = value->find(name);
  return found == value->end() ? nullptr : &*found;
}

inline std::int64_t count_of(const nlohmann::json* value) {
  if (value == nullptr || !value->is_number_integer()) return 0;
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : static_cast<std::int64_t>(n);
  }
  return value->get<std::int64_t>();
}

inline std::string text_of(const nlohmann::json* value) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// The record of one line (without its line feed), or none.
inline std::optional<store::UsoTokenRow> registro_pelo_documento(std::string_view line) {
  if (is_blank_line(line)) return std::nullopt;
  const auto document = json::parse(line);
  if (!document) return std::nullopt;
  const nlohmann::json* message = member_of(&*document, "message");
  const nlohmann::json* id = member_of(message, "id");
  const nlohmann::json* usage = member_of(message, "usage");
  if (id == nullptr || !id->is_string() || usage == nullptr) return std::nullopt;
  const nlohmann::json* when = member_of(&*document, "timestamp");
  return store::UsoTokenRow{"claude:" + id->get<std::string>(),
                            "claude",
                            "claude",
                            text_of(member_of(message, "model")),
                            text_of(member_of(&*document, "cwd")),
                            when != nullptr && when->is_string() ? ms_de_rfc3339(when->get<std::string>()) : 0,
                            count_of(member_of(usage, "input_tokens")),
                            count_of(member_of(usage, "output_tokens")),
                            count_of(member_of(usage, "cache_read_input_tokens")),
                            count_of(member_of(usage, "cache_creation_input_tokens")),
                            std::nullopt};
}

// The records of a text of complete lines, in line order.
inline std::vector<store::UsoTokenRow> registros_pelo_documento(std::string_view text) {
  std::vector<store::UsoTokenRow> out;
  for_each_line(text, [&](std::string_view line) {
    if (auto record = registro_pelo_documento(line)) out.push_back(std::move(*record));
  });
  return out;
}

}  // namespace morvik::usage::test
