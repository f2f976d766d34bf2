/*
 * Turns the providers' latest usage readings into limit alerts and their wording. limit_alerts
 * walks the states, skips failed, stale and unlisted ones, compares each window with the
 * configured limits and projects the weekly pace. Each message is rendered through texto_aviso at
 * the moment the alert is raised, so its language is fixed then. filtrar_avisos_novos then takes
 * out what `dados` already holds, and notificacoes_dos_avisos pairs messages with titles. The
 * clock and the past alerts come in as arguments.
 */
#include "core/usage/alertas.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/base/idioma.hpp"
#include "core/usage/arredondar.hpp"
#include "core/usage/textos_limites.hpp"

namespace morvik::usage {
namespace {

std::string_view nome_curto(AgentKind provedor) {
  switch (provedor) {
    case AgentKind::codex: return "Codex";
    case AgentKind::antigravity: return "Antigravity";
    default: return "Claude";
  }
}

std::string_view nome_produto(AgentKind provedor) {
  return provedor == AgentKind::claude ? std::string_view("Claude Code") : nome_curto(provedor);
}

// Swaps just the first 7 bytes, the length of "semanal", so a group suffix survives:
// "semanal:gemini" becomes "weekly:gemini".
std::string rotulo_aviso(std::string_view id) {
  if (is_english() && id.starts_with("semanal")) return "weekly" + std::string(id.substr(7));
  return std::string(id);
}

}  // namespace

std::string texto_aviso(AgentKind provedor, const JanelaLida& janela, std::string_view nivel, std::int64_t reinicia_em,
                        std::int64_t agora, bool acaba_antes, std::int64_t acaba_em) {
  const std::string rotulo = rotulo_aviso(janela.id);
  const std::int64_t pct = arredondar_saturado(janela.usado_pct);
  const std::string reinicia = texto_duracao(reinicia_em - agora);
  if (nivel != "ritmada") {
    // The format is picked at run time, so the compiler cannot check it: both languages must keep
    // the same placeholders in the same order.
    return fmt::format(fmt::runtime(tr("{} · {} em {}% — reinicia em {}", "{} · {} at {}% — resets in {}")),
                       nome_curto(provedor), rotulo, pct, reinicia);
  }
  if (!acaba_antes) {
    return fmt::format(fmt::runtime(tr("{} · {} ritmada {}% — reinicia em {}", "{} · {} pace {}% — resets in {}")),
                       nome_curto(provedor), rotulo, pct, reinicia);
  }
  return fmt::format(fmt::runtime(tr("{} · {} ritmada {}% — acaba em {}, reinicia em {}",
                                     "{} · {} pace {}% — runs out in {}, resets in {}")),
                     nome_curto(provedor), rotulo, pct, texto_duracao(acaba_em - agora), reinicia);
}

std::vector<AvisoLimite> limit_alerts(const std::vector<EstadoProvedor>& estados, const ConfigAlertas& config,
                                      const std::vector<AvisoLimite>& dados, std::int64_t agora) {
  std::vector<AvisoLimite> calculados;
  for (const EstadoProvedor& estado : estados) {
    if (estado.resultado || estado.desatualizada) continue;
    if (std::find(config.ordem.begin(), config.ordem.end(), estado.provedor) == config.ordem.end()) continue;
    for (const JanelaLida& janela : estado.janelas) {
      if (!janela.reinicia_em) continue;
      const std::int64_t reinicia = *janela.reinicia_em;
      const auto levantar = [&](std::string nivel, bool acaba_antes = false, std::int64_t acaba_em = 0) {
        // The text is built before `nivel` is moved into the alert; in the other order texto_aviso
        // would see a moved-from level.
        std::string texto = texto_aviso(estado.provedor, janela, nivel, reinicia, agora, acaba_antes, acaba_em);
        calculados.push_back(AvisoLimite{reinicia, janela.id, std::move(nivel), std::move(texto), estado.provedor});
      };
      const double usado = janela.usado_pct;
      if (janela.id == "5h") {
        if (config.alerta_5h && usado >= config.limite_5h) levantar("5h-95");
        continue;
      }
      if (janela.duracao_min < kSemanaMin) continue;
      // One threshold alert per window: 96% raises "95" and not "80". With alerta_95 off, the same
      // reading falls through to the 80 check.
      if (config.alerta_95 && usado >= config.limite_95) {
        levantar("95");
      } else if (config.alerta_80 && usado >= config.limite_80) {
        levantar("80");
      }
      if (!config.alerta_ritmo) continue;
      const std::int64_t duracao_s = static_cast<std::int64_t>(janela.duracao_min) * 60;
      // The window began duracao_s before its reset, so a weekly reset 302,400 s away means
      // 302,400 s have elapsed.
      const std::int64_t decorrido = agora - reinicia + duracao_s;
      const std::int64_t minimo = janela.duracao_min >= kSemanaMin ? 3'600 : 900;
      // Too early, a small reading would project to a huge one; more than the full duration means
      // the reset has already passed.
      if (decorrido < minimo || decorrido > duracao_s) continue;
      const double projecao = usado / (static_cast<double>(decorrido) / static_cast<double>(duracao_s));
      // Negated so that a not-a-number projection is skipped too.
      if (!(projecao > config.limite_ritmo)) continue;
      if (usado > 0 && projecao > 100) {
        // Seconds until 100% at the average rate so far: 60% in 302,400 s leaves 40%, which takes
        // 201,600 s.
        const std::int64_t restante = arredondar_saturado((100 - usado) / (usado / static_cast<double>(decorrido)));
        const std::int64_t acaba_em = agora + restante;
        levantar("ritmada", acaba_em < reinicia, acaba_em);
      } else {
        levantar("ritmada");
      }
    }
  }
  return filtrar_avisos_novos(std::move(calculados), dados);
}

std::vector<std::pair<std::string, std::string>> notificacoes_dos_avisos(const std::vector<AvisoLimite>& avisos) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const AvisoLimite& a : avisos) out.emplace_back(std::string(nome_produto(a.provedor)), a.mensagem);
  return out;
}

}  // namespace morvik::usage
