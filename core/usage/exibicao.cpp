/*
 * Prepares the usage limits for display: it turns raw provider states into rows with translated
 * labels, remaining percentages, renewal times and pace texts, and writes them as JSON.
 * montar_lista_limites builds the list through montar_estado_provedor, which calls texto_janela
 * for each window and then derives the provider's tightest figure from those results. The codec at
 * the top gives the meter state its JSON form and the matching TypeScript declaration. Texts
 * follow the UI language at the time of the call, and the current time is passed in.
 */
#include "core/usage/exibicao.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/usage/arredondar.hpp"
#include "core/usage/textos_limites.hpp"

namespace morvik::json {

namespace {

// Indexed by the numeric value of EstadoMedidor::Tipo, so the names must stay in the order of its
// enumerators, one for each. The TypeScript union is built from the same table, which keeps it in
// step with the writer.
constexpr std::string_view kNomesDoMedidor[] = {"ok",     "deslogada",   "nao_instalado", "pasta_nao_confiavel",
                                                "falhou", "sem_medidor", "sem_limites"};

}  // namespace

void Codec<usage::EstadoMedidor>::write(Writer& w, const usage::EstadoMedidor& v) {
  using T = usage::EstadoMedidor::Tipo;
  const auto& nomes = kNomesDoMedidor;
  w.begin_object();
  w.key("tipo");
  w.string(nomes[static_cast<int>(v.tipo)]);
  if (v.tipo == T::falhou) {
    w.key("tela_desconhecida");
    w.boolean(v.tela_desconhecida);
    w.key("versao");
    // An unknown version is written as null, not left out, so a failed state has both members
    // whatever is known.
    if (v.versao) {
      w.string(*v.versao);
    } else {
      w.null();
    }
  }
  w.end_object();
}

// Only a failed probe carries the two members.
std::string Codec<usage::EstadoMedidor>::ts(TiposTs& tipos) {
  if (tipos.reservar("EstadoMedidor", typeid(usage::EstadoMedidor))) {
    std::string uniao;
    for (const auto nome : kNomesDoMedidor) uniao += (uniao.empty() ? "" : " | ") + ts_literal(nome);
    tipos.declarar("EstadoMedidor", "export interface EstadoMedidor {\n  tipo: " + uniao +
                                        ";\n  tela_desconhecida?: boolean;\n  versao?: string | null;\n}");
  }
  return "EstadoMedidor";
}

}  // namespace morvik::json

namespace morvik::usage {
namespace {

double limitar_pct(double v) { return std::clamp(v, 0.0, 100.0); }

// A reset exactly at `agora` already counts as renewed; a window without a reset instant never
// does.
bool renovada(const JanelaLida& j, std::int64_t agora) { return j.reinicia_em && *j.reinicia_em <= agora; }

std::string_view nome_exibido(AgentKind p) {
  switch (p) {
    case AgentKind::codex: return "Codex";
    case AgentKind::antigravity: return "Antigravity";
    case AgentKind::opencode: return "OpenCode";
    default: return "Claude Code";
  }
}

// Without an error, having windows or not decides between ok and sem_medidor. With one, the error
// type decides and the windows are not looked at.
EstadoMedidor estado_medidor(const EstadoProvedor& e) {
  using T = EstadoMedidor::Tipo;
  if (!e.resultado) return {e.janelas.empty() ? T::sem_medidor : T::ok, false, std::nullopt};
  switch (e.resultado->tipo) {
    case ErroSonda::Tipo::nao_instalado: return {T::nao_instalado, false, std::nullopt};
    case ErroSonda::Tipo::deslogada: return {T::deslogada, false, std::nullopt};
    // The `true` marks an unknown screen, and the version goes along with it. A probe that got no
    // answer also ends as falhou, through the last return, but with neither.
    case ErroSonda::Tipo::falhou: return {T::falhou, true, e.resultado->versao};
    case ErroSonda::Tipo::pasta_nao_confiavel: return {T::pasta_nao_confiavel, false, std::nullopt};
    case ErroSonda::Tipo::sem_limites: return {T::sem_limites, false, std::nullopt};
    case ErroSonda::Tipo::sem_resposta: break;
  }
  return {T::falhou, false, std::nullopt};
}

// Removes repeated suffixes as well. `sufixo` must not be empty, since each round has to shorten
// the text for the loop to end. The result is a view into the caller's text.
std::string_view sem_sufixo(std::string_view texto, std::string_view sufixo) {
  while (texto.ends_with(sufixo)) texto.remove_suffix(sufixo.size());
  return texto;
}

}  // namespace

std::string traduzir_rotulo_grupo(std::string_view rotulo) {
  if (is_english() && rotulo == "Claude e GPT") return "Claude and GPT";
  return std::string(rotulo);
}

// The two plain windows are named by id and ignore `rotulo`; group windows keep their label
// without the duration, so "Claude e GPT (7 dias)" becomes "Week · Claude and GPT" in English.
std::string rotulo_janela(std::string_view id, std::string_view rotulo) {
  if (id == "5h") return "5 h";
  if (id == "semanal") return tr("Semana", "Week");
  if (id.starts_with("semanal:")) {
    // Both suffixes are tried whatever the UI language is. They must go before the translation,
    // which matches the whole label.
    const std::string grupo = traduzir_rotulo_grupo(sem_sufixo(sem_sufixo(rotulo, " (7 dias)"), " (7 days)"));
    return std::string(tr("Semana · ", "Week · ")) + grupo;
  }
  return std::string(rotulo);
}

std::string texto_renovacao_compacto(std::int64_t s) {
  // Negative durations land here too, so a reset already past reads as "now".
  if (s <= 59) return tr("agora", "now");
  const std::int64_t d = s / 86'400;
  // Hours left over after whole days: 90,061 s is 25 hours, shown as 1 day and 1 hour. The minutes
  // are dropped once a day or more remains.
  const std::int64_t h = (s / 3'600) % 24;
  const std::int64_t m = (s / 60) % 60;
  if (s >= 86'400) return formatar_partes_duracao({{d, "d"}, {h, "h"}});
  if (h > 0) return formatar_partes_duracao({{h, "h"}, {m, "m"}});
  return formatar_partes_duracao({{m, "m"}});
}

std::string texto_ritmo_semanal(double projetado_pct) {
  std::string numero = fmt::format("{:.1f}", projetado_pct);
  // The number is formatted with a dot first; Portuguese then gets a decimal comma, so 120 becomes
  // "120,0".
  if (!is_english()) std::replace(numero.begin(), numero.end(), '.', ',');
  return fmt::format(fmt::runtime(tr("Ritmada semanal {}%", "Weekly pace {}%")), numero);
}

std::string texto_esgota_no_ritmo(std::int64_t segundos) {
  // Begins with a separator because ritmo_janela appends it to the pace text.
  return fmt::format(fmt::runtime(tr(" · nesse ritmo, acaba em {}", " · at this pace, runs out in {}")),
                     texto_duracao(segundos));
}

// Uses the same projection as limit_alerts but no configured limit, so a pace below 100% still
// gets a text. None is returned for other windows, without a reset, or outside the usable part of
// the period.
std::optional<std::string> ritmo_janela(const JanelaLida& janela, std::int64_t agora) {
  if (!janela.id.starts_with("semanal") || !janela.reinicia_em) return std::nullopt;
  const std::int64_t duracao = static_cast<std::int64_t>(janela.duracao_min) * 60;
  const std::int64_t decorrido = agora - *janela.reinicia_em + duracao;
  // Seconds that must have passed before a projection is shown: an hour for windows of a week or
  // longer, 15 minutes for shorter ones. This also keeps the divisor above zero.
  const std::int64_t minimo = janela.duracao_min >= kSemanaMin ? 3'600 : 900;
  if (decorrido > duracao || decorrido < minimo) return std::nullopt;
  const double usado = janela.usado_pct;
  const double projetado = usado * static_cast<double>(duracao) / static_cast<double>(decorrido);
  std::string texto = texto_ritmo_semanal(projetado);
  // Leaves before the division by `usado` below, and when the window would last until its reset
  // anyway.
  if (usado <= 0 || projetado <= 100) return texto;
  // For 60% used after 302,400 s, the remaining 40% lasts 201,600 s. It is added to the text only
  // if that ends before the reset.
  const std::int64_t restante = arredondar_saturado((100 - usado) * static_cast<double>(decorrido) / usado);
  if (restante < *janela.reinicia_em - agora) texto += texto_esgota_no_ritmo(restante);
  return texto;
}

JanelaUso texto_janela(const JanelaLida& janela, std::int64_t agora) {
  JanelaUso out;
  out.id = janela.id;
  out.rotulo = rotulo_janela(janela.id, janela.rotulo);
  out.sem_uso_desde_renovacao = renovada(janela, agora);
  // Once the reset has passed, the reading belongs to the previous period, so usage shows as 0 and
  // neither a renewal time nor a pace is given.
  out.usado_pct = out.sem_uso_desde_renovacao ? 0 : janela.usado_pct;
  // Clamped because a reading above 100 would leave a negative remainder: 104% used shows 0
  // remaining.
  out.restante_pct = limitar_pct(100 - out.usado_pct);
  if (!out.sem_uso_desde_renovacao) {
    if (janela.reinicia_em) out.renova_em = texto_renovacao_compacto(*janela.reinicia_em - agora);
    out.ritmo = ritmo_janela(janela, agora);
  }
  return out;
}

LimiteProvedor montar_estado_provedor(const EstadoProvedor& estado, const std::vector<store::UsoPlanoRow>& planos,
                                      std::int64_t agora) {
  LimiteProvedor out;
  out.provedor = std::string(nome_provedor(estado.provedor));
  out.nome = std::string(nome_exibido(estado.provedor));
  out.estado = estado_medidor(estado);
  double maior_usado = 0;
  for (const JanelaLida& j : estado.janelas) {
    out.janelas.push_back(texto_janela(j, agora));
    // Takes the displayed usage, not the raw reading, so a window that has renewed counts as 0 and
    // does not tighten the provider's figure.
    maior_usado = std::max(maior_usado, out.janelas.back().usado_pct);
    if (j.reinicia_em && *j.reinicia_em > agora) {
      const std::int64_t falta = *j.reinicia_em - agora;
      // Resets still ahead compete for the nearest one; if there is none, the compact renewal text
      // is not set either.
      if (!out.menor_renovacao_s || falta < *out.menor_renovacao_s) out.menor_renovacao_s = falta;
    }
  }
  // With no windows the figure is left alone, since 100% remaining would claim a reading that does
  // not exist.
  if (!estado.janelas.empty()) out.restante_pct_apertado = limitar_pct(100 - maior_usado);
  if (out.menor_renovacao_s) out.renova_compacto = texto_renovacao_compacto(*out.menor_renovacao_s);
  for (const store::UsoPlanoRow& p : planos) {
    if (p.provedor != out.provedor) continue;
    const std::string_view plano = trim_unicode_whitespace(p.plano);
    if (!plano.empty()) out.plano = primeira_maiuscula(plano);
    // The first row for the provider settles it, even when its plan is blank; later rows are not
    // tried.
    break;
  }
  out.lido_em = estado.lido_em;
  out.desatualizada = estado.desatualizada;
  return out;
}

std::vector<LimiteProvedor> montar_lista_limites(const std::vector<EstadoProvedor>& estados,
                                                 const std::vector<store::UsoPlanoRow>& planos, std::int64_t agora) {
  std::vector<LimiteProvedor> out =
      coletar_estados_tela({AgentKind::claude, AgentKind::codex, AgentKind::antigravity}, estados,
                           [&](const EstadoProvedor& e) { return montar_estado_provedor(e, planos, agora); });
  // OpenCode is added by hand after the other providers, with no windows and `agora` as its
  // reading time, so it is listed whatever `estados` holds.
  LimiteProvedor opencode;
  opencode.provedor = "opencode";
  opencode.nome = "OpenCode";
  opencode.lido_em = agora;
  out.push_back(std::move(opencode));
  return out;
}

std::string json_lista_limites(const std::vector<LimiteProvedor>& lista) { return json::to_text(lista); }

}  // namespace morvik::usage
