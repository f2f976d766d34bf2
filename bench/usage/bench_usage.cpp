// Token ingestion over trees of agent logs of several shapes (many small
// Claude Code sessions, a few large ones, Codex rollouts and an OpenCode
// database beside Claude Code's logs), each into a fresh database, then a
// second pass over the unchanged first tree. Each pass runs in a child
// process so its peak memory is its own, on the connection the application
// opens for ingestion. Baselines, measured in the same run on the same files:
//   first pass:  reading every byte of the tree through an 8 KiB buffer, and
//                ccusage (the fastest other reader of Claude Code's logs) on
//                the trees of Claude Code's logs only, alternating with the
//                pass; their tokens by day must agree;
//   second pass: one metadata read per file of the walk.
// Targets: the first pass at most three times the raw read, at most half
// ccusage's time and under 150 MB; the second under 100 ms; printed as ratios
// against the baselines and as plain figures. Then the report by day over the
// stored records, against a reference that loads every record and prices it
// row by row; both must give the same report. `scripts/bench --loaded` runs
// it all beside busy loops, one per processor.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <date/date.h>

#include "bench/usage/arvores.hpp"
#include "bench/usage/ccusage.hpp"
#include "core/store/sqlite_processo.hpp"
#include "core/usage/banco_uso.hpp"
#include "core/usage/fontes.hpp"
#include "core/usage/ingestao.hpp"
#include "core/usage/lugar.hpp"
#include "core/usage/relatorio.hpp"
#include "core/usage/zona.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;

// The machine's one-minute load, printed beside each figure: on a shared
// machine it says how much the figure means.
double load_now() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct ChildRun {
  double seconds = 0;      // as measured by the child
  double cpu_seconds = 0;  // user and system time of the whole child
  long peak_kib = 0;       // peak resident memory
};

// Runs `body` (which answers the seconds it measured) in a child.
template <class Body>
ChildRun in_child(Body body) {
  int channel[2];
  if (pipe(channel) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    const double seconds = body();
    if (write(channel[1], &seconds, sizeof seconds) != sizeof seconds) _exit(4);
    _exit(0);
  }
  close(channel[1]);
  double seconds = 0;
  const bool got = read(channel[0], &seconds, sizeof seconds) == sizeof seconds;
  close(channel[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_usage: child failed\n");
    std::exit(1);
  }
  const auto as_seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds, as_seconds(usage.ru_utime) + as_seconds(usage.ru_stime), usage.ru_maxrss};
}

double ingest(const fs::path& db, const morvik::bench::Arvore& arvore, std::uint32_t expected_new) {
  auto store = morvik::usage::abrir_conexao_ingestao(db);
  if (!store) _exit(2);
  const auto start = Clock::now();
  const auto resumo = morvik::usage::ingest_token_usage(*store, arvore.fontes);
  const double seconds = seconds_since(start);
  if (!resumo.erros.empty() || resumo.arquivos != arvore.arquivos || resumo.novos != expected_new) {
    std::fprintf(stderr, "bench_usage: unexpected pass: novos %u arquivos %u erros %zu\n", resumo.novos,
                 resumo.arquivos, resumo.erros.size());
    _exit(3);
  }
  return seconds;
}

// The report by day the plain way: every record in memory, each placed,
// dated and priced on its own, each month's total summed from its records.
morvik::usage::RelatorioUso reference_report_by_day(morvik::store::Store& store) {
  using namespace morvik;
  const auto records = store.uso_tokens_between(INT64_MIN, INT64_MAX).value();
  const auto precos = store.list_precos().value();
  const auto configs = store.list_uso_config().value();
  const date::time_zone* zona = usage::zona_local();
  const std::int64_t agora = system_clock().unix_millis();
  std::map<std::string, usage::LinhaUso> groups;
  std::map<std::tuple<std::string, int, unsigned, std::string>, double> weights;
  for (const store::UsoTokenRow& r : records) {
    const date::year_month_day dia = usage::data_local(zona, r.quando, agora);
    const std::string chave = date::format("%F", date::sys_days{dia});
    usage::LinhaUso& g = groups[chave];
    g.chave = g.rotulo = chave;
    g.tokens.entrada += r.entrada;
    g.tokens.saida += r.saida;
    g.tokens.cache_lido += r.cache_lido;
    g.tokens.cache_escrito += r.cache_escrito;
    if (const store::Preco* p = usage::preco_do_modelo(precos, r.modelo)) {
      g.equivalente_usd += (static_cast<double>(r.entrada) * p->entrada + static_cast<double>(r.saida) * p->saida +
                            static_cast<double>(r.cache_lido) * p->cache_lido +
                            static_cast<double>(r.cache_escrito) * p->cache_escrito) /
                           1'000'000.0;
    } else {
      g.sem_preco = true;
    }
    weights[{r.provedor, static_cast<int>(dia.year()), static_cast<unsigned>(dia.month()), chave}] +=
        static_cast<double>(r.entrada + r.saida + r.cache_escrito) + 0.1 * static_cast<double>(r.cache_lido);
  }
  for (const auto& [key, weight] : weights) {
    const auto& [provedor, year, month, chave] = key;
    double total = 0;
    for (const store::UsoTokenRow& r : records) {
      if (r.provedor != provedor) continue;
      const date::year_month_day dia = usage::data_local(zona, r.quando, agora);
      if (static_cast<int>(dia.year()) == year && static_cast<unsigned>(dia.month()) == month) {
        total += static_cast<double>(r.entrada + r.saida + r.cache_escrito) + 0.1 * static_cast<double>(r.cache_lido);
      }
    }
    for (const store::UsoConfig& c : configs) {
      if (c.provedor == provedor && c.cobranca == "assinatura" && c.mensalidade && total > 0) {
        groups[chave].rateio_usd += *c.mensalidade * weight / total;
      }
    }
  }
  usage::RelatorioUso out;
  for (auto& [chave, linha] : groups) out.linhas.push_back(std::move(linha));
  return out;
}

// Same groups, labels and tokens exactly; money up to the rounding of adding
// the same amounts in another order.
bool same_report(const morvik::usage::RelatorioUso& a, const morvik::usage::RelatorioUso& b) {
  const auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y)); };
  if (a.linhas.size() != b.linhas.size()) return false;
  for (std::size_t i = 0; i < a.linhas.size(); ++i) {
    const auto& x = a.linhas[i];
    const auto& y = b.linhas[i];
    if (x.chave != y.chave || x.rotulo != y.rotulo || !(x.tokens == y.tokens) || x.sem_preco != y.sem_preco ||
        !close(x.equivalente_usd, y.equivalente_usd) || !close(x.exato_usd, y.exato_usd) ||
        !close(x.rateio_usd, y.rateio_usd)) {
      return false;
    }
  }
  return true;
}

template <class Body>
double median_seconds(int rounds, Body body) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    body();
    times.push_back(seconds_since(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

ChildRun median_by_seconds(std::vector<ChildRun> runs) {
  std::sort(runs.begin(), runs.end(), [](const ChildRun& a, const ChildRun& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

// The ledger's tokens by day, from its own report.
std::map<std::string, morvik::usage::TokensUso> ledger_days(const fs::path& db) {
  auto store = morvik::store::open_store(db);
  if (!store) std::exit(1);
  morvik::usage::Filtro filtro;
  filtro.de = INT64_MIN;
  filtro.ate = INT64_MAX;
  filtro.agrupar = morvik::usage::Agrupar::dia;
  std::map<std::string, morvik::usage::TokensUso> days;
  const morvik::usage::RelatorioUso report = morvik::usage::usage_report(*store, filtro).value();
  for (const auto& linha : report.linhas) days[linha.chave] = linha.tokens;
  return days;
}

void compare_with_ccusage(const fs::path& db, const std::vector<ChildRun>& firsts,
                          const std::vector<morvik::bench::CcusageRun>& peers) {
  std::vector<double> first_seconds, peer_seconds;
  for (const ChildRun& r : firsts) first_seconds.push_back(r.seconds);
  for (const auto& r : peers) peer_seconds.push_back(r.seconds);
  const auto list = [](const std::vector<double>& xs) {
    std::string out;
    for (const double x : xs) out += (out.empty() ? "" : ", ") + std::to_string(x).substr(0, 4);
    return out;
  };
  const auto median = [](std::vector<double> xs) {
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
  };
  long peer_peak = 0;
  for (const auto& r : peers) peer_peak = std::max(peer_peak, r.peak_kib);
  const bool same_days = ledger_days(db) == peers.back().days;
  std::printf("first pass against ccusage, %zu alternating rounds: first pass %s s, ccusage %s s\n", peers.size(),
              list(first_seconds).c_str(), list(peer_seconds).c_str());
  std::printf(
      "first pass / ccusage: ratio %.2f of the medians (target: at most 0.5); ccusage peak %.1f MB; "
      "tokens by day the same: %s (%zu days); load %.1f\n",
      median(first_seconds) / median(peer_seconds), peer_peak / 1024.0, same_days ? "yes" : "NO",
      peers.back().days.size(), load_now());
}

void report_by_day(const fs::path& db) {
  auto store = morvik::store::open_store(db);
  if (!store) std::exit(1);
  // A price and a subscription, so every money column has something to add up.
  if (!store->save_preco({"claude-sonnet-4", 3.0, 15.0, 0.3, 3.75, 0}) ||
      !store->save_uso_config({"claude", "assinatura", 20.0, 90.0})) {
    std::exit(1);
  }
  morvik::usage::Filtro filtro;
  filtro.de = INT64_MIN;
  filtro.ate = INT64_MAX;
  filtro.agrupar = morvik::usage::Agrupar::dia;
  morvik::usage::RelatorioUso report;
  const double seconds = median_seconds(5, [&] { report = morvik::usage::usage_report(*store, filtro).value(); });
  morvik::usage::RelatorioUso reference;
  const double reference_seconds = median_seconds(1, [&] { reference = reference_report_by_day(*store); });
  std::printf(
      "report by day: %.4f s, %zu days (reference loading every record %.2f s), ratio %.4f, same report: %s "
      "(target: under 0.3 s)\n",
      seconds, report.linhas.size(), reference_seconds, seconds / reference_seconds,
      same_report(report, reference) ? "yes" : "NO");
}

// Every byte of the files a first pass reads, through an 8 KiB buffer, on one
// thread; answers the seconds, and the bytes in `bytes`.
double raw_read(const std::vector<fs::path>& files, std::uint64_t& bytes) {
  bytes = 0;
  const auto start = Clock::now();
  char buffer[8192];
  for (const fs::path& file : files) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes += static_cast<std::uint64_t>(n);
    ::close(fd);
  }
  return seconds_since(start);
}

// The first pass over one shape's tree, alternating with ccusage where the
// tree is Claude Code's logs only (the medians are compared: the machine's
// load swings from one round to the next), printed against the raw read of
// the same files. Answers the database of the last round.
fs::path measure_first_pass(const fs::path& dir, const morvik::bench::Forma& forma,
                            const morvik::bench::Arvore& arvore) {
  std::uint64_t bytes = 0;
  const double raw = raw_read(arvore.arquivos_lidos, bytes);
  const auto ccusage = arvore.so_claude ? morvik::bench::ccusage_program() : std::nullopt;
  const std::string zone{morvik::usage::zona_local()->name()};
  std::vector<ChildRun> firsts;
  std::vector<morvik::bench::CcusageRun> peers;
  fs::path db;
  for (int round = 0; round < kRounds; ++round) {
    if (!db.empty()) fs::remove(db);
    db = dir / ("morvik-" + std::to_string(round) + ".db");
    firsts.push_back(in_child([&] { return ingest(db, arvore, arvore.novos); }));
    if (!ccusage) continue;
    auto peer = morvik::bench::run_ccusage(*ccusage, arvore.fontes.claude.parent_path(), zone, dir / "ccusage.json");
    if (!peer) std::exit(1);
    peers.push_back(std::move(*peer));
  }
  const ChildRun first = median_by_seconds(firsts);
  std::printf("== tree: %s: %zu files, %llu lines, %.0f MB\n", forma.nome.c_str(), arvore.arquivos_lidos.size(),
              static_cast<unsigned long long>(arvore.linhas), static_cast<double>(bytes) / 1e6);
  // The processor time is printed too: on a shared machine it moves less
  // than the elapsed time.
  std::printf("first pass:  %.2f s (cpu %.2f s), peak %.1f MB (median of %d; target: under 150 MB); load %.1f\n",
              first.seconds, first.cpu_seconds, first.peak_kib / 1024.0, kRounds, load_now());
  std::printf("ratio first pass / raw read of the tree: %.1f (target: at most 3; baseline %.2f s)\n",
              first.seconds / raw, raw);
  if (arvore.so_claude && !ccusage) std::printf("ccusage: not installed (scripts/deps/ccusage.sh), no comparison\n");
  if (!peers.empty()) compare_with_ccusage(db, firsts, peers);
  return db;
}

}  // namespace

int main() {
  // SQLite set up as the application's `main` sets it up.
  morvik::store::configure_sqlite_process();
  std::string pattern = (fs::temp_directory_path() / "morvik-bench-usage-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  std::printf("readers: %u\n", morvik::usage::leitores_de_ingestao());
  const auto formas = morvik::bench::formas_medidas();
  for (std::size_t f = 0; f < formas.size(); ++f) {
    const fs::path home = dir / ("tree-" + std::to_string(f));
    const morvik::bench::Arvore arvore = morvik::bench::gerar(home, formas[f]);
    const fs::path db = measure_first_pass(home, formas[f], arvore);
    if (f == 0) {
      const auto stat_start = Clock::now();
      for (const fs::path& file : morvik::usage::listar_logs(arvore.fontes.claude, morvik::usage::kNiveisClaude,
                                                             morvik::usage::e_log_claude)) {
        struct stat info {};
        ::stat(file.c_str(), &info);
      }
      const double walk_and_stat = seconds_since(stat_start);
      const ChildRun second = in_child([&] { return ingest(db, arvore, 0); });
      std::printf("second pass: %.1f ms (cpu %.1f ms), peak %.1f MB (target: under 100 ms)\n", second.seconds * 1000,
                  second.cpu_seconds * 1000, second.peak_kib / 1024.0);
      std::printf("ratio second pass / walk and stat of the tree: %.1f (baseline %.1f ms)\n",
                  second.seconds / walk_and_stat, walk_and_stat * 1000);
      report_by_day(db);
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
