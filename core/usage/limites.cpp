/*
 * Reads the providers' limit windows and turns the outcomes into rows, alerts and refreshed
 * entries. The entries from ler_todos_provedores are what coletar_leituras flattens into rows,
 * while coletar_estados_atualizados merges probe outcomes with the known windows, calling
 * janelas_semanais_vigentes for the ones to carry over. The instant `agora` comes from the caller
 * and no clock is read here, so everything built with one value bears the same time. Only
 * `ultimos` is changed in place.
 */
#include "core/usage/limites.hpp"

#include <algorithm>

namespace morvik::usage {

std::string_view nome_provedor(AgentKind provedor) { return agent_kind_name(provedor); }

std::vector<EntradaLeitura> ler_todos_provedores(const std::vector<AgentKind>& provedores,
                                                 const std::function<LeituraProvedor(AgentKind, std::int64_t)>& ler,
                                                 std::int64_t agora) {
  std::vector<EntradaLeitura> out;
  out.reserve(provedores.size());
  for (AgentKind p : provedores) out.push_back({p, ler(p, agora)});
  return out;
}

std::vector<store::UsoLeituraRow> coletar_leituras(const std::vector<EntradaLeitura>& entradas, std::int64_t agora) {
  std::vector<store::UsoLeituraRow> rows;
  for (const EntradaLeitura& e : entradas) {
    // A failed reading holds an error and no list, so it must be skipped before `*e.leitura` is
    // used.
    if (!e.leitura) continue;
    for (const JanelaLida& j : *e.leitura) {
      rows.push_back(
          {std::string(nome_provedor(e.provedor)), j.id, j.rotulo, j.usado_pct, j.reinicia_em, j.duracao_min, agora});
    }
  }
  return rows;
}

std::vector<AvisoLimite> filtrar_avisos_novos(std::vector<AvisoLimite> calculados,
                                              const std::vector<AvisoLimite>& dados) {
  const auto given = [&dados](const AvisoLimite& a) {
    return std::any_of(dados.begin(), dados.end(), [&a](const AvisoLimite& d) {
      if (d.provedor != a.provedor || d.janela != a.janela || d.nivel != a.nivel) return false;
      if (a.reinicia_em && d.reinicia_em) {
        const std::int64_t diff = *a.reinicia_em - *d.reinicia_em;
        // Both bounds are strict: against a reset at 100000, a given one at 101799 matches and one
        // at 101800 does not.
        return diff > -1800 && diff < 1800;
      }
      return !a.reinicia_em && !d.reinicia_em;
    });
  };
  // Computed alerts are compared with `dados` only, not with each other, so two equal new ones
  // both stay.
  std::erase_if(calculados, given);
  return calculados;
}

std::vector<JanelaLida> janelas_semanais_vigentes(const std::vector<JanelaLida>& anteriores,
                                                  const std::vector<JanelaLida>& novas, std::int64_t agora) {
  std::vector<JanelaLida> out;
  for (const JanelaLida& j : anteriores) {
    // The colon matters: plain "semanal" is not carried over. A reset equal to `agora` already
    // counts as past.
    if (!j.id.starts_with("semanal:") || !j.reinicia_em || *j.reinicia_em <= agora) continue;
    const bool replaced = std::any_of(novas.begin(), novas.end(), [&j](const JanelaLida& n) { return n.id == j.id; });
    if (!replaced) out.push_back(j);
  }
  return out;
}

std::vector<EntradaAtualizada> coletar_estados_atualizados(std::vector<ResultadoSonda> resultados,
                                                           std::map<AgentKind, std::optional<ErroSonda>>& ultimos,
                                                           const std::map<AgentKind, EntradaConhecida>& conhecidas,
                                                           std::int64_t agora) {
  std::vector<EntradaAtualizada> out;
  out.reserve(resultados.size());
  for (ResultadoSonda& r : resultados) {
    EntradaAtualizada e;
    e.provedor = r.provedor;
    const auto known = conhecidas.find(r.provedor);
    if (!r.leitura) {
      // Copy the error here, before it is moved into the entry below; the other way round
      // `ultimos` would get a moved-from text.
      ultimos[r.provedor] = r.leitura.error();
      if (known != conhecidas.end()) {
        e.janelas = known->second.janelas;
        e.lido_em = known->second.lido_em;
      } else {
        e.lido_em = agora;
      }
      e.resultado = std::move(r.leitura.error());
      e.falhou = true;
    } else {
      ultimos[r.provedor] = std::nullopt;
      e.janelas = std::move(*r.leitura);
      if (r.provedor == AgentKind::claude && known != conhecidas.end()) {
        // `e.janelas` must already hold the new windows, since a known one with the same id gives
        // way to them.
        auto kept = janelas_semanais_vigentes(known->second.janelas, e.janelas, agora);
        e.janelas.insert(e.janelas.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
      }
      e.lido_em = agora;
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace morvik::usage
