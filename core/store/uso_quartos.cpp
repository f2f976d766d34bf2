/*
 * Keeps token usage summed by quarter of an hour, provider, model and folder, and answers range
 * queries from those sums. New records reach the sums through `SomasPendentes`, which gathers them
 * in memory and upserts them, while triggers on `uso_token` follow updates and deletes. Readers
 * split their range with `cobertura_de`, take whole quarters from the sums and read the ends from
 * the records. The C++ and SQL forms of the quarter calculation must agree, since both decide
 * which row a record belongs to.
 */
#include "core/store/uso_quartos.hpp"

#include <fmt/format.h>

#include "core/store/statement.hpp"
#include "core/store/store.hpp"

namespace morvik::store {
namespace detail {
namespace {

// `quarto_de` of the `quando` of the row named `row` (new, old, or a table).
std::string quarto_sql(std::string_view row) {
  // SQLite's integer division cuts toward zero, so negative instants need their own branch to
  // round down. With 900000 ms, -1 and -900000 both give -1, and -900001 gives -1 - 900000 /
  // 900000 = -2. It must stay equal to `quarto_de`, or a trigger would take amounts from a
  // different row than the one `SomasPendentes::add` put them in.
  return fmt::format("(CASE WHEN {0}.quando >= 0 THEN {0}.quando / {1} ELSE -1 - (-1 - {0}.quando) / {1} END)", row,
                     kQuartoMs);
}

// The bare column names are those of `uso_token_quarto`, so the condition fits only in a statement
// that updates or deletes from that table. `row` names the record being matched.
std::string same_key_sql(std::string_view row) {
  return fmt::format("(quarto = {0} AND provedor = {1}.provedor AND modelo = {1}.modelo AND cwd = {1}.cwd)",
                     quarto_sql(row), row);
}

// Reported costs are summed again from the quarter's records whenever one of
// them changes or leaves, so taking amounts away never leaves rounding behind.
std::string custo_again_sql() {
  // Quarter 2 covers `quando` from 1800000 up to but not including 2700000. The range is put on
  // the bare column, not on a computed quarter, so that an index on it can serve. TOTAL gives 0.0
  // when no record has a cost, which the NOT NULL `custo` column needs. In an AFTER trigger it
  // sees the records as the change left them.
  return fmt::format(
      "(SELECT TOTAL(t.custo_informado) FROM uso_token t WHERE t.quando >= uso_token_quarto.quarto * {0}"
      " AND t.quando < (uso_token_quarto.quarto + 1) * {0} AND t.provedor = uso_token_quarto.provedor"
      " AND t.modelo = uso_token_quarto.modelo AND t.cwd = uso_token_quarto.cwd)",
      kQuartoMs);
}

// Part of a SET list, usable only in a trigger that has an `old` row. Counts are integers and can
// be subtracted exactly; the cost is left out because it is summed again instead.
std::string take_old_sql() {
  return "registros = registros - 1, entrada = entrada - old.entrada, saida = saida - old.saida, "
         "cache_lido = cache_lido - old.cache_lido, cache_escrito = cache_escrito - old.cache_escrito";
}

// Adds to a row already there, so running it twice for the same sums counts them twice. The
// placeholders follow the order of the `bind` in `SomasPendentes::write`.
constexpr std::string_view kUpsertSoma =
    "INSERT INTO uso_token_quarto (quarto, provedor, modelo, cwd, registros, entrada, saida, cache_lido, "
    "cache_escrito, custo)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)\n"
    "             ON CONFLICT (quarto, provedor, modelo, cwd) DO UPDATE SET registros = registros + "
    "excluded.registros,\n"
    "               entrada = entrada + excluded.entrada, saida = saida + excluded.saida,\n"
    "               cache_lido = cache_lido + excluded.cache_lido, cache_escrito = cache_escrito + "
    "excluded.cache_escrito,\n"
    "               custo = custo + excluded.custo";

// Records enter only through `ingest_uso_tokens`, which adds their sums in
// the same transaction; a record changed or removed by any statement moves
// its sums through these triggers (a record written again unchanged, as
// every pass does with the last hour of OpenCode's, writes no sums).
std::string schema_sql() {
  const std::string old_key = same_key_sql("old");
  const std::string new_key = same_key_sql("new");
  // The update trigger takes the old amounts out, adds the new ones, recomputes the cost and drops
  // an emptied row last. Moving a lone record from quarter 4 to 5 leaves row 4 with 0 records, to
  // be deleted, and starts row 5 at cost 0 until the recompute. The deletion must stay last: when
  // only a count changes, a lone record's row goes 1, 0, 1, and deleting it at 0 would lose its
  // cost, since that case skips the recompute. IS NOT compares NULL costs correctly. A literal
  // brace added to this text must be doubled for fmt.
  return fmt::format(
      R"sql(CREATE TABLE uso_token_quarto (
  quarto INTEGER NOT NULL,
  provedor TEXT NOT NULL,
  modelo TEXT NOT NULL,
  cwd TEXT NOT NULL,
  registros INTEGER NOT NULL,
  entrada INTEGER NOT NULL,
  saida INTEGER NOT NULL,
  cache_lido INTEGER NOT NULL,
  cache_escrito INTEGER NOT NULL,
  custo REAL NOT NULL,
  PRIMARY KEY (quarto, provedor, modelo, cwd)
) WITHOUT ROWID;
INSERT INTO uso_token_quarto
  SELECT {quarto}, provedor, modelo, cwd, COUNT(*), SUM(entrada), SUM(saida), SUM(cache_lido), SUM(cache_escrito),
         TOTAL(custo_informado)
    FROM uso_token GROUP BY 1, 2, 3, 4;
CREATE TRIGGER uso_token_quarto_update AFTER UPDATE ON uso_token
  WHEN old.provedor IS NOT new.provedor OR old.modelo IS NOT new.modelo OR old.cwd IS NOT new.cwd
    OR old.quando IS NOT new.quando OR old.entrada IS NOT new.entrada OR old.saida IS NOT new.saida
    OR old.cache_lido IS NOT new.cache_lido OR old.cache_escrito IS NOT new.cache_escrito
    OR old.custo_informado IS NOT new.custo_informado
BEGIN
  UPDATE uso_token_quarto SET {take_old} WHERE {old_key};
  INSERT INTO uso_token_quarto (quarto, provedor, modelo, cwd, registros, entrada, saida, cache_lido, cache_escrito, custo)
    VALUES ({new_quarto}, new.provedor, new.modelo, new.cwd, 1, new.entrada, new.saida, new.cache_lido, new.cache_escrito, 0)
    ON CONFLICT (quarto, provedor, modelo, cwd) DO UPDATE SET registros = registros + 1,
      entrada = entrada + excluded.entrada, saida = saida + excluded.saida,
      cache_lido = cache_lido + excluded.cache_lido, cache_escrito = cache_escrito + excluded.cache_escrito;
  UPDATE uso_token_quarto SET custo = {custo_again}
    WHERE (old.custo_informado IS NOT new.custo_informado OR {old_quarto} <> {new_quarto} OR old.provedor <> new.provedor
           OR old.modelo <> new.modelo OR old.cwd <> new.cwd)
      AND ({old_key} OR {new_key});
  DELETE FROM uso_token_quarto WHERE {old_key} AND registros = 0;
END;
CREATE TRIGGER uso_token_quarto_delete AFTER DELETE ON uso_token BEGIN
  UPDATE uso_token_quarto SET {take_old},
    custo = CASE WHEN old.custo_informado IS NULL THEN custo ELSE {custo_again} END
    WHERE {old_key};
  DELETE FROM uso_token_quarto WHERE {old_key} AND registros = 0;
END;
)sql",
      fmt::arg("quarto", quarto_sql("uso_token")), fmt::arg("take_old", take_old_sql()), fmt::arg("old_key", old_key),
      fmt::arg("new_key", new_key), fmt::arg("old_quarto", quarto_sql("old")),
      fmt::arg("new_quarto", quarto_sql("new")), fmt::arg("custo_again", custo_again_sql()));
}

}  // namespace

// Rounds the start up and the end down to whole quarters. For 100000 to 2000000, `first` is 999999
// / 900000 = 1 and `last` is 2000001 / 900000 - 1 = 1. Quarter 1 is read from the sums, and 100000
// to 899999 and 1800000 to 2000000 from the records. The parts do not overlap, so nothing is
// counted twice. A reversed range gives no parts.
Cobertura cobertura_de(std::int64_t de, std::int64_t ate) {
  Cobertura out;
  if (de > ate) return out;
  using Wide = __int128;
  // Works in 128 bits because `de + kQuartoMs - 1` and `ate + 1` can pass the 64-bit limits when a
  // caller gives an open-ended range.
  const auto floor_quarter = [](Wide x) -> Wide { return x >= 0 ? x / kQuartoMs : -1 - (-1 - x) / kQuartoMs; };
  const Wide first = floor_quarter(Wide{de} + kQuartoMs - 1);
  const Wide last = floor_quarter(Wide{ate} + 1) - 1;
  // No whole quarter fits, even if the range crosses a boundary: 800000 to 1000000 gives `first` 1
  // and `last` 0. One stretch then covers it all.
  if (first > last) {
    out.bordas.emplace_back(de, ate);
    return out;
  }
  out.quartos.emplace(static_cast<std::int64_t>(first), static_cast<std::int64_t>(last));
  // Both ends lie inside [de, ate], so they fit.
  const Wide first_ms = first * kQuartoMs;
  const Wide after_last_ms = (last + 1) * kQuartoMs;
  // A range that starts on a quarter has no stretch before it, and one that ends on a quarter's
  // last millisecond has none after it. `after_last_ms` can be as high as `ate + 1`, so it is
  // compared before it is narrowed.
  if (first_ms > de) out.bordas.emplace_back(de, static_cast<std::int64_t>(first_ms - 1));
  if (after_last_ms <= ate) out.bordas.emplace_back(static_cast<std::int64_t>(after_last_ms), ate);
  return out;
}

// The check runs inside the immediate transaction, which holds the write lock from the start, so
// two connections cannot both find the table missing and create it. `uso_token` must already
// exist, because the schema reads it and puts triggers on it.
Resultado<void> ensure_uso_token_quartos(sqlite3* db) {
  return in_transaction(db, Begin::immediate, [&]() -> Resultado<void> {
    auto present = query_one(db, "SELECT EXISTS(SELECT 1 FROM sqlite_schema WHERE name = 'uso_token_quarto')", {},
                             [](const Statement& row) { return row.flag(0); });
    if (!present) return std::unexpected(present.error());
    // The table is created in the same transaction as its triggers and first sums, so its presence
    // stands for the whole set.
    if (*present) return {};
    return execute_batch(db, schema_sql());
  });
}

// Adds one record to the sums in memory; the database is not touched until `write`. The record's
// `chave` is not looked at, so a record passed twice is counted twice, and the caller must pass
// only records that are new to the table.
void SomasPendentes::add(const UsoTokenRow& r) {
  const std::int64_t quarto = quarto_de(r.quando);
  // Consecutive records mostly share their source and quarter.
  if (ultima_ == somas_.end() || std::get<0>(ultima_->first) != quarto || std::get<1>(ultima_->first) != r.provedor ||
      std::get<2>(ultima_->first) != r.modelo || std::get<3>(ultima_->first) != r.cwd) {
    // Gives the entry already gathered for this key, or a new one at zero. Map iterators survive
    // later insertions, so `ultima_` can be kept between calls.
    ultima_ = somas_.try_emplace({quarto, r.provedor, r.modelo, r.cwd}).first;
  }
  Soma& soma = ultima_->second;
  ++soma.registros;
  soma.entrada += r.entrada;
  soma.saida += r.saida;
  soma.cache_lido += r.cache_lido;
  soma.cache_escrito += r.cache_escrito;
  // A record without a cost adds nothing, so a sum of 0 does not tell missing costs from zero
  // ones.
  if (r.custo_informado) soma.custo += *r.custo_informado;
}

// Upserts one row per gathered key, and must run in the transaction that inserts the records.
// After an error the sums stay gathered, including those already executed, so writing them again
// is right only once that transaction has been rolled back.
Resultado<void> SomasPendentes::write() {
  if (somas_.empty()) return {};
  // Prepared at the first write with something to store, so the object can be built before
  // `uso_token_quarto` exists.
  if (!upsert_) {
    auto prepared = Statement::prepare(db_, kUpsertSoma);
    if (!prepared) return std::unexpected(prepared.error());
    upsert_.emplace(std::move(*prepared));
  }
  Statement* upsert = &*upsert_;
  for (const auto& [key, soma] : somas_) {
    const auto& [quarto, provedor, modelo, cwd] = key;
    // The statement outlives the call, so it may still be in its stepped state from an earlier
    // write as well as from the previous key.
    upsert->reset();
    if (auto bound = upsert->bind({quarto, provedor, modelo, cwd, soma.registros, soma.entrada, soma.saida,
                                   soma.cache_lido, soma.cache_escrito, soma.custo});
        !bound) {
      return std::unexpected(bound.error());
    }
    if (auto r = upsert->execute(); !r) return std::unexpected(r.error());
  }
  // Reached only when the whole map was written; keeping the sums would add them again at the next
  // write.
  clear();
  return {};
}

// `ultima_` must be reset along with the map, since clearing it invalidates the iterator that
// `add` would otherwise follow.
void SomasPendentes::clear() {
  somas_.clear();
  ultima_ = somas_.end();
}

// Expects three texts in columns 0 to 2, the start in 3, the counts in 4 to 7 and the cost in 8.
// One `vista` is refilled for each row, so a visitor that keeps anything must copy it. An error
// midway comes after earlier rows were already visited.
Resultado<void> visit_token_rows(Statement& rows, std::int64_t span_ms,
                                 const std::function<void(const UsoTokenVista&, std::int64_t)>& visit) {
  UsoTokenVista vista;
  std::string_view* texts[] = {&vista.provedor, &vista.modelo, &vista.cwd};
  std::int64_t* counts[] = {&vista.quando, &vista.entrada, &vista.saida, &vista.cache_lido, &vista.cache_escrito};
  for (;;) {
    auto has_row = rows.step();
    if (!has_row) return std::unexpected(has_row.error());
    if (!*has_row) return {};
    for (int i = 0; i < 3; ++i) {
      auto value = rows.text_view(i);
      if (!value) return std::unexpected(value.error());
      *texts[i] = *value;
    }
    for (int i = 0; i < 5; ++i) {
      auto value = rows.integer(3 + i);
      if (!value) return std::unexpected(value.error());
      *counts[i] = *value;
    }
    auto custo = rows.optional_real(8);
    if (!custo) return std::unexpected(custo.error());
    vista.custo_informado = *custo;
    // Turns the start into milliseconds. Quarter 2 with a span of 900000 becomes 1800000 and ends
    // at 2699999; with a span of 1 the start is unchanged and is also the end.
    vista.quando *= span_ms;
    visit(vista, vista.quando + (span_ms - 1));
  }
}

}  // namespace detail

using detail::Statement;

// Visits the quarter sums first, in time order, and then the stretches at the ends, so the visits
// as a whole are not chronological. A visit may stand for many records, and a quarter's cost is 0
// where no record had one, while a single record may bring an empty cost.
StoreResult<void> Store::visit_uso_token_somas(std::int64_t de, std::int64_t ate,
                                               std::optional<std::string_view> provedor,
                                               const std::function<void(const UsoTokenVista&, std::int64_t)>& visit) {
  const detail::Cobertura cobertura = detail::cobertura_de(de, ate);
  // A null parameter makes `?3 IS NULL` true in both queries, which turns the provider filter off.
  const detail::Param provedor_param = provedor ? detail::Param(*provedor) : detail::Param(nullptr);
  if (cobertura.quartos) {
    auto sums = Statement::prepare(
        db_,
        "SELECT provedor, modelo, cwd, quarto, entrada, saida, cache_lido, cache_escrito, "
        "custo FROM uso_token_quarto\n"
        "             WHERE quarto >= ?1 AND quarto <= ?2 AND (?3 IS NULL OR provedor = ?3) ORDER BY quarto");
    if (!sums) return std::unexpected(sums.error());
    if (auto bound = sums->bind({cobertura.quartos->first, cobertura.quartos->second, provedor_param}); !bound) {
      return std::unexpected(bound.error());
    }
    if (auto r = detail::visit_token_rows(*sums, detail::kQuartoMs, visit); !r) return r;
  }
  for (const auto& [from, to] : cobertura.bordas) {
    auto rows =
        Statement::prepare(db_,
                           "SELECT provedor, modelo, cwd, quando, entrada, saida, cache_lido, cache_escrito, "
                           "custo_informado FROM uso_token\n"
                           "             WHERE quando >= ?1 AND quando <= ?2 AND (?3 IS NULL OR provedor = ?3)");
    if (!rows) return std::unexpected(rows.error());
    if (auto bound = rows->bind({from, to, provedor_param}); !bound) return std::unexpected(bound.error());
    // `quando` is already in milliseconds, so a span of 1 makes each record start and end at the
    // same instant.
    if (auto r = detail::visit_token_rows(*rows, 1, visit); !r) return r;
  }
  return {};
}

// Adds up one provider's counts over the range, both ends included. TOTAL is used because SUM
// fails on integer overflow and gives NULL for no rows, while TOTAL gives 0.0. The price is that
// counts beyond 2^53 may be rounded.
StoreResult<UsoTokenTotais> Store::uso_token_totais(std::string_view provedor, std::int64_t de, std::int64_t ate) {
  UsoTokenTotais totais;
  // Runs one query and adds its four results to `totais` after they have been read without error.
  // `from` and `to` are quarter numbers or instants, depending on the table the query reads.
  const auto add_totals = [&](std::string_view sql, std::int64_t from, std::int64_t to) -> Resultado<void> {
    auto part =
        detail::query_one(db_, sql, {provedor, from, to}, [](const Statement& row) -> Resultado<UsoTokenTotais> {
          UsoTokenTotais read;
          // Follows the column order of both SELECT lists below.
          double* sums[] = {&read.entrada, &read.saida, &read.cache_lido, &read.cache_escrito};
          for (int i = 0; i < 4; ++i) {
            auto value = row.real(i);
            if (!value) return std::unexpected(value.error());
            *sums[i] = *value;
          }
          return read;
        });
    if (!part) return std::unexpected(part.error());
    totais.entrada += part->entrada;
    totais.saida += part->saida;
    totais.cache_lido += part->cache_lido;
    totais.cache_escrito += part->cache_escrito;
    return {};
  };
  const detail::Cobertura cobertura = detail::cobertura_de(de, ate);
  if (cobertura.quartos) {
    auto r = add_totals(
        "SELECT TOTAL(entrada), TOTAL(saida), TOTAL(cache_lido), TOTAL(cache_escrito) FROM uso_token_quarto\n"
        "             WHERE provedor = ?1 AND quarto >= ?2 AND quarto <= ?3",
        cobertura.quartos->first, cobertura.quartos->second);
    if (!r) return std::unexpected(r.error());
  }
  for (const auto& [from, to] : cobertura.bordas) {
    auto r = add_totals(
        "SELECT TOTAL(entrada), TOTAL(saida), TOTAL(cache_lido), TOTAL(cache_escrito) FROM uso_token\n"
        "             WHERE provedor = ?1 AND quando >= ?2 AND quando <= ?3",
        from, to);
    if (!r) return std::unexpected(r.error());
  }
  // A reversed range has no parts, so it arrives here with zeros and without running a query.
  return totais;
}

}  // namespace morvik::store
