#include "core/store/gravacao_uso.hpp"

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/store/schema.hpp"
#include "core/store/statement.hpp"
#include "core/store/uso_quartos.hpp"

namespace morvik::store {
namespace {

using detail::Param;
using detail::Statement;

constexpr std::size_t kColunas = 11;
// Rows per insert while a source's keys are new: one statement for many rows
// costs SQLite much less per row than a statement per row.
constexpr std::size_t kLinhasPorInsert = 16;

std::array<Param, kColunas> values_of(const UsoTokenRow& t) {
  return {t.chave, t.fonte,   t.provedor, t.modelo,        t.cwd,          t.quando,
          t.entrada, t.saida, t.cache_lido, t.cache_escrito, t.custo_informado};
}

// A new key costs one insert; a known one is left for the update, which
// writes the same values the upsert of every column would. Every value is
// bound and none is null, so OR IGNORE skips a stored key only, as an
// upsert's DO NOTHING would; unlike it, it leaves no other constraint to abort
// the statement halfway, and so a statement of many rows needs no journal of
// the pages it changes.
std::string insert_sql(std::size_t rows) {
  std::string sql =
      "INSERT OR IGNORE INTO uso_token (chave, fonte, provedor, modelo, cwd, quando, entrada, saida, cache_lido, "
      "cache_escrito, custo_informado) VALUES ";
  for (std::size_t r = 0; r < rows; ++r) {
    if (r > 0) sql += ", ";
    sql += "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  }
  return sql;
}

const std::string& insert_one_sql() {
  static const std::string sql = insert_sql(1);
  return sql;
}

const std::string& insert_many_sql() {
  static const std::string sql = insert_sql(kLinhasPorInsert);
  return sql;
}

constexpr std::string_view kUpdate =
    "UPDATE uso_token SET fonte = ?2, provedor = ?3, modelo = ?4, cwd = ?5, quando = ?6, entrada = ?7,\n"
    "                   saida = ?8, cache_lido = ?9, cache_escrito = ?10, custo_informado = ?11\n"
    "                 WHERE chave = ?1";

// The page cache while records are written: the keys of new records land all
// over the key index (message ids are random), and this holds the index of a
// ledger of about a million records; the connection's own size comes back
// after.
constexpr std::string_view kCacheGravacao = "PRAGMA cache_size = -32768";

constexpr std::string_view kCursor =
    "INSERT OR REPLACE INTO uso_cursor (arquivo, offset, tamanho, mtime, contexto) VALUES (?1, ?2, ?3, ?4, ?5)";

}  // namespace

struct GravacaoUso::Estado {
  explicit Estado(sqlite3* connection) : db(connection), somas(connection) {
    auto size = detail::query_one(db, "PRAGMA cache_size", {}, [](const Statement& row) { return row.integer(0); });
    if (size && detail::execute_batch(db, kCacheGravacao)) cache_size = *size;
  }

  ~Estado() {
    if (cache_size) detail::execute_batch(db, "PRAGMA cache_size = " + std::to_string(*cache_size));
  }

  sqlite3* db;
  std::optional<std::int64_t> cache_size;  // the connection's own, given back at the end
  detail::SomasPendentes somas;
  std::optional<Statement> insert_one, insert_many, update, cursor, savepoint, release, rollback_to;
  std::vector<Param> values;  // of the rows of one insert
  std::vector<StoreResult<std::uint64_t>> results;  // of the sources since the last confirmation
  std::size_t registros = 0;
  std::size_t fontes = 0;  // sources stored in the open transaction
  bool aberta = false;     // this object's transaction is open

  Resultado<Statement*> statement(std::optional<Statement>& slot, std::string_view sql) {
    if (!slot) {
      auto prepared = Statement::prepare(db, sql);
      if (!prepared) return std::unexpected(prepared.error());
      slot.emplace(std::move(*prepared));
    }
    slot->reset();
    return &*slot;
  }

  Resultado<void> run(std::optional<Statement>& slot, std::string_view sql) {
    auto s = statement(slot, sql);
    if (!s) return std::unexpected(s.error());
    auto done = (*s)->execute();
    if (!done) return std::unexpected(done.error());
    return {};
  }

  // The transaction ended without its commit: the sources written in it are
  // not stored, whatever they answered.
  void lose_transaction(const Erro& erro) {
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    aberta = false;
    registros = 0;
    fontes = 0;
    for (auto& result : results) {
      if (result) result = std::unexpected(erro);
    }
  }

  // Undoes what the source being written wrote so far, to write it again:
  // back to its savepoint, or the whole transaction when it is the only
  // source there.
  Resultado<void> write_again(bool alone) {
    if (!alone) return run(rollback_to, "ROLLBACK TO fonte");
    if (auto undone = detail::execute_batch(db, "ROLLBACK"); !undone) return undone;
    aberta = false;
    if (auto begun = detail::execute_batch(db, "BEGIN IMMEDIATE"); !begun) return begun;
    aberta = true;
    return {};
  }

  StoreResult<std::uint64_t> write_source(const std::vector<UsoTokenRow>& tokens,
                                          const std::vector<UsoCursorRow>& cursores, bool alone) {
    std::uint64_t novos = 0;
    auto grouped = insert_new_in_groups(tokens, novos);
    if (!grouped) return std::unexpected(grouped.error());
    std::size_t done = *grouped;
    if (done == kNotAllNew) {
      // A group met a stored key: the source starts again, row by row.
      somas.clear();
      if (auto undone = write_again(alone); !undone) return std::unexpected(undone.error());
      novos = 0;
      done = 0;
    }
    if (auto rows = insert_one_by_one(tokens, done, novos); !rows) return std::unexpected(rows.error());
    if (auto written = somas.write(); !written) return std::unexpected(written.error());
    for (const UsoCursorRow& c : cursores) {
      auto s = statement(cursor, kCursor);
      if (!s) return std::unexpected(s.error());
      if (auto bound = (*s)->bind({c.arquivo, c.offset, c.tamanho, c.mtime, c.contexto}); !bound) {
        return std::unexpected(bound.error());
      }
      if (auto r = (*s)->execute(); !r) return std::unexpected(r.error());
    }
    return novos;
  }

  static constexpr std::size_t kNotAllNew = SIZE_MAX;

  // Inserts the whole groups at the front of `tokens` while every key is new;
  // answers how many records went in, or `kNotAllNew` once a group held a
  // stored key (its new rows went in, so the source must be undone).
  Resultado<std::size_t> insert_new_in_groups(const std::vector<UsoTokenRow>& tokens, std::uint64_t& novos) {
    std::size_t done = 0;
    while (tokens.size() - done >= kLinhasPorInsert) {
      values.clear();
      for (std::size_t i = done; i < done + kLinhasPorInsert; ++i) {
        const auto row = values_of(tokens[i]);
        values.insert(values.end(), row.begin(), row.end());
      }
      auto s = statement(insert_many, insert_many_sql());
      if (!s) return std::unexpected(s.error());
      if (auto bound = (*s)->bind_borrowed(values); !bound) return std::unexpected(bound.error());
      auto inserted = (*s)->execute();
      if (!inserted) return std::unexpected(inserted.error());
      if (*inserted != static_cast<std::int64_t>(kLinhasPorInsert)) return kNotAllNew;
      for (std::size_t i = done; i < done + kLinhasPorInsert; ++i) somas.add(tokens[i]);
      novos += kLinhasPorInsert;
      done += kLinhasPorInsert;
    }
    return done;
  }

  Resultado<void> insert_one_by_one(const std::vector<UsoTokenRow>& tokens, std::size_t from, std::uint64_t& novos) {
    bool indexed = false;
    for (std::size_t i = from; i < tokens.size(); ++i) {
      const UsoTokenRow& t = tokens[i];
      const auto values = values_of(t);
      auto insert = statement(insert_one, insert_one_sql());
      if (!insert) return std::unexpected(insert.error());
      if (auto bound = (*insert)->bind_borrowed(values); !bound) return std::unexpected(bound.error());
      auto inserted = (*insert)->execute();
      if (!inserted) return std::unexpected(inserted.error());
      if (*inserted > 0) {
        ++novos;
        somas.add(t);
        continue;
      }
      // The update's trigger moves the record's sums, so the pending ones
      // must be in the table first: the record may be one added above.
      if (auto written = somas.write(); !written) return std::unexpected(written.error());
      if (!indexed) {
        // The sums' trigger finds a quarter's records through
        // `uso_token_quando`; without it every moved record would scan the
        // whole table.
        if (auto built = detail::execute_batch(db, detail::kIndicesUsoToken); !built) {
          return std::unexpected(built.error());
        }
        indexed = true;
      }
      // Prepared at the first known key only: compiling it with the sums'
      // trigger costs more than many inserts, and a first pass meets few.
      auto s = statement(update, kUpdate);
      if (!s) return std::unexpected(s.error());
      if (auto bound = (*s)->bind_borrowed(values); !bound) return std::unexpected(bound.error());
      if (auto r = (*s)->execute(); !r) return std::unexpected(r.error());
    }
    return {};
  }
};

GravacaoUso::GravacaoUso(Store& store) : estado_(std::make_unique<Estado>(store.connection())) {}

GravacaoUso::~GravacaoUso() {
  if (estado_->aberta && sqlite3_get_autocommit(estado_->db) == 0) {
    sqlite3_exec(estado_->db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void GravacaoUso::gravar(const std::vector<UsoTokenRow>& tokens, const std::vector<UsoCursorRow>& cursores) {
  Estado& e = *estado_;
  if (!e.aberta) {
    if (auto begun = detail::execute_batch(e.db, "BEGIN IMMEDIATE"); !begun) {
      e.results.push_back(std::unexpected(begun.error()));
      return;
    }
    e.aberta = true;
  }
  // The transaction's first source goes without a savepoint, whose journal
  // would hold a copy of every page it changes (one a record, when the keys
  // are random): when it fails, the transaction goes whole.
  const bool alone = e.fontes == 0;
  auto written = [&]() -> StoreResult<std::uint64_t> {
    if (!alone) {
      if (auto opened = e.run(e.savepoint, "SAVEPOINT fonte"); !opened) return std::unexpected(opened.error());
    }
    auto novos = e.write_source(tokens, cursores, alone);
    if (!novos || alone) return novos;
    if (auto released = e.run(e.release, "RELEASE fonte"); !released) return std::unexpected(released.error());
    return novos;
  }();
  if (written) {
    ++e.fontes;
    e.registros += tokens.size();
  } else if (alone || sqlite3_get_autocommit(e.db) != 0 || !e.run(e.rollback_to, "ROLLBACK TO fonte") ||
             !e.run(e.release, "RELEASE fonte")) {
    // The failure ended the transaction, and took the sources before this one with it.
    e.lose_transaction(written.error());
  }
  e.results.push_back(std::move(written));
}

std::size_t GravacaoUso::registros_pendentes() const { return estado_->registros; }

std::vector<StoreResult<std::uint64_t>> GravacaoUso::confirmar() {
  Estado& e = *estado_;
  if (e.aberta) {
    if (auto committed = detail::execute_batch(e.db, "COMMIT"); !committed) e.lose_transaction(committed.error());
    e.aberta = false;
  }
  e.registros = 0;
  e.fontes = 0;
  return std::exchange(e.results, {});
}

}  // namespace morvik::store
