// The status bar's meter summary and the limits list, read from a database
// that holds 30 days of readings every five minutes for two windows of two
// agents and a million token records, the ledger the estimates add up.
// Baseline, measured in the same run on the same file: the bare read of the
// newest reading per window that both start from. Printed as ratios.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "core/store/store.hpp"
#include "core/usage/resumo_provedor.hpp"
#include "desktop/limites/limites_state.hpp"

namespace {

namespace fs = std::filesystem;
namespace store = morvik::store;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kDias = 30;
constexpr std::int64_t kPasso = 300;
constexpr int kTokens = 1'000'000;
constexpr int kVezes = 30;

struct Janela {
  const char* provedor;
  const char* id;
  const char* rotulo;
  std::uint32_t duracao_min;
};
constexpr Janela kJanelas[] = {
    {"claude", "5h", "Sessão", 300},
    {"claude", "semanal", "Semana", 10080},
    {"codex", "5h", "5 h", 300},
    {"codex", "semanal", "Semana", 10080},
};

// The newest readings are twenty minutes old, so the summary estimates from the ledger.
void preencher(store::Store& store, std::int64_t agora) {
  const std::int64_t ultimo = agora - 1200;
  const std::int64_t primeiro = ultimo - kDias * 86'400;
  std::vector<store::UsoLeituraRow> leituras;
  for (std::int64_t t = primeiro; t <= ultimo; t += kPasso) {
    for (const Janela& j : kJanelas) {
      const std::int64_t duracao = std::int64_t{j.duracao_min} * 60;
      const std::int64_t inicio = primeiro + (t - primeiro) / duracao * duracao;
      leituras.push_back({j.provedor, j.id, j.rotulo,
                          100.0 * static_cast<double>(t - inicio) / static_cast<double>(duracao), inicio + duracao,
                          j.duracao_min, t});
    }
  }
  if (auto r = store.insert_uso_leituras(leituras); !r) std::fprintf(stderr, "leituras: %s\n", r.error().texto.c_str());

  std::vector<store::UsoTokenRow> lote;
  const std::int64_t ms_primeiro = primeiro * 1000;
  const std::int64_t espaco_ms = (ultimo - primeiro) * 1000 / kTokens;
  for (int i = 0; i < kTokens; ++i) {
    const bool claude = i % 2 == 0;
    lote.push_back({"k:" + std::to_string(i), claude ? "claude" : "codex", claude ? "claude" : "codex",
                    claude ? "claude-sonnet-5" : "gpt-6-sol", "/home/dev/proj", ms_primeiro + i * espaco_ms, 1200, 300,
                    4000, 20, std::nullopt});
    if (lote.size() == 50'000) {
      if (auto r = store.ingest_uso_tokens(lote, {}); !r) std::fprintf(stderr, "tokens: %s\n", r.error().texto.c_str());
      lote.clear();
    }
  }
}

// The median of `kVezes` runs, in milliseconds.
template <class Corpo>
double mediana_ms(Corpo corpo) {
  std::vector<double> tempos;
  for (int i = 0; i < kVezes; ++i) {
    const auto inicio = Clock::now();
    corpo();
    tempos.push_back(std::chrono::duration<double, std::milli>(Clock::now() - inicio).count());
  }
  std::ranges::sort(tempos);
  return tempos[tempos.size() / 2];
}

}  // namespace

int main() {
  const fs::path pasta = fs::temp_directory_path() / ("morvik-bench-limites-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  const fs::path banco = pasta / "morvik.db";
  const std::int64_t agora = morvik::system_clock().unix_seconds();
  {
    auto store = morvik::store::open_store(banco);
    if (!store) {
      std::fprintf(stderr, "bench_limites: %s\n", store.error().texto.c_str());
      return 1;
    }
    preencher(*store, agora);
  }

  auto store = morvik::store::open_store(banco);
  if (!store) return 1;
  std::size_t linhas = 0;
  const double base = mediana_ms([&] {
    auto r = store->latest_uso_leituras();
    linhas = r ? r->size() : 0;
  });
  std::size_t provedores = 0;
  const double resumo = mediana_ms([&] {
    auto r = morvik::usage::resumo_medidor(*store, agora);
    provedores = r ? r->provedores.size() : 0;
  });

  auto lim = morvik::limites::criar_estado_limites(banco, pasta / "sonda-limites");
  std::size_t lista = 0;
  const double limites = mediana_ms([&] { lista = morvik::limites::lista_limites(*lim).size(); });
  lim->parar();

  std::printf("database: %lld readings, %d token records\n",
              static_cast<long long>(kDias * 86'400 / kPasso * std::size(kJanelas)), kTokens);
  std::printf("latest_uso_leituras: %.2f ms (%zu windows), the baseline\n", base, linhas);
  std::printf("medidor_resumo: %.2f ms (%zu providers), ratio %.1f\n", resumo, provedores, resumo / base);
  std::printf("limites_ler: %.2f ms (%zu providers), ratio %.1f\n", limites, lista, limites / base);
  fs::remove_all(pasta);
  return provedores == 2 && lista >= 2 ? 0 : 1;
}
