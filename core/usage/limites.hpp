#pragma once
// Helpers the usage-limits code runs when it refreshes the providers' limit
// windows and when it builds its alerts. None keeps state; each takes lists
// and answers new ones. Providers are the agent kinds claude, codex and
// antigravity (codes 0, 1, 2).
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/store/uso_rows.hpp"

namespace morvik::usage {

// A weekly window's length, in minutes.
inline constexpr std::uint32_t kSemanaMin = 10'080;

// One usage window as a provider's reader gives it.
struct JanelaLida {
  std::string id;      // "5h", "semanal", "semanal:<model key>"
  std::string rotulo;  // label shown to the user
  double usado_pct = 0;
  std::optional<std::int64_t> reinicia_em;  // Unix seconds
  std::uint32_t duracao_min = 0;

  bool operator==(const JanelaLida&) const = default;
};

// Why a probe or its screen gave no windows. Only `falhou` may carry a text
// (the CLI's version, when the screen showed one). `sem_limites`: the account
// has no plan limits to show (one billed by API usage).
struct ErroSonda {
  enum class Tipo : std::uint8_t {
    nao_instalado = 1,
    deslogada = 2,
    falhou = 3,
    sem_resposta = 4,
    pasta_nao_confiavel = 5,
    sem_limites = 6
  };
  Tipo tipo = Tipo::sem_resposta;
  std::optional<std::string> versao;

  std::uint8_t codigo() const { return static_cast<std::uint8_t>(tipo); }
  bool operator==(const ErroSonda&) const = default;
};

// A provider's reading: its windows, or why there are none.
using LeituraProvedor = std::expected<std::vector<JanelaLida>, ErroSonda>;

struct EntradaLeitura {
  AgentKind provedor = AgentKind::claude;
  LeituraProvedor leitura;
};

// "claude", "codex" or "antigravity".
std::string_view nome_provedor(AgentKind provedor);

// Reads each requested provider in order with `ler` (the monitor's reading of
// one provider), every one with the same refresh instant.
std::vector<EntradaLeitura> ler_todos_provedores(const std::vector<AgentKind>& provedores,
                                                 const std::function<LeituraProvedor(AgentKind, std::int64_t)>& ler,
                                                 std::int64_t agora);

// The rows to store for a refresh: one per window of every successful
// reading, in order, all read at `agora`; failed readings add none.
std::vector<store::UsoLeituraRow> coletar_leituras(const std::vector<EntradaLeitura>& entradas, std::int64_t agora);

// One display state per provider of `ordem` that has an entry (its first),
// built by `montar`; providers without an entry are left out. `Entrada` has a
// `provedor` member.
template <class Entrada, class Montar>
auto coletar_estados_tela(const std::vector<AgentKind>& ordem, const std::vector<Entrada>& entradas, Montar&& montar)
    -> std::vector<decltype(montar(entradas.front()))> {
  std::vector<decltype(montar(entradas.front()))> out;
  for (AgentKind provedor : ordem) {
    for (const Entrada& e : entradas) {
      if (e.provedor == provedor) {
        out.push_back(montar(e));
        break;
      }
    }
  }
  return out;
}

// A usage alert, computed or already given.
struct AvisoLimite {
  std::optional<std::int64_t> reinicia_em;  // the window's reset, Unix seconds
  std::string janela;
  std::string nivel;  // "80", "95", "ritmada", "5h-95"
  std::string mensagem;
  AgentKind provedor = AgentKind::claude;

  bool operator==(const AvisoLimite&) const = default;
};

// The computed alerts not given before, in order. An alert was given when one
// of the same provider, window and level has a reset less than 1800 s away,
// or when neither has a reset. The message is not compared.
std::vector<AvisoLimite> filtrar_avisos_novos(std::vector<AvisoLimite> calculados,
                                              const std::vector<AvisoLimite>& dados);

// A provider's latest known windows and when they were read.
struct EntradaConhecida {
  std::vector<JanelaLida> janelas;
  std::int64_t lido_em = 0;
};

// What one provider's probe gave in a refresh.
struct ResultadoSonda {
  AgentKind provedor = AgentKind::claude;
  LeituraProvedor leitura;
};

// A provider's entry after a refresh.
struct EntradaAtualizada {
  std::vector<JanelaLida> janelas;
  std::optional<ErroSonda> resultado;  // none when the windows were read
  std::int64_t lido_em = 0;
  bool falhou = false;
  AgentKind provedor = AgentKind::claude;

  bool operator==(const EntradaAtualizada&) const = default;
};

// The per-model weekly windows ("semanal:...") of `anteriores` whose reset is
// still ahead of `agora` and that no new window replaces, in their order.
std::vector<JanelaLida> janelas_semanais_vigentes(const std::vector<JanelaLida>& anteriores,
                                                  const std::vector<JanelaLida>& novas, std::int64_t agora);

// One refreshed entry per outcome, in order. A failure keeps the provider's
// known windows and their read time (or none and `agora`); a reading takes
// the new windows, and for Claude also keeps the known per-model weekly
// windows still current. `ultimos` (the monitor's last outcome per provider,
// none meaning read) is updated in place; the caller holds its lock.
std::vector<EntradaAtualizada> coletar_estados_atualizados(std::vector<ResultadoSonda> resultados,
                                                           std::map<AgentKind, std::optional<ErroSonda>>& ultimos,
                                                           const std::map<AgentKind, EntradaConhecida>& conhecidas,
                                                           std::int64_t agora);

}  // namespace morvik::usage
