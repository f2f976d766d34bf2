// Classification over a synthetic listing of 2,000 processes and redaction of
// 1 MB of text, each against a baseline pass over the same input (hashing the
// listing, copying the text), so the ratio says how much the work itself costs.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/diagnostico/redacao.hpp"
#include "core/diagnostico/sobrando.hpp"

namespace {

using morvik::plataforma::ProcessInfo;

std::vector<ProcessInfo> synthetic_listing() {
  std::vector<ProcessInfo> listing;
  for (std::uint32_t pid = 2; pid < 2002; ++pid) {
    // The remainder is at most pid - 3, so a parent is always at least 2 and below its child, and
    // the tree has no cycles. For pid 20: 140 % 18 = 14, giving parent 16. Pids below 20 hang from
    // 1, which is not in the listing.
    const std::uint32_t parent = pid < 20 ? 1 : 2 + (pid * 7) % (pid - 2);
    // Multiples of 50 from 50 to 2000 make 40 agent entries among the 2,000.
    const bool agent = pid % 50 == 0;
    listing.push_back({pid, parent, "t" + std::to_string(pid), agent ? "node" : "bash",
                       agent ? "node /usr/lib/node_modules/codex/bin/cli.js --x" : "bash -l"});
  }
  return listing;
}

std::vector<morvik::diagnostico::Entrada> synthetic_registry() {
  std::vector<morvik::diagnostico::Entrada> registry;
  // Pids 100 to 1990 in tens give 190 entries, each with the same "t" + pid text as its process in
  // the listing. 38 of them are multiples of 50, so they fall on `node` entries.
  for (std::uint32_t pid = 100; pid < 2000; pid += 10)
    registry.push_back({pid, "t" + std::to_string(pid), "p", 1, "x"});
  return registry;
}

// The listing is built outside the timed loop and never changes, so the stored pointers stay
// valid; only building and destroying the index is timed.
void BM_ListingBaseline(benchmark::State& state) {
  const auto listing = synthetic_listing();
  for (auto _ : state) {
    std::unordered_map<std::uint32_t, const ProcessInfo*> index;
    for (const auto& p : listing) index[p.pid] = &p;
    benchmark::DoNotOptimize(index);
  }
}

void BM_Classify(benchmark::State& state) {
  const auto listing = synthetic_listing();
  const auto registry = synthetic_registry();
  const morvik::diagnostico::ContextoPaineis context{{500, 600}, {700}, 3};
  for (auto _ : state) benchmark::DoNotOptimize(morvik::diagnostico::classify_processes(listing, registry, context));
}

// Whole lines are added until the size reaches 1,000,000 bytes, so the last line is never cut.
// Each one holds the home folder and user name that `BM_Redact` passes.
std::string synthetic_text() {
  const std::string line =
      "2024-05-01 /home/ana/projetos/app/src/main.ts ana@example.com token=0123456789abcdef0123456789abcdef ok\n";
  std::string text;
  while (text.size() < 1'000'000) text += line;
  return text;
}

void BM_TextBaseline(benchmark::State& state) {
  const auto text = synthetic_text();
  for (auto _ : state) {
    std::string copy = text;
    benchmark::DoNotOptimize(copy);
  }
}

void BM_Redact(benchmark::State& state) {
  const auto text = synthetic_text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(morvik::diagnostico::redact_private_data(text, "/home/ana", "ana"));
  }
}

BENCHMARK(BM_ListingBaseline);
BENCHMARK(BM_Classify);
BENCHMARK(BM_TextBaseline);
BENCHMARK(BM_Redact);

}  // namespace

BENCHMARK_MAIN();
