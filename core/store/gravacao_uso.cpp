#include "core/store/gravacao_uso.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/store/chaves_gravadas.hpp"
#include "core/store/schema.hpp"
#include "core/store/statement.hpp"
#include "core/store/uso_quartos.hpp"

namespace morvik::store {
namespace {

using detail::ChavesGravadas;
using detail::Param;
using detail::Statement;

constexpr std::size_t kColunas = 11;
// Rows per insert while a source's keys are new: one statement for many rows
// costs SQLite much less per row than a statement per row.
constexpr std::size_t kLinhasPorInsert = 16;

std::array<Param, kColunas> values_of(const UsoTokenRow& t) {
  return {t.chave, t.fonte,      t.provedor,      t.modelo,         t.cwd, t.quando, t.entrada,
          t.saida, t.cache_lido, t.cache_escrito, t.custo_informado};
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

std::string update_sql(std::string_view where) {
  return std::string(
             "UPDATE uso_token SET fonte = ?2, provedor = ?3, modelo = ?4, cwd = ?5, quando = ?6, entrada = ?7,\n"
             "                   saida = ?8, cache_lido = ?9, cache_escrito = ?10, custo_informado = ?11\n"
             "                 WHERE ") +
         std::string(where);
}

const std::string& update_by_key_sql() {
  static const std::string sql = update_sql("chave = ?1");
  return sql;
}

// The row a key went to, found by its number while the key index is away.
const std::string& update_by_row_sql() {
  static const std::string sql = update_sql("rowid = ?12");
  return sql;
}

// Whether row ?12 holds key ?1 (no row when not), and with the values ?2 to ?11.
constexpr std::string_view kSameRow =
    "SELECT fonte IS ?2 AND provedor IS ?3 AND modelo IS ?4 AND cwd IS ?5 AND quando IS ?6 AND entrada IS ?7 AND "
    "saida IS ?8 AND cache_lido IS ?9 AND cache_escrito IS ?10 AND custo_informado IS ?11 FROM uso_token "
    "WHERE rowid = ?12 AND chave = ?1";

// Whether the file's key index is away: a file with it (not the table's
// primary key, as files made before it have) that lacks it.
constexpr std::string_view kChaveAusente =
    "SELECT NOT EXISTS(SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = 'uso_token_chave') AND "
    "NOT EXISTS(SELECT 1 FROM pragma_index_list('uso_token') WHERE origin = 'pk')";

// The number of the table's last row, 0 when it is empty.
constexpr std::string_view kUltimaLinha = "SELECT IFNULL(MAX(rowid), 0) FROM uso_token";

// How many records ahead a key's place in `ChavesGravadas` is prefetched.
constexpr std::size_t kAdiante = 8;

// Keys held in memory before the key index takes them over: about 32 MB.
constexpr std::size_t kChavesEmMemoria = std::size_t{1} << 20;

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
    auto missing = detail::query_one(db, kChaveAusente, {}, [](const Statement& row) { return row.flag(0); });
    chave_ausente = !missing || *missing;
  }

  ~Estado() {
    // A cache left larger only costs memory until the connection closes.
    if (cache_size) (void)detail::execute_batch(db, "PRAGMA cache_size = " + std::to_string(*cache_size));
  }

  sqlite3* db;
  std::optional<std::int64_t> cache_size;  // the connection's own, given back at the end
  detail::SomasPendentes somas;
  std::optional<Statement> insert_one, insert_many, update, same_row, update_row, cursor, savepoint, release,
      rollback_to;
  std::vector<Param> values;             // of the rows of one insert
  std::optional<ChavesGravadas> chaves;  // while the key index is away
  std::int64_t ultima_linha = 0;         // the table's last row as this object's last commit left it
  bool chave_ausente = false;            // the file's key index is away (or may be)
  std::vector<std::pair<std::size_t, std::uint64_t>>
      grupo;                          // new records waiting for an insert, with their keys' hashes
  std::vector<std::uint64_t> hashes;  // of the keys of the source being written
  std::vector<FonteGravada> results;  // of the sources since the last confirmation
  std::size_t registros = 0;
  std::size_t fontes = 0;  // sources stored in the open transaction
  bool aberta = false;     // this object's transaction is open

  // Before a transaction, outside it (so no rollback takes it back): the key
  // index comes back unless the keys are told apart in memory, and so do a
  // pass that could not build it again and one past a million keys. Without
  // it, and without the keys in memory, no source may be written.
  Resultado<void> key_index_ready() {
    if (!chave_ausente || (chaves && chaves->size() < kChavesEmMemoria)) return {};
    if (auto built = detail::execute_batch(db, detail::kIndiceChaveUsoToken); !built) {
      if (chaves) return {};
      return built;
    }
    chaves.reset();
    chave_ausente = false;
    return {};
  }

  Resultado<std::int64_t> last_row() {
    return detail::query_one(db, kUltimaLinha, {}, [](const Statement& row) { return row.integer(0); });
  }

  // Opens this object's transaction, in which its writes keep every key
  // once: checked inside it, where no other connection writes. Keys are told
  // apart in memory only while no other connection has stored a record since
  // this object's last commit; otherwise the key index must be there, and is
  // built first when it went (another pass took it away).
  Resultado<void> begin() {
    for (;;) {
      if (auto ready = key_index_ready(); !ready) return ready;
      if (auto begun = detail::execute_batch(db, "BEGIN IMMEDIATE"); !begun) return begun;
      aberta = true;
      auto kept = keys_kept_apart();
      if (!kept) return std::unexpected(kept.error());
      if (*kept) return {};
      if (auto undone = detail::execute_batch(db, "ROLLBACK"); !undone) return undone;
      aberta = false;
    }
  }

  Resultado<bool> keys_kept_apart() {
    if (chaves) {
      auto last = last_row();
      if (!last) return std::unexpected(last.error());
      if (*last == ultima_linha) return true;
      chaves.reset();
      return false;
    }
    auto missing = detail::query_one(db, kChaveAusente, {}, [](const Statement& row) { return row.flag(0); });
    if (!missing) return std::unexpected(missing.error());
    chave_ausente = *missing;
    return !*missing;
  }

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
  // not stored, whatever they answered. Each went with the transaction, not
  // by a failure of its own, when another source failed or it was not alone.
  void lose_transaction(const Erro& erro, bool another_failed) {
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    const bool shared = another_failed || fontes > 1;
    aberta = false;
    registros = 0;
    fontes = 0;
    for (auto& result : results) {
      if (result.novos) result = {std::unexpected(erro), shared};
    }
  }

  // Undoes what the source being written wrote so far, to write it again:
  // back to its savepoint, or the whole transaction when it is the only
  // source there.
  Resultado<void> write_again(bool alone) {
    if (!alone) return run(rollback_to, "ROLLBACK TO fonte");
    if (auto undone = detail::execute_batch(db, "ROLLBACK"); !undone) return undone;
    aberta = false;
    return begin();
  }

  StoreResult<std::uint64_t> write_source(const std::vector<UsoTokenRow>& tokens,
                                          const std::vector<UsoCursorRow>& cursores, bool alone) {
    auto novos = chaves ? write_with_keys_in_memory(tokens) : write_with_key_index(tokens, alone);
    if (!novos) return std::unexpected(novos.error());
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

  Resultado<std::uint64_t> write_with_key_index(const std::vector<UsoTokenRow>& tokens, bool alone) {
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
    return novos;
  }

  // Each key looked up in `chaves`: a new record waits in `grupo` for an
  // insert of many rows, a stored one (or one waiting) updates its row, so
  // rows, their numbers and the sums come out as the insert of each record
  // on its own leaves them with the index.
  Resultado<std::uint64_t> write_with_keys_in_memory(const std::vector<UsoTokenRow>& tokens) {
    std::uint64_t novos = 0;
    bool indexed = false;
    grupo.clear();
    hashes.clear();
    for (const UsoTokenRow& t : tokens) hashes.push_back(ChavesGravadas::hash_de(t.chave));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (i + kAdiante < hashes.size()) chaves->prefetch(hashes[i + kAdiante]);
      const std::uint64_t hash = hashes[i];
      const bool waiting = std::ranges::any_of(grupo, [&](const auto& g) { return g.second == hash; });
      if (waiting || chaves->has(hash)) {
        if (auto inserted = insert_group(tokens, novos); !inserted) return std::unexpected(inserted.error());
        auto updated = update_stored(tokens[i], hash, indexed);
        if (!updated) return std::unexpected(updated.error());
        if (*updated) continue;
      }
      grupo.emplace_back(i, hash);
      if (grupo.size() == kLinhasPorInsert) {
        if (auto inserted = insert_group(tokens, novos); !inserted) return std::unexpected(inserted.error());
      }
    }
    if (auto inserted = insert_group(tokens, novos); !inserted) return std::unexpected(inserted.error());
    return novos;
  }

  // The records of `grupo`, sixteen to an insert when it is full, each
  // noted in `chaves` with the number of its row.
  Resultado<void> insert_group(const std::vector<UsoTokenRow>& tokens, std::uint64_t& novos) {
    if (grupo.size() == kLinhasPorInsert) {
      std::vector<const UsoTokenRow*> rows;
      for (const auto& [i, hash] : grupo) rows.push_back(&tokens[i]);
      if (auto inserted = insert_many_rows(rows); !inserted) return std::unexpected(inserted.error());
    } else {
      for (const auto& [i, hash] : grupo) {
        if (auto inserted = insert_row(tokens[i]); !inserted) return std::unexpected(inserted.error());
      }
    }
    // Each new row is numbered one past the last: the group's rows are the
    // last ones, in order.
    const std::int64_t last = sqlite3_last_insert_rowid(db);
    const auto first = last - static_cast<std::int64_t>(grupo.size()) + 1;
    for (std::size_t k = 0; k < grupo.size(); ++k) {
      chaves->add(grupo[k].second, first + static_cast<std::int64_t>(k));
      somas.add(tokens[grupo[k].first]);
    }
    novos += grupo.size();
    grupo.clear();
    return {};
  }

  // Whether a row noted under `hash` holds `t`'s key; it then holds `t`'s
  // values. A record written again unchanged (a resumed session's copy of an
  // earlier one) is only read: its update would change nothing, yet it would
  // need the secondary indexes for the sums' trigger.
  Resultado<bool> update_stored(const UsoTokenRow& t, std::uint64_t hash, bool& indexed) {
    const auto row = values_of(t);
    return chaves->any_row(hash, [&](std::int64_t rowid) -> Resultado<bool> {
      values.assign(row.begin(), row.end());
      values.emplace_back(rowid);
      auto compare = statement(same_row, kSameRow);
      if (!compare) return std::unexpected(compare.error());
      if (auto bound = (*compare)->bind_borrowed(values); !bound) return std::unexpected(bound.error());
      auto found = (*compare)->step();
      if (!found) return std::unexpected(found.error());
      if (!*found) return false;
      auto same = (*compare)->flag(0);
      if (!same) return std::unexpected(same.error());
      (*compare)->reset();
      if (*same) return true;
      if (auto ready = before_update(indexed); !ready) return std::unexpected(ready.error());
      auto s = statement(update_row, update_by_row_sql());
      if (!s) return std::unexpected(s.error());
      if (auto bound = (*s)->bind_borrowed(values); !bound) return std::unexpected(bound.error());
      if (auto changed = (*s)->execute(); !changed) return std::unexpected(changed.error());
      return true;
    });
  }

  // The update's trigger moves the record's sums, so the pending ones must be
  // in the table first: the record may be one added above.
  Resultado<void> before_update(bool& indexed) {
    if (auto written = somas.write(); !written) return written;
    if (indexed) return {};
    // The sums' trigger finds a quarter's records through `uso_token_quando`;
    // without it every moved record would scan the whole table.
    if (auto built = detail::execute_batch(db, detail::kIndicesUsoToken); !built) return built;
    indexed = true;
    return {};
  }

  static constexpr std::size_t kNotAllNew = SIZE_MAX;

  // One insert of `kLinhasPorInsert` rows; answers how many went in.
  Resultado<std::int64_t> insert_many_rows(const std::vector<const UsoTokenRow*>& rows) {
    values.clear();
    for (const UsoTokenRow* t : rows) {
      const auto row = values_of(*t);
      values.insert(values.end(), row.begin(), row.end());
    }
    auto s = statement(insert_many, insert_many_sql());
    if (!s) return std::unexpected(s.error());
    if (auto bound = (*s)->bind_borrowed(values); !bound) return std::unexpected(bound.error());
    return (*s)->execute();
  }

  Resultado<std::int64_t> insert_row(const UsoTokenRow& t) {
    const auto row = values_of(t);
    auto insert = statement(insert_one, insert_one_sql());
    if (!insert) return std::unexpected(insert.error());
    if (auto bound = (*insert)->bind_borrowed(row); !bound) return std::unexpected(bound.error());
    return (*insert)->execute();
  }

  // Inserts the whole groups at the front of `tokens` while every key is new;
  // answers how many records went in, or `kNotAllNew` once a group held a
  // stored key (its new rows went in, so the source must be undone).
  Resultado<std::size_t> insert_new_in_groups(const std::vector<UsoTokenRow>& tokens, std::uint64_t& novos) {
    std::size_t done = 0;
    std::vector<const UsoTokenRow*> rows;
    while (tokens.size() - done >= kLinhasPorInsert) {
      rows.clear();
      for (std::size_t i = done; i < done + kLinhasPorInsert; ++i) rows.push_back(&tokens[i]);
      auto inserted = insert_many_rows(rows);
      if (!inserted) return std::unexpected(inserted.error());
      if (*inserted != static_cast<std::int64_t>(kLinhasPorInsert)) return kNotAllNew;
      for (const UsoTokenRow* t : rows) somas.add(*t);
      novos += kLinhasPorInsert;
      done += kLinhasPorInsert;
    }
    return done;
  }

  Resultado<void> insert_one_by_one(const std::vector<UsoTokenRow>& tokens, std::size_t from, std::uint64_t& novos) {
    bool indexed = false;
    for (std::size_t i = from; i < tokens.size(); ++i) {
      const UsoTokenRow& t = tokens[i];
      auto inserted = insert_row(t);
      if (!inserted) return std::unexpected(inserted.error());
      if (*inserted > 0) {
        ++novos;
        somas.add(t);
        continue;
      }
      if (auto ready = before_update(indexed); !ready) return ready;
      // Prepared at the first known key only: compiling it with the sums'
      // trigger costs more than many inserts, and a first pass meets few.
      auto s = statement(update, update_by_key_sql());
      if (!s) return std::unexpected(s.error());
      const auto row = values_of(t);
      if (auto bound = (*s)->bind_borrowed(row); !bound) return std::unexpected(bound.error());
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

void GravacaoUso::chaves_em_memoria() {
  estado_->chaves.emplace();
  estado_->chave_ausente = true;
}

void GravacaoUso::gravar(const std::vector<UsoTokenRow>& tokens, const std::vector<UsoCursorRow>& cursores) {
  Estado& e = *estado_;
  if (!e.aberta) {
    if (auto begun = e.begin(); !begun) {
      e.lose_transaction(begun.error(), true);
      e.results.push_back({std::unexpected(begun.error())});
      return;
    }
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
  } else {
    // The records it stored before failing go back, and their sums with them.
    e.somas.clear();
    if (alone || sqlite3_get_autocommit(e.db) != 0 || !e.run(e.rollback_to, "ROLLBACK TO fonte") ||
        !e.run(e.release, "RELEASE fonte")) {
      // The failure ended the transaction, and took the sources before this one with it.
      e.lose_transaction(written.error(), true);
    }
  }
  e.results.push_back({std::move(written)});
}

std::size_t GravacaoUso::registros_pendentes() const { return estado_->registros; }

std::vector<FonteGravada> GravacaoUso::confirmar() {
  Estado& e = *estado_;
  if (e.aberta) {
    const auto last = e.chaves ? e.last_row() : Resultado<std::int64_t>(0);
    if (auto committed = detail::execute_batch(e.db, "COMMIT"); !committed) {
      e.lose_transaction(committed.error(), false);
    } else if (last) {
      e.ultima_linha = *last;
    } else {
      // Not known, so no longer alone: the next transaction goes back to the index.
      e.chaves.reset();
    }
    e.aberta = false;
  }
  e.registros = 0;
  e.fontes = 0;
  return std::exchange(e.results, {});
}

}  // namespace morvik::store
