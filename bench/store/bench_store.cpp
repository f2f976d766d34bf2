// Token ingestion and the newest-reading query, each against the least SQLite
// itself needs for the same rows, measured in the same run on the same disk:
//   ingestion: ingest_uso_tokens of 10,000 new records in one call, against
//              one prepared INSERT reused for the same records in one transaction;
//   latest:    latest_uso_leituras over 100,000 readings, against one plain
//              scan that steps over every row of the table.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/store/store.hpp"

namespace {

using morvik::store::Store;
using Clock = std::chrono::steady_clock;

constexpr int kTokens = 10'000;
constexpr int kReadings = 100'000;
// Odd, as is the tripled count used for the queries, so the median is a measured value and not one
// of two middle ones.
constexpr int kRounds = 7;

// Owns a fresh temporary directory for its own lifetime. Declare it before the Store that lives in
// it: destruction runs in reverse order, so the database is closed before its folder is deleted.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvik-bench-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string
    // and the path is taken only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path file(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

Store open(const std::filesystem::path& file) {
  auto store = morvik::store::open_store(file);
  if (!store) {
    std::fprintf(stderr, "bench_store: %s\n", store.error().texto.c_str());
    std::exit(1);
  }
  return std::move(*store);
}

// The index in each key keeps all the keys distinct, which the count check after ingestion relies
// on. Records 0, 3, 6 and so on carry a cost and the rest have none, so both kinds of bind run in
// the baseline.
std::vector<morvik::store::UsoTokenRow> tokens() {
  std::vector<morvik::store::UsoTokenRow> rows;
  rows.reserve(kTokens);
  for (int i = 0; i < kTokens; ++i) {
    rows.push_back({"codex:/logs/s.jsonl:" + std::to_string(i), "codex", "codex", "gpt-6-sol", "/srv/projeto",
                    1'700'000'000'000 + i, 1200 + i, 300, 800, 0,
                    i % 3 == 0 ? std::optional<double>(0.01) : std::nullopt});
  }
  return rows;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Takes a copy because sorting reorders it, and needs at least one value. Seven values give index
// 3, twenty-one give index 10.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "bench_store: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

// Starts from a new database each time, since a second ingestion of the same keys would not count
// them as new. Opening it stays outside the timed span.
double time_ingest(const std::vector<morvik::store::UsoTokenRow>& rows) {
  ScratchDir dir;
  Store store = open(dir.file("morvik.db"));
  const auto start = Clock::now();
  auto novos = store.ingest_uso_tokens(rows, {{"/logs/s.jsonl", 1, 1, 1, std::nullopt}});
  const double elapsed = seconds_since(start);
  if (!novos || *novos != rows.size()) std::exit(1);
  return elapsed;
}

double time_plain_inserts(const std::vector<morvik::store::UsoTokenRow>& rows) {
  ScratchDir dir;
  Store store = open(dir.file("morvik.db"));
  sqlite3* db = store.connection();
  const auto start = Clock::now();
  // One transaction around all the inserts; without it each INSERT would commit on its own and the
  // baseline would mostly measure commits.
  check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO uso_token (chave, fonte, provedor, modelo, cwd, quando, entrada, saida, "
                           "cache_lido, cache_escrito, custo_informado) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                           "?10, ?11)",
                           -1, &insert, nullptr),
        db);
  for (const auto& t : rows) {
    // A statement that has been stepped must be reset before it accepts new bindings; on the first
    // record this does nothing.
    sqlite3_reset(insert);
    const std::string* texts[] = {&t.chave, &t.fonte, &t.provedor, &t.modelo, &t.cwd};
    // SQLITE_STATIC makes SQLite keep the pointer without copying. That holds here because the
    // strings belong to `rows`, which outlives the statement.
    for (int i = 0; i < 5; ++i) sqlite3_bind_text(insert, i + 1, texts[i]->c_str(), -1, SQLITE_STATIC);
    const std::int64_t numbers[] = {t.quando, t.entrada, t.saida, t.cache_lido, t.cache_escrito};
    for (int i = 0; i < 5; ++i) sqlite3_bind_int64(insert, i + 6, numbers[i]);
    if (t.custo_informado) {
      sqlite3_bind_double(insert, 11, *t.custo_informado);
    } else {
      // Bindings survive a reset, so without this record 1 would be stored with the 0.01 bound for
      // record 0.
      sqlite3_bind_null(insert, 11);
    }
    check(sqlite3_step(insert), db);
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  return seconds_since(start);
}

void fill_readings(Store& store) {
  const char* provedores[] = {"antigravity", "claude", "codex"};
  const char* janelas[] = {"5h", "semanal", "semanal-opus", "semanal-sonnet"};
  std::vector<morvik::store::UsoLeituraRow> rows;
  rows.reserve(kReadings);
  // Twelve consecutive rows cover every provider and window pair once and share one reading time.
  // Row 7, for example, is provider 7 % 3 = 1 with window (7 / 3) % 4 = 2, read at offset 7 / 12 =
  // 0.
  for (int i = 0; i < kReadings; ++i) {
    rows.push_back({provedores[i % 3], janelas[(i / 3) % 4], "janela", (i % 1000) / 10.0,
                    i % 5 == 0 ? std::nullopt : std::optional<std::int64_t>(1'800'000'000 + i), 300,
                    1'700'000'000 + i / 12});
  }
  if (!store.insert_uso_leituras(rows)) std::exit(1);
}

double time_latest(Store& store) {
  const auto start = Clock::now();
  auto latest = store.latest_uso_leituras();
  const double elapsed = seconds_since(start);
  // Three providers times four windows: one newest reading for each pair.
  if (!latest || latest->size() != 12) std::exit(1);
  return elapsed;
}

double time_scan(Store& store) {
  sqlite3* db = store.connection();
  const auto start = Clock::now();
  sqlite3_stmt* scan = nullptr;
  check(sqlite3_prepare_v2(db,
                           "SELECT provedor, janela, rotulo, usado_pct, reinicia_em, duracao_min, lido_em FROM "
                           "uso_leitura",
                           -1, &scan, nullptr),
        db);
  int rows = 0;
  while (sqlite3_step(scan) == SQLITE_ROW) ++rows;
  sqlite3_finalize(scan);
  const double elapsed = seconds_since(start);
  // The loop above stops on an error just as it does at the end, so the count tells a full scan
  // from a broken one.
  if (rows != kReadings) std::exit(1);
  return elapsed;
}

}  // namespace

int main() {
  const auto rows = tokens();
  std::vector<double> ingest, plain;
  // The two sides alternate, so a slow spell on the machine tends to touch both.
  for (int round = 0; round < kRounds; ++round) {
    ingest.push_back(time_ingest(rows));
    plain.push_back(time_plain_inserts(rows));
  }
  const double ingest_s = median(ingest);
  const double plain_s = median(plain);
  // The ratio divides times, not rates: 0.05 s against 0.04 s prints 200000 and 250000 records/s
  // and a ratio of 1.25, so higher means slower than the baseline.
  std::printf("ingest_uso_tokens: %d records in one call, %.0f records/s (baseline %.0f records/s), ratio %.2f\n",
              kTokens, kTokens / ingest_s, kTokens / plain_s, ingest_s / plain_s);

  ScratchDir dir;
  Store store = open(dir.file("morvik.db"));
  fill_readings(store);
  std::vector<double> latest, scan;
  for (int round = 0; round < kRounds * 3; ++round) {
    latest.push_back(time_latest(store));
    scan.push_back(time_scan(store));
  }
  const double latest_s = median(latest);
  const double scan_s = median(scan);
  std::printf("latest_uso_leituras: %d rows, %.2f ms per call (baseline scan %.2f ms), ratio %.2f\n", kReadings,
              latest_s * 1000, scan_s * 1000, latest_s / scan_s);
  return 0;
}
