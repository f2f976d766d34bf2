/*
 * Stores and reads token records, log cursors, model prices and billing settings for Store.
 * Records and cursors go in together through GravacaoUso; prices and settings are single upserts
 * that replace the whole row. For a large first load, drop_uso_token_indexes_if_empty comes before
 * the ingestion and restore_uso_token_indexes after it. Reads turn rows into structs by column
 * position, so each SELECT list and its mapper have to change together, and failures come back as
 * error results.
 */
#include <fmt/format.h>

#include "core/store/gravacao_uso.hpp"
#include "core/store/schema.hpp"
#include "core/store/statement.hpp"
#include "core/store/store.hpp"
#include "core/store/uso_quartos.hpp"

namespace morvik::store {
namespace {

using detail::Statement;

// Expects the eleven columns in the order of uso_tokens_between: five texts at 0 to 4, five
// integers at 5 to 9, the cost at 10. The pointer arrays tie position to field, so reordering
// either side alone would put values in the wrong fields without an error.
Resultado<UsoTokenRow> map_uso_token_row(const Statement& row) {
  UsoTokenRow token;
  std::string* texts[] = {&token.chave, &token.fonte, &token.provedor, &token.modelo, &token.cwd};
  for (int i = 0; i < 5; ++i) {
    auto value = row.text(i);
    if (!value) return std::unexpected(value.error());
    *texts[i] = std::move(*value);
  }
  std::int64_t* counts[] = {&token.quando, &token.entrada, &token.saida, &token.cache_lido, &token.cache_escrito};
  for (int i = 0; i < 5; ++i) {
    auto value = row.integer(5 + i);
    if (!value) return std::unexpected(value.error());
    *counts[i] = *value;
  }
  // Read as optional so that a record without a reported cost stays distinct from one that cost
  // zero.
  auto custo = row.optional_real(10);
  if (!custo) return std::unexpected(custo.error());
  token.custo_informado = *custo;
  return token;
}

// Both cursor queries select the file at 0, the three numbers at 1 to 3 and the context at 4,
// which may be NULL. The first column that cannot be read ends the mapping with its error.
Resultado<UsoCursorRow> map_uso_cursor_row(const Statement& row) {
  UsoCursorRow cursor;
  auto arquivo = row.text(0);
  if (!arquivo) return std::unexpected(arquivo.error());
  cursor.arquivo = std::move(*arquivo);
  std::int64_t* numbers[] = {&cursor.offset, &cursor.tamanho, &cursor.mtime};
  for (int i = 0; i < 3; ++i) {
    auto value = row.integer(1 + i);
    if (!value) return std::unexpected(value.error());
    *numbers[i] = *value;
  }
  auto contexto = row.optional_text(4);
  if (!contexto) return std::unexpected(contexto.error());
  cursor.contexto = std::move(*contexto);
  return cursor;
}

}  // namespace

StoreResult<std::uint64_t> Store::ingest_uso_tokens(const std::vector<UsoTokenRow>& tokens,
                                                    const std::vector<UsoCursorRow>& cursores) {
  // One gravar followed by one confirmar, so the front entry belongs to this batch. Its novos is
  // the whole answer: the number of keys not stored before, or the error that kept the batch out.
  GravacaoUso gravacao(*this);
  gravacao.gravar(tokens, cursores);
  return std::move(gravacao.confirmar().front().novos);
}

StoreResult<IndicesRetirados> Store::drop_uso_token_indexes_if_empty() {
  // An immediate transaction takes SQLite's write lock at the start, so no other connection can
  // insert a record between the emptiness check and the drops.
  return detail::in_transaction(db_, detail::Begin::immediate, [&]() -> StoreResult<IndicesRetirados> {
    auto any = detail::query_one(db_, "SELECT EXISTS(SELECT 1 FROM uso_token)", {},
                                 [](const Statement& row) { return row.flag(0); });
    if (!any) return std::unexpected(any.error());
    if (*any) return IndicesRetirados::nenhum;
    // A key index already away went with another pass, which tells its keys
    // apart in memory: this one must not, or both could store one key.
    auto key_index_here = detail::query_one(
        db_, "SELECT EXISTS(SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = 'uso_token_chave')", {},
        [](const Statement& row) { return row.flag(0); });
    if (!key_index_here) return std::unexpected(key_index_here.error());
    // Whether the key index exists was read before this, as afterwards the answer would be no in
    // any case. IF EXISTS lets the same batch serve files that lack some of these indexes.
    auto dropped = detail::execute_batch(
        db_,
        "DROP INDEX IF EXISTS uso_token_quando; DROP INDEX IF EXISTS uso_token_cwd; DROP INDEX IF EXISTS uso_token_chave");
    if (!dropped) return std::unexpected(dropped.error());
    return *key_index_here ? IndicesRetirados::todos : IndicesRetirados::secundarios;
  });
}

StoreResult<void> Store::restore_uso_token_indexes() {
  // SQLite sorts for an index faster through temporary files, sorted on
  // helper threads, than in memory on one thread; the connection's own
  // settings come back after. The store keeps no temporary table, which a
  // change of `temp_store` would drop.
  const auto setting = [&](std::string_view pragma) {
    return detail::query_one(db_, pragma, {}, [](const Statement& row) { return row.integer(0); });
  };
  const auto temp_store = setting("PRAGMA temp_store");
  const auto threads = setting("PRAGMA threads");
  // Both old values must have been read before anything is changed, since they are needed to put
  // the settings back. If a read fails, the build goes ahead with the settings as they are.
  const bool sorting_set = temp_store && threads &&
                           detail::execute_batch(db_, "PRAGMA temp_store = FILE; PRAGMA threads = 4");
  auto built =
      detail::in_transaction(db_, detail::Begin::immediate, [&] { return detail::build_uso_token_indexes(db_); });
  if (sorting_set) {
    // The settings only tune sorting; the indexes are built either way.
    (void)detail::execute_batch(db_, fmt::format("PRAGMA temp_store = {}; PRAGMA threads = {}", *temp_store, *threads));
  }
  // Held until now so that a failed build also gets its settings restored before the error is
  // returned.
  return built;
}

// Both bounds are included, and de greater than ate matches nothing. There is no ORDER BY, so
// callers that depend on an order must sort.
StoreResult<std::vector<UsoTokenRow>> Store::uso_tokens_between(std::int64_t de, std::int64_t ate) {
  return detail::query_all(db_,
                           "SELECT chave, fonte, provedor, modelo, cwd, quando, entrada, saida, cache_lido, "
                           "cache_escrito, custo_informado\n             FROM uso_token WHERE quando >= ?1 AND quando "
                           "<= ?2",
                           {de, ate}, map_uso_token_row);
}

// Passes rows to the callback one at a time and does not collect them in a vector, which suits
// long periods. The query leaves out chave and fonte, so its column positions differ from those
// map_uso_token_row expects.
StoreResult<void> Store::visit_uso_tokens_between(std::int64_t de, std::int64_t ate,
                                                  const std::function<void(const UsoTokenVista&)>& visit) {
  auto rows = Statement::prepare(db_,
                                 "SELECT provedor, modelo, cwd, quando, entrada, saida, cache_lido, cache_escrito, "
                                 "custo_informado\n             FROM uso_token WHERE quando >= ?1 AND quando <= ?2");
  if (!rows) return std::unexpected(rows.error());
  if (auto bound = rows->bind({de, ate}); !bound) return std::unexpected(bound.error());
  // Here a row is a single record, so the end instant that comes with it tells the caller nothing
  // and is dropped.
  return detail::visit_token_rows(*rows, 1, [&](const UsoTokenVista& r, std::int64_t) { visit(r); });
}

// A file with no cursor gives a successful result holding an empty optional, so callers must check
// both layers.
StoreResult<std::optional<UsoCursorRow>> Store::get_uso_cursor(std::string_view arquivo) {
  return detail::query_optional(db_,
                                "SELECT arquivo, offset, tamanho, mtime, contexto FROM uso_cursor WHERE arquivo = ?1",
                                {arquivo}, map_uso_cursor_row);
}

StoreResult<std::vector<UsoCursorRow>> Store::list_uso_cursors() {
  return detail::query_all(db_, "SELECT arquivo, offset, tamanho, mtime, contexto FROM uso_cursor", {},
                           map_uso_cursor_row);
}

// Sorted by model name. The four prices are read as reals from columns 1 to 4 in the order of the
// pointer array, and a value that cannot be read makes the mapper return an error, not a price
// with a gap.
StoreResult<std::vector<Preco>> Store::list_precos() {
  return detail::query_all(
      db_, "SELECT modelo, entrada, saida, cache_lido, cache_escrito, atualizado_em FROM preco_modelo ORDER BY modelo",
      {}, [](const Statement& row) -> Resultado<Preco> {
        Preco preco;
        auto modelo = row.text(0);
        if (!modelo) return std::unexpected(modelo.error());
        preco.modelo = std::move(*modelo);
        double* prices[] = {&preco.entrada, &preco.saida, &preco.cache_lido, &preco.cache_escrito};
        for (int i = 0; i < 4; ++i) {
          auto value = row.real(1 + i);
          if (!value) return std::unexpected(value.error());
          *prices[i] = *value;
        }
        auto atualizado = row.integer(5);
        if (!atualizado) return std::unexpected(atualizado.error());
        preco.atualizado_em = *atualizado;
        return preco;
      });
}

// Inserts the model or overwrites all of its values. The stored atualizado_em is not compared, so
// a save with an older instant wins as well. ON CONFLICT relies on modelo being a unique key of
// the table.
StoreResult<void> Store::save_preco(const Preco& p) {
  auto r =
      detail::execute(db_,
                      "INSERT INTO preco_modelo (modelo, entrada, saida, cache_lido, cache_escrito, atualizado_em)\n"
                      "             VALUES (?1, ?2, ?3, ?4, ?5, ?6)\n"
                      "             ON CONFLICT(modelo) DO UPDATE SET\n"
                      "               entrada = excluded.entrada, saida = excluded.saida, cache_lido = "
                      "excluded.cache_lido,\n"
                      "               cache_escrito = excluded.cache_escrito, atualizado_em = excluded.atualizado_em",
                      {p.modelo, p.entrada, p.saida, p.cache_lido, p.cache_escrito, p.atualizado_em});
  if (!r) return std::unexpected(r.error());
  return {};
}

StoreResult<std::vector<UsoConfig>> Store::list_uso_config() {
  return detail::query_all(db_,
                           "SELECT provedor, cobranca, mensalidade, limite_maestro FROM uso_config ORDER BY provedor",
                           {}, [](const Statement& row) -> Resultado<UsoConfig> {
                             auto provedor = row.text(0);
                             if (!provedor) return std::unexpected(provedor.error());
                             auto cobranca = row.text(1);
                             if (!cobranca) return std::unexpected(cobranca.error());
                             // The monthly fee may be NULL, while the other three columns must
                             // hold a value.
                             auto mensalidade = row.optional_real(2);
                             if (!mensalidade) return std::unexpected(mensalidade.error());
                             auto limite = row.real(3);
                             if (!limite) return std::unexpected(limite.error());
                             return UsoConfig{std::move(*provedor), std::move(*cobranca), *mensalidade, *limite};
                           });
}

// Replaces the provider's row whole. A missing mensalidade is written as NULL, so after saving 100
// and then nothing the fee is gone; a caller changing one field has to pass the others too.
StoreResult<void> Store::save_uso_config(const UsoConfig& c) {
  auto r =
      detail::execute(db_,
                      "INSERT INTO uso_config (provedor, cobranca, mensalidade, limite_maestro) VALUES (?1, ?2, ?3, "
                      "?4)\n             ON CONFLICT(provedor) DO UPDATE SET\n               cobranca = "
                      "excluded.cobranca, mensalidade = excluded.mensalidade, limite_maestro = "
                      "excluded.limite_maestro",
                      {c.provedor, c.cobranca, c.mensalidade, c.limite_maestro});
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace morvik::store
