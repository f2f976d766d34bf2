/*
 * Decides whether a task has to wait because its provider's usage has reached the configured
 * limit. `verificar_pausa_uso` loads the latest readings and the settings, has old readings
 * replaced by estimates where possible, and picks the fullest window at or over the limit. The
 * same summary, made for the other candidate kinds, yields an agent to suggest instead. Estimates
 * are computed first and then handed to the step that builds the current windows, so both steps
 * must agree on which windows count and when a reading is old.
 */
#include "core/usage/pausa_uso.hpp"

#include <compare>

#include "core/base/log.hpp"
#include "core/usage/banco_uso.hpp"
#include "core/usage/monitor.hpp"

namespace morvik::usage {
namespace {

// A reading older than this may give way to an estimate.
constexpr std::int64_t kLeituraVelha = 600;

// The kinds a paused task may be moved to, in the order they are offered.
constexpr AgentKind kCandidatos[] = {AgentKind::claude, AgentKind::codex};

// None means that tasks of this kind are never held back. Each kind in `kCandidatos` needs a name
// here, because `usage_check_for_agent` dereferences the result unchecked.
std::optional<std::string_view> provedor_da_tarefa(AgentKind agente) {
  if (agente == AgentKind::claude) return "claude";
  if (agente == AgentKind::codex) return "codex";
  return std::nullopt;
}

// The providers whose windows can be estimated.
std::optional<AgentKind> provedor_estimavel(std::string_view provedor) {
  if (provedor == "claude") return AgentKind::claude;
  if (provedor == "codex") return AgentKind::codex;
  if (provedor == "antigravity") return AgentKind::antigravity;
  return std::nullopt;
}

// The first entry for the provider wins; without one the default of 90 applies.
double limite_de(const std::vector<store::UsoConfig>& configuracoes, std::string_view provedor) {
  for (const store::UsoConfig& config : configuracoes) {
    if (config.provedor == provedor) return config.limite_maestro;
  }
  return kLimiteMaestroPadrao;
}

// Carries its own limit because each provider may have a different one: 85 % is acceptable under
// 90 but not under 80.
struct Candidato {
  double max_pct = 0;
  AgentKind agente = AgentKind::claude;
  double limite = kLimiteMaestroPadrao;
};

std::optional<Candidato> usage_check_for_agent(store::Store& store, AgentKind agente,
                                               const std::vector<store::UsoLeituraRow>& leituras, std::int64_t agora,
                                               const std::vector<store::UsoConfig>& configuracoes) {
  const std::string_view provedor = *provedor_da_tarefa(agente);
  const ResumoUsoProvedor resumo = resumo_uso_provedor(store, provedor, leituras, agora);
  // A provider with no current window has unknown usage, which is not the same as 0 %, so it is
  // not offered.
  if (!resumo.tem_max) return std::nullopt;
  return Candidato{resumo.max_pct, agente, limite_de(configuracoes, provedor)};
}

std::vector<Candidato> collect_agents_by_provider(store::Store& store, AgentKind propria,
                                                  const std::vector<store::UsoLeituraRow>& leituras, std::int64_t agora,
                                                  const std::vector<store::UsoConfig>& configuracoes) {
  std::vector<Candidato> candidatos;
  for (AgentKind agente : kCandidatos) {
    if (agente == propria) continue;
    if (auto candidato = usage_check_for_agent(store, agente, leituras, agora, configuracoes)) {
      candidatos.push_back(*candidato);
    }
  }
  return candidatos;
}

}  // namespace

// Windows with other names neither hold a task back nor get an estimate.
bool janela_conta(std::string_view janela) {
  return janela == "5h" || janela == "semanal" || janela.starts_with("semanal:");
}

std::vector<JanelaVigente> collect_limit_labels(const std::vector<store::UsoLeituraRow>& leituras,
                                                std::string_view provedor, std::int64_t agora,
                                                const std::vector<std::pair<std::string, double>>& janelas) {
  std::vector<JanelaVigente> vigentes;
  for (const store::UsoLeituraRow& leitura : leituras) {
    if (leitura.provedor != provedor || !janela_conta(leitura.janela)) continue;
    // A window that has reset, even at this very second, no longer tells anything about current
    // usage. One without a reset time is kept whatever its age.
    if (leitura.reinicia_em && *leitura.reinicia_em <= agora) continue;
    JanelaVigente janela{leitura.janela, "oficial", leitura.usado_pct, leitura.reinicia_em};
    // A reading of exactly 600 s stays "oficial"; at 601 s it takes the estimate, if there is one,
    // and otherwise keeps its old percentage as "oficial".
    if (agora - leitura.lido_em > kLeituraVelha) {
      for (const auto& [id, estimativa] : janelas) {
        if (id != leitura.janela) continue;
        janela.pct = estimativa;
        janela.origem = "estimado";
        break;
      }
    }
    vigentes.push_back(std::move(janela));
  }
  return vigentes;
}

// May also estimate a window whose reset has passed; `collect_limit_labels` drops that one
// afterwards.
std::vector<std::pair<std::string, double>> collect_limit_windows(store::Store& store,
                                                                  const std::vector<store::UsoLeituraRow>& leituras,
                                                                  std::string_view provedor, std::int64_t agora) {
  std::vector<std::pair<std::string, double>> janelas;
  const std::optional<AgentKind> estimavel = provedor_estimavel(provedor);
  if (!estimavel) return janelas;
  for (const store::UsoLeituraRow& leitura : leituras) {
    // Must stay the exact opposite of the age test in `collect_limit_labels`, or an estimate would
    // be missing or go unused.
    if (leitura.provedor != provedor || !janela_conta(leitura.janela) || agora - leitura.lido_em <= kLeituraVelha) {
      continue;
    }
    if (auto estimativa = historico_janela(store, *estimavel, leitura.janela, agora)) {
      janelas.emplace_back(leitura.janela, *estimativa);
    }
  }
  return janelas;
}

ResumoUsoProvedor resumo_uso_provedor(store::Store& store, std::string_view provedor,
                                      const std::vector<store::UsoLeituraRow>& leituras, std::int64_t agora) {
  ResumoUsoProvedor resumo{collect_limit_windows(store, leituras, provedor, agora)};
  // Leaves `tem_max` false, so no maximum is ever reported for this provider.
  if (provedor == "opencode") return resumo;
  for (const JanelaVigente& janela : collect_limit_labels(leituras, provedor, agora, resumo.janelas)) {
    // The first window sets the maximum instead of being compared with the initial 0, and
    // `tem_max` tells a real 0 % from no windows at all.
    resumo.max_pct = resumo.tem_max ? std::max(resumo.max_pct, janela.pct) : janela.pct;
    resumo.tem_max = true;
  }
  return resumo;
}

// Failures let work go on: unreadable readings mean no pause, and unreadable settings mean the
// default limit.
std::optional<maestro::PausaUso> verificar_pausa_uso(store::Store& store, AgentKind agente, std::int64_t agora) {
  const std::optional<std::string_view> provedor = provedor_da_tarefa(agente);
  if (!provedor) return std::nullopt;
  const auto leituras = store.latest_uso_leituras();
  if (!leituras) {
    log::warn(kAlvoLogUso, "uso: leituras não lidas, a tarefa segue sem checar: {}", leituras.error().texto);
    return std::nullopt;
  }
  auto configuracoes = store.list_uso_config();
  if (!configuracoes) {
    log::warn(kAlvoLogUso, "uso: uso_config não lido, limite padrão 90: {}", configuracoes.error().texto);
    // An empty list makes `limite_de` return 90 for every provider, candidates included.
    configuracoes.emplace();
  }
  const ResumoUsoProvedor resumo = resumo_uso_provedor(store, *provedor, *leituras, agora);
  const std::vector<Candidato> candidatos = collect_agents_by_provider(store, agente, *leituras, agora, *configuracoes);
  const double limite = limite_de(*configuracoes, *provedor);

  // Points into `vigentes`, which must therefore stay alive and unchanged until the pause is
  // built.
  const JanelaVigente* escolhida = nullptr;
  const auto vigentes = collect_limit_labels(*leituras, *provedor, agora, resumo.janelas);
  for (const JanelaVigente& janela : vigentes) {
    // Written as a negation so that a NaN percentage is skipped as well; reaching the limit
    // exactly is enough to pause.
    if (!(janela.pct >= limite)) continue;
    // On a tie the later window wins: with a limit of 90 and windows at 92, 95 and 95, the second
    // 95 is chosen.
    if (!escolhida || std::strong_order(janela.pct, escolhida->pct) >= 0) escolhida = &janela;
  }
  if (!escolhida) return std::nullopt;

  const Candidato* sugestao = nullptr;
  for (const Candidato& candidato : candidatos) {
    // A candidate must be strictly below its own provider's limit; one at 90 of 90 would be paused
    // too. On equal usage the earlier kind in `kCandidatos` is kept.
    if (candidato.max_pct < candidato.limite && (!sugestao || candidato.max_pct < sugestao->max_pct)) {
      sugestao = &candidato;
    }
  }
  maestro::PausaUso pausa{std::string(*provedor), escolhida->janela, escolhida->pct, escolhida->origem,
                          escolhida->reinicia_em};
  // The pause stands even when there is nobody to suggest.
  if (sugestao) pausa.sugestao = sugestao->agente;
  return pausa;
}

}  // namespace morvik::usage
