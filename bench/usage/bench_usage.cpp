// Token ingestion over a large tree of Claude Code logs (about a million lines,
// 500 MB), into a fresh database, then a second pass over the unchanged tree.
// Each pass runs in a child process so its peak memory is its own, on the
// connection the application opens for ingestion. Baselines,
// measured in the same run on the same files:
//   first pass:  reading every byte of the tree through an 8 KiB buffer;
//   second pass: one metadata read per file of the walk.
// The first pass also alternates with ccusage (the fastest other reader of
// these logs) on the same tree, and their tokens by day must agree.
// Targets: the first pass no slower than ccusage and under 150 MB, the second
// under 100 ms; printed as ratios against the baselines and as plain figures.
// Then the report by day over the stored records, against a reference that
// loads every record and prices it row by row; both must give the same report.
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
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <date/date.h>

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

constexpr int kFiles = 2000;
constexpr int kProjects = 40;
constexpr int kMessagesPerFile = 250;
constexpr int kLinesPerFile = 2 * kMessagesPerFile;
// Messages a resumed session copies from the one before it.
constexpr int kResumedMessages = 25;
constexpr int kRounds = 3;

// The machine's one-minute load, printed beside each figure: on a shared
// machine it says how much the figure means.
double load_now() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Ids as Claude Code writes them: a fixed prefix and random base62
// characters, so the key index takes each new record at a random place.
// Drawn from a fixed seed, so every run writes the same tree.
std::string random_id(std::mt19937_64& rng, std::string_view prefix, int length) {
  static constexpr std::string_view kBase62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string id(prefix);
  for (int i = 0; i < length; ++i) id += kBase62[rng() % kBase62.size()];
  return id;
}

struct Message {
  std::string id;
  std::string request;
  date::sys_seconds when;
  int tokens = 0;
};

// The messages session `f` writes of its own: one every two seconds of its
// own stretch of time.
std::vector<Message> own_messages(int f) {
  const date::sys_seconds first_session = date::sys_days{date::year{2025} / 6 / 1};
  std::mt19937_64 rng(0x6d6f7276 + static_cast<std::uint64_t>(f));
  std::vector<Message> out;
  for (int m = 0; m < kMessagesPerFile; ++m) {
    std::string id = random_id(rng, "msg_01", 22);
    std::string request = random_id(rng, "req_011C", 20);
    out.push_back({std::move(id), std::move(request), first_session + std::chrono::seconds(f * 3600 + 2 * m), 2 * m});
  }
  return out;
}

// A resumed session starts with the last messages of the session before it
// in the same project, copied line for line, as the agent does on resuming:
// every fourth session after the first forty.
bool resumed(int f) { return f >= kProjects && f % 4 == 0; }

std::vector<Message> session_messages(int f) {
  std::vector<Message> messages = own_messages(f);
  if (resumed(f)) {
    const std::vector<Message> before = own_messages(f - kProjects);
    std::copy(before.end() - kResumedMessages, before.end(), messages.begin());
  }
  return messages;
}

// Lines shaped like an assistant turn: text content around the usage, and the
// same message written twice with its request and usage (one line per content
// block), as the agent does. Each file is one session of its own stretch of
// time.
void generate(const fs::path& root) {
  const std::string text(110, 'w');
  for (int f = 0; f < kFiles; ++f) {
    const fs::path folder = root / ("-home-dev-proj" + std::to_string(f % kProjects));
    fs::create_directories(folder);
    std::ofstream out(folder / ("session-" + std::to_string(f) + ".jsonl"), std::ios::binary);
    int line = 0;
    for (const Message& m : session_messages(f)) {
      for (int block = 0; block < 2; ++block, ++line) {
        out << R"({"parentUuid":"p)" << line << R"(","cwd":"/home/dev/proj)" << f % kProjects << R"(","sessionId":"s)"
            << f << R"(","requestId":")" << m.request << R"(","type":"assistant","timestamp":")"
            << date::format("%FT%T", m.when + std::chrono::seconds(block)) << R"(.123Z","message":{"id":")" << m.id
            << R"(","type":"message","role":"assistant","model":"claude-sonnet-4","content":[{"type":"text","text":")"
            << text << R"("}],"usage":{"input_tokens":)" << m.tokens << R"(,"cache_creation_input_tokens":12,)"
            << R"("cache_read_input_tokens":3400,"output_tokens":)" << 2 * m.tokens << "}}}\n";
      }
    }
  }
}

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

double ingest(const fs::path& db, const morvik::usage::FontesUso& fontes, std::uint32_t expected_new) {
  auto store = morvik::usage::abrir_conexao_ingestao(db);
  if (!store) _exit(2);
  const auto start = Clock::now();
  const auto resumo = morvik::usage::ingest_token_usage(*store, fontes);
  const double seconds = seconds_since(start);
  if (!resumo.erros.empty() || resumo.arquivos != kFiles || resumo.novos != expected_new) {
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
      "first pass / ccusage: ratio %.2f of the medians (target: at most 1); ccusage peak %.1f MB; "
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

}  // namespace

int main() {
  // SQLite set up as the application's `main` sets it up.
  morvik::store::configure_sqlite_process();
  std::string pattern = (fs::temp_directory_path() / "morvik-bench-usage-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  const morvik::usage::FontesUso fontes{dir / ".claude/projects", dir / ".codex/sessions", dir / "none.db"};
  generate(fontes.claude);
  const auto files = morvik::usage::listar_logs(fontes.claude, morvik::usage::e_log_claude);
  std::uint64_t bytes = 0;

  const auto read_start = Clock::now();
  char buffer[8192];
  for (const fs::path& file : files) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes += static_cast<std::uint64_t>(n);
    ::close(fd);
  }
  const double raw_read = seconds_since(read_start);

  const auto stat_start = Clock::now();
  for (const fs::path& file : morvik::usage::listar_logs(fontes.claude, morvik::usage::e_log_claude)) {
    struct stat info {};
    ::stat(file.c_str(), &info);
  }
  const double walk_and_stat = seconds_since(stat_start);

  int resumed_files = 0;
  for (int f = 0; f < kFiles; ++f) resumed_files += resumed(f) ? 1 : 0;
  const auto messages = static_cast<std::uint32_t>(kFiles * kMessagesPerFile - resumed_files * kResumedMessages);
  // The first pass alternates with ccusage on the same tree, each first pass
  // into a fresh database, and the medians are compared: the machine's load
  // swings from one round to the next.
  const auto ccusage = morvik::bench::ccusage_program();
  if (!ccusage) std::printf("ccusage: not installed (scripts/deps/ccusage.sh), no comparison\n");
  const std::string zone{morvik::usage::zona_local()->name()};
  std::vector<ChildRun> firsts;
  std::vector<morvik::bench::CcusageRun> peers;
  for (int round = 0; round < kRounds; ++round) {
    const fs::path db = dir / ("morvik-" + std::to_string(round) + ".db");
    firsts.push_back(in_child([&] { return ingest(db, fontes, messages); }));
    if (!ccusage) continue;
    auto peer = morvik::bench::run_ccusage(*ccusage, dir / ".claude", zone, dir / "ccusage.json");
    if (!peer) return 1;
    peers.push_back(std::move(*peer));
  }
  const fs::path last_db = dir / ("morvik-" + std::to_string(kRounds - 1) + ".db");
  for (int round = 0; round + 1 < kRounds; ++round) {
    fs::remove(dir / ("morvik-" + std::to_string(round) + ".db"));
  }
  const ChildRun first = median_by_seconds(firsts);
  const ChildRun second = in_child([&] { return ingest(last_db, fontes, 0); });

  // The processor time is printed too: on a shared machine it moves less
  // than the elapsed time.
  std::printf("tree: %d files, %d lines, %.0f MB\n", kFiles, kFiles * kLinesPerFile, static_cast<double>(bytes) / 1e6);
  std::printf("first pass:  %.2f s (cpu %.2f s), peak %.1f MB (median of %d; target: under 150 MB); load %.1f\n",
              first.seconds, first.cpu_seconds, first.peak_kib / 1024.0, kRounds, load_now());
  std::printf("second pass: %.1f ms (cpu %.1f ms), peak %.1f MB (target: under 100 ms)\n", second.seconds * 1000,
              second.cpu_seconds * 1000, second.peak_kib / 1024.0);
  std::printf("ratio first pass / raw read of the tree: %.1f (baseline %.2f s)\n", first.seconds / raw_read, raw_read);
  std::printf("ratio second pass / walk and stat of the tree: %.1f (baseline %.1f ms)\n",
              second.seconds / walk_and_stat, walk_and_stat * 1000);
  if (!peers.empty()) compare_with_ccusage(last_db, firsts, peers);
  report_by_day(last_db);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
