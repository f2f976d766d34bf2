/*
 * Stores and reads back three kinds of usage-limit data through SQL: readings of limit windows,
 * warnings already given, and plans by provider. Readings are appended in batches and later read
 * as the newest per window, as a history, or pruned by age. Warnings and plans are upserted
 * instead, so saving the same key again updates its row. Queries pass their rows through a mapper
 * that reads columns by position, so a SELECT list and its mapper must change together. The first
 * column or statement that fails ends the call with its error.
 */
#include <limits>

#include "core/store/statement.hpp"
#include "core/store/store.hpp"

namespace morvik::store {
namespace {

using detail::Statement;

// A warning without a reset instant is keyed by -1, so it has one key.
constexpr std::int64_t kSemReinicio = -1;

// Undoes the `value_or(kSemReinicio)` of `save_uso_aviso`: a stored -1 comes back as no reset, and
// another value, such as 1700000000, comes back as itself. The number -1 is therefore reserved and
// cannot stand for a real reset instant.
std::optional<std::int64_t> from_aviso_key(std::int64_t stored) {
  return stored == kSemReinicio ? std::nullopt : std::optional(stored);
}

// Reads the seven columns in the order `latest_uso_leituras` selects them. Each value is checked
// before it is dereferenced, and the texts are moved out at the end because the locals are not
// used again.
Resultado<UsoLeituraRow> map_leitura(const Statement& row) {
  UsoLeituraRow leitura;
  auto provedor = row.text(0);
  if (!provedor) return std::unexpected(provedor.error());
  auto janela = row.text(1);
  if (!janela) return std::unexpected(janela.error());
  auto rotulo = row.text(2);
  if (!rotulo) return std::unexpected(rotulo.error());
  auto usado = row.real(3);
  if (!usado) return std::unexpected(usado.error());
  // A reading keeps a missing reset as an empty optional, unlike `uso_aviso`, where -1 stands for
  // it.
  auto reinicia = row.optional_integer(4);
  if (!reinicia) return std::unexpected(reinicia.error());
  // The column is a 64-bit integer in SQL, while the field has 32 bits. The bounds given here, 0
  // to 4294967295, are what make the cast below lossless.
  auto duracao = row.integer_in(5, 0, std::numeric_limits<std::uint32_t>::max());
  if (!duracao) return std::unexpected(duracao.error());
  auto lido = row.integer(6);
  if (!lido) return std::unexpected(lido.error());
  return UsoLeituraRow{std::move(*provedor),
                       std::move(*janela),
                       std::move(*rotulo),
                       *usado,
                       *reinicia,
                       static_cast<std::uint32_t>(*duracao),
                       *lido};
}

}  // namespace

// Appends the batch in one immediate transaction, with one prepared statement reused for the rows.
// The first row that fails returns its error from the lambda, and the rows after it are not tried.
// An empty vector still opens the transaction and prepares the statement, but inserts nothing.
StoreResult<void> Store::insert_uso_leituras(const std::vector<UsoLeituraRow>& leituras) {
  return detail::in_transaction(db_, detail::Begin::immediate, [&]() -> StoreResult<void> {
    auto insert = Statement::prepare(db_,
                                     "INSERT INTO uso_leitura (provedor, janela, rotulo, usado_pct, reinicia_em, "
                                     "duracao_min, lido_em)\n                 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!insert) return std::unexpected(insert.error());
    for (const UsoLeituraRow& l : leituras) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
      // has to come before `bind`. It does no harm on the first pass.
      insert->reset();
      auto bound = insert->bind(
          {l.provedor, l.janela, l.rotulo, l.usado_pct, l.reinicia_em, std::int64_t{l.duracao_min}, l.lido_em});
      if (!bound) return std::unexpected(bound.error());
      if (auto r = insert->execute(); !r) return std::unexpected(r.error());
    }
    return {};
  });
}

// The status bar and the tray ask for this on every refresh, over a table that
// keeps months of readings: the walk hops from one (provider, window) pair to
// the next on the recency index and reads one row per pair, never the table.
StoreResult<std::vector<UsoLeituraRow>> Store::latest_uso_leituras() {
  // The seed is the smallest pair, wrapped in a subquery because ORDER BY and LIMIT would
  // otherwise apply to the whole UNION. With pairs (a,x), (a,y), (b,x), the walk starts at (a,x),
  // finds (a,y) through the first subquery, then falls back to the second for (b,x). After that
  // both are NULL, `rowid = NULL` matches nothing and the recursion ends. Steps go strictly
  // forward, so UNION ALL cannot repeat a pair. Two readings with the same `lido_em` are settled
  // by the higher rowid, and an empty table gives an empty list.
  return detail::query_all(
      db_,
      "WITH RECURSIVE janelas(provedor, janela) AS (\n"
      "  SELECT provedor, janela FROM (\n"
      "    SELECT provedor, janela FROM uso_leitura ORDER BY provedor, janela LIMIT 1)\n"
      "  UNION ALL\n"
      "  SELECT u.provedor, u.janela FROM janelas j JOIN uso_leitura u ON u.rowid = COALESCE(\n"
      "    (SELECT rowid FROM uso_leitura WHERE provedor = j.provedor AND janela > j.janela\n"
      "       ORDER BY janela LIMIT 1),\n"
      "    (SELECT rowid FROM uso_leitura WHERE provedor > j.provedor\n"
      "       ORDER BY provedor, janela LIMIT 1))\n"
      ")\n"
      "SELECT l.provedor, l.janela, l.rotulo, l.usado_pct, l.reinicia_em, l.duracao_min, l.lido_em\n"
      "FROM janelas j JOIN uso_leitura l ON l.rowid = (\n"
      "  SELECT rowid FROM uso_leitura WHERE provedor = j.provedor AND janela = j.janela\n"
      "    ORDER BY lido_em DESC, rowid DESC LIMIT 1)\n"
      "ORDER BY l.provedor, l.janela",
      {}, map_leitura);
}

// Returns the history of one window, oldest first, with readings of the same instant in rowid
// order. A reading taken exactly at `desde` is included.
StoreResult<std::vector<UsoLeituraPonto>> Store::uso_leituras_since(std::string_view provedor, std::string_view janela,
                                                                    std::int64_t desde) {
  return detail::query_all(db_,
                           "SELECT lido_em, usado_pct, reinicia_em FROM uso_leitura\n"
                           "             WHERE provedor = ?1 AND janela = ?2 AND lido_em >= ?3\n"
                           "             ORDER BY lido_em ASC, rowid ASC",
                           {provedor, janela, desde}, [](const Statement& row) -> Resultado<UsoLeituraPonto> {
                             auto lido = row.integer(0);
                             if (!lido) return std::unexpected(lido.error());
                             auto usado = row.real(1);
                             if (!usado) return std::unexpected(usado.error());
                             auto reinicia = row.optional_integer(2);
                             if (!reinicia) return std::unexpected(reinicia.error());
                             return UsoLeituraPonto{*lido, *usado, *reinicia};
                           });
}

// Deletes the readings strictly older than `antes_de` and returns how many went. With 100, a
// reading at 99 goes and one at 100 stays, so the limit agrees with the inclusive start of
// `uso_leituras_since`. Warnings and plans are not touched.
StoreResult<std::uint64_t> Store::prune_uso_leituras(std::int64_t antes_de) {
  auto changed = detail::execute(db_, "DELETE FROM uso_leitura WHERE lido_em < ?1", {antes_de});
  if (!changed) return std::unexpected(changed.error());
  return static_cast<std::uint64_t>(*changed);
}

// The query has no ORDER BY, so callers must not rely on the order of the keys.
StoreResult<std::vector<UsoAvisoChave>> Store::list_uso_avisos() {
  return detail::query_all(
      db_, "SELECT provedor, janela, limite, reinicia_em FROM uso_aviso", {},
      [](const Statement& row) -> Resultado<UsoAvisoChave> {
        auto provedor = row.text(0);
        if (!provedor) return std::unexpected(provedor.error());
        auto janela = row.text(1);
        if (!janela) return std::unexpected(janela.error());
        auto limite = row.text(2);
        if (!limite) return std::unexpected(limite.error());
        // Read as a plain integer because a warning without a reset is stored as -1, not as NULL.
        auto reinicia = row.integer(3);
        if (!reinicia) return std::unexpected(reinicia.error());
        return UsoAvisoChave{std::move(*provedor), std::move(*janela), std::move(*limite), from_aviso_key(*reinicia)};
      });
}

// Saving the same warning again moves its `avisado_em` to the value given, even an earlier one.
// The reset is part of the conflict key, and SQL treats NULLs in a unique key as distinct, so
// storing NULL would add a new row each time instead of reaching the update. The conflict clause
// needs a unique index on exactly these four columns.
StoreResult<void> Store::save_uso_aviso(std::string_view provedor, std::string_view janela, std::string_view limite,
                                        std::optional<std::int64_t> reinicia_em, std::int64_t avisado_em) {
  auto r = detail::execute(db_,
                           "INSERT INTO uso_aviso (provedor, janela, limite, reinicia_em, avisado_em) VALUES (?1, ?2, "
                           "?3, ?4, ?5)\n             ON CONFLICT(provedor, janela, limite, reinicia_em) DO UPDATE SET "
                           "avisado_em = excluded.avisado_em",
                           {provedor, janela, limite, reinicia_em.value_or(kSemReinicio), avisado_em});
  if (!r) return std::unexpected(r.error());
  return {};
}

// Returns the warnings given at `desde` or later, newest first. Provider, window and limit settle
// ties, so warnings given at the same instant come out in a steady order.
StoreResult<std::vector<UsoAvisoRow>> Store::uso_avisos_since(std::int64_t desde) {
  return detail::query_all(db_,
                           "SELECT provedor, janela, limite, reinicia_em, avisado_em FROM uso_aviso\n"
                           "             WHERE avisado_em >= ?1 ORDER BY avisado_em DESC, provedor, janela, limite",
                           {desde}, [](const Statement& row) -> Resultado<UsoAvisoRow> {
                             auto provedor = row.text(0);
                             if (!provedor) return std::unexpected(provedor.error());
                             auto janela = row.text(1);
                             if (!janela) return std::unexpected(janela.error());
                             auto limite = row.text(2);
                             if (!limite) return std::unexpected(limite.error());
                             auto reinicia = row.integer(3);
                             if (!reinicia) return std::unexpected(reinicia.error());
                             auto avisado = row.integer(4);
                             if (!avisado) return std::unexpected(avisado.error());
                             return UsoAvisoRow{std::move(*provedor), std::move(*janela), std::move(*limite),
                                                from_aviso_key(*reinicia), *avisado};
                           });
}

// The upsert in `save_uso_plano` conflicts on the provider alone, so there is at most one row per
// provider here.
StoreResult<std::vector<UsoPlanoRow>> Store::list_uso_planos() {
  return detail::query_all(db_, "SELECT provedor, plano, lido_em FROM uso_plano ORDER BY provedor", {},
                           [](const Statement& row) -> Resultado<UsoPlanoRow> {
                             auto provedor = row.text(0);
                             if (!provedor) return std::unexpected(provedor.error());
                             auto plano = row.text(1);
                             if (!plano) return std::unexpected(plano.error());
                             auto lido = row.integer(2);
                             if (!lido) return std::unexpected(lido.error());
                             return UsoPlanoRow{std::move(*provedor), std::move(*plano), *lido};
                           });
}

// The last call wins: plan and instant are both replaced without comparing `lido_em`, so an older
// reading saved later overwrites a newer one.
StoreResult<void> Store::save_uso_plano(std::string_view provedor, std::string_view plano, std::int64_t lido_em) {
  auto r = detail::execute(db_,
                           "INSERT INTO uso_plano (provedor, plano, lido_em) VALUES (?1, ?2, ?3)\n"
                           "             ON CONFLICT(provedor) DO UPDATE SET plano = excluded.plano, lido_em = "
                           "excluded.lido_em",
                           {provedor, plano, lido_em});
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace morvik::store
