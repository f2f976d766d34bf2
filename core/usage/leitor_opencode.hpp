#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/store/uso_rows.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace morvik::usage {

// One row of the OpenCode message query: the message, its JSON data, and its
// session's folder (none when the session row is missing or has none).
struct LinhaMensagemOpencode {
  std::string id;
  std::string data;
  std::optional<std::string> directory;

  bool operator==(const LinhaMensagemOpencode&) const = default;
};

// Steps a prepared statement of three columns (id, data, directory) to its
// end. The first row that fails (a failed step, a NULL or non-text id or
// data, a directory neither NULL nor text, text that is not UTF-8) fails the
// whole read with its error; no partial list.
Resultado<std::vector<LinhaMensagemOpencode>> ler_linhas_opencode(sqlite3_stmt* consulta);

// The token records of the assistant messages created after `since`
// (milliseconds), read from OpenCode's database opened read-only. Rows whose
// data is not JSON are skipped.
Resultado<std::vector<store::UsoTokenRow>> ler_tokens_opencode(const std::filesystem::path& banco, std::int64_t since);

// The message query. Rows whose data is not JSON are filtered out in SQL,
// before any JSON function sees them: json_extract fails the whole statement
// on one malformed value, which would stop every later pass too.
extern const char* const kConsultaOpencode;

}  // namespace morvik::usage
