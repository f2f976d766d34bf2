/*
 * Reads token records out of an OpenCode database in two stages. One query picks the assistant
 * messages newer than a given time and copies its rows into memory, then each row's JSON is
 * reduced to a few members and turned into a record. The stages treat trouble differently: an
 * SQLite or column error ends the read with no records, while a row whose members can't be picked
 * is passed over.
 */
#include "core/usage/leitor_opencode.hpp"

#include <sqlite3.h>

#include <memory>

#include "core/base/json.hpp"
#include "core/base/utf8.hpp"
#include "core/usage/membros_json.hpp"

namespace morvik::usage {

// The CASE makes json_valid run before either json_extract, an order that a plain AND does not
// promise. NULL data falls to ELSE 0. The LEFT JOIN keeps messages whose session row is gone, and
// the strict > leaves out a message created exactly at ?1.
const char* const kConsultaOpencode =
    "SELECT m.id, m.data, s.directory\n"
    "         FROM message m\n"
    "         LEFT JOIN session s ON s.id = m.session_id\n"
    "         WHERE CASE WHEN json_valid(m.data)\n"
    "           THEN json_extract(m.data, '$.role') = 'assistant'\n"
    "             AND CAST(json_extract(m.data, '$.time.created') AS INTEGER) > ?1\n"
    "           ELSE 0 END";

namespace {

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

// Call it before anything else uses or closes the connection, since SQLite keeps only the latest
// error message.
Erro db_error(sqlite3* db) { return Erro{sqlite3_errmsg(db)}; }

Erro column_error(sqlite3_stmt* stmt, int i) {
  const char* name = sqlite3_column_name(stmt, i);
  return Erro{std::string("invalid column type at index: ") + std::to_string(i) + ", name: " + (name ? name : "")};
}

// The type is checked first because sqlite3_column_text would turn a number into text. The length
// is asked for after that call, so it counts UTF-8 bytes and keeps embedded NULs.
Resultado<std::string> text_column(sqlite3_stmt* stmt, int i) {
  if (sqlite3_column_type(stmt, i) != SQLITE_TEXT) return std::unexpected(column_error(stmt, i));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
  std::string text(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
  if (!is_valid_utf8(text)) {
    return falha(std::string("invalid utf-8 sequence in column ") + std::to_string(i));
  }
  return text;
}

// Named apart: every reader calls its members by the same short names.
namespace membros_opencode {

// These index the list in paths(), so both must keep the same order.
enum Member : std::size_t { model, created, input, output, cache_read, cache_write, cost };

const MemberPaths& paths() {
  static const MemberPaths p{"/modelID",           "/time/created",       "/tokens/input", "/tokens/output",
                             "/tokens/cache/read", "/tokens/cache/write", "/cost"};
  return p;
}

}  // namespace membros_opencode

}  // namespace

Resultado<std::vector<LinhaMensagemOpencode>> ler_linhas_opencode(sqlite3_stmt* consulta) {
  std::vector<LinhaMensagemOpencode> rows;
  for (;;) {
    const int rc = sqlite3_step(consulta);
    if (rc == SQLITE_DONE) return rows;
    if (rc != SQLITE_ROW) return std::unexpected(db_error(sqlite3_db_handle(consulta)));
    LinhaMensagemOpencode row;
    auto id = text_column(consulta, 0);
    if (!id) return std::unexpected(id.error());
    auto data = text_column(consulta, 1);
    if (!data) return std::unexpected(data.error());
    row.id = std::move(*id);
    row.data = std::move(*data);
    // Only this column may be NULL; it then stays empty and ends up as an empty cwd.
    if (sqlite3_column_type(consulta, 2) != SQLITE_NULL) {
      auto directory = text_column(consulta, 2);
      if (!directory) return std::unexpected(directory.error());
      row.directory = std::move(*directory);
    }
    rows.push_back(std::move(row));
  }
}

Resultado<std::vector<store::UsoTokenRow>> ler_tokens_opencode(const std::filesystem::path& banco, std::int64_t since) {
  using namespace membros_opencode;
  sqlite3* raw = nullptr;
  // Without the create flag, a missing file is an error instead of a new empty database.
  const int opened = sqlite3_open_v2(banco.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  // Owned before the result is checked, because a failed open usually still leaves a handle to
  // close, which also holds the error message.
  std::unique_ptr<sqlite3, CloseConnection> db(raw);
  if (opened != SQLITE_OK) {
    if (!db) return falha(sqlite3_errstr(opened));
    return std::unexpected(db_error(db.get()));
  }
  // Waits up to two seconds for another connection's lock before failing as busy.
  sqlite3_busy_timeout(db.get(), 2000);
  sqlite3_stmt* raw_stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(), kConsultaOpencode, -1, &raw_stmt, nullptr) != SQLITE_OK) {
    return std::unexpected(db_error(db.get()));
  }
  // Declared after db, so it is finalized before the connection closes.
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> stmt(raw_stmt);
  if (sqlite3_bind_int64(stmt.get(), 1, since) != SQLITE_OK) return std::unexpected(db_error(db.get()));
  auto rows = ler_linhas_opencode(stmt.get());
  if (!rows) return std::unexpected(rows.error());

  std::vector<store::UsoTokenRow> out;
  PickedMembers m;
  for (const LinhaMensagemOpencode& row : *rows) {
    if (!pick_members(row.data, paths(), m)) continue;
    store::UsoTokenRow token;
    token.chave = "opencode:" + row.id;
    token.fonte = "opencode";
    token.provedor = "opencode";
    token.modelo = m.text(model).value_or("");
    token.cwd = row.directory.value_or("");
    token.quando = m.count(created);
    token.entrada = m.count(input);
    token.saida = m.count(output);
    token.cache_lido = m.count(cache_read);
    token.cache_escrito = m.count(cache_write);
    // A cost that is zero, negative or not a number leaves custo_informado unset.
    if (auto c = m.number(cost); c && *c > 0) token.custo_informado = *c;
    out.push_back(std::move(token));
  }
  return out;
}

}  // namespace morvik::usage
