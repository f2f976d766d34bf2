#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/base/erro.hpp"
#include "core/store/statement.hpp"
#include "core/store/uso_rows.hpp"

// The token records added up per source and quarter of an hour, in
// `uso_token_quarto`, so that a report over months reads a few sums per hour
// instead of every record. Every local day of the zones in use since the
// 1970s starts on a quarter of an hour; a quarter that a day boundary cuts is
// read record by record.
namespace morvik::store::detail {

inline constexpr std::int64_t kQuartoMs = 900'000;

// The quarter holding an instant: floor(quando / 15 min).
constexpr std::int64_t quarto_de(std::int64_t quando) {
  return quando >= 0 ? quando / kQuartoMs : -1 - (-1 - quando) / kQuartoMs;
}

// How [de, ate] (both included) is read: the whole quarters inside it from
// the sums, the stretches left at its ends record by record.
struct Cobertura {
  std::optional<std::pair<std::int64_t, std::int64_t>> quartos;  // first and last, both included
  std::vector<std::pair<std::int64_t, std::int64_t>> bordas;     // instants, both included
};
Cobertura cobertura_de(std::int64_t de, std::int64_t ate);

// Creates the sums and their triggers on a file that lacks them, filled from
// the records already stored, in one transaction.
Resultado<void> ensure_uso_token_quartos(sqlite3* db);

// New records' sums gathered during an ingestion, written in one statement
// per source and quarter, prepared once for as long as the object lives.
class SomasPendentes {
 public:
  explicit SomasPendentes(sqlite3* db) : db_(db) {}
  void add(const UsoTokenRow& r);
  Resultado<void> write();
  // Forgets what was gathered and not written.
  void clear();

 private:
  struct Soma {
    std::int64_t registros = 0, entrada = 0, saida = 0, cache_lido = 0, cache_escrito = 0;
    double custo = 0;
  };
  using Key = std::tuple<std::int64_t, std::string, std::string, std::string>;
  sqlite3* db_;
  std::optional<Statement> upsert_;
  std::map<Key, Soma> somas_;
  std::map<Key, Soma>::iterator ultima_ = somas_.end();
};

// Steps through rows of provider, model, folder, start (in units of
// `span_ms`), the four counts and the cost; each covers `span_ms`
// milliseconds from its start, and `visit` gets the last of them too.
Resultado<void> visit_token_rows(Statement& rows, std::int64_t span_ms,
                                 const std::function<void(const UsoTokenVista&, std::int64_t)>& visit);

}  // namespace morvik::store::detail
