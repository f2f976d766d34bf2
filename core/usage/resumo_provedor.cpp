/*
 * Turns stored usage readings and recent warnings into one summary for the meter. resumo_medidor
 * loads the newest readings once, asks uso_semanal_provedor for each distinct provider's used
 * share, then has collect_meter_lines label the warnings from those same readings. An error from
 * either query ends the summary, so no partial result is returned.
 */
#include "core/usage/resumo_provedor.hpp"

#include <algorithm>

#include "core/usage/exibicao.hpp"

namespace morvik::usage {
namespace {

// The list must not be empty, because front() is read first; the caller checks that.
double maior_pct(const std::vector<JanelaVigente>& janelas) {
  double maior = janelas.front().pct;
  for (const auto& j : janelas) maior = std::max(maior, j.pct);
  return maior;
}

}  // namespace

std::pair<bool, double> uso_semanal_provedor(store::Store& store, std::string_view provedor,
                                             const std::vector<store::UsoLeituraRow>& leituras, std::int64_t agora) {
  if (provedor == "opencode") return {false, 0};
  const ResumoUsoProvedor resumo = resumo_uso_provedor(store, provedor, leituras, agora);
  std::vector<JanelaVigente> semanais;
  for (auto& j : collect_limit_labels(leituras, provedor, agora, resumo.janelas)) {
    // The prefix also admits windows of a single model, such as "semanal:opus".
    if (j.janela.starts_with("semanal")) semanais.push_back(std::move(j));
  }
  // A weekly window wins even when a shorter one is fuller: 40 % weekly beside 90 % in 5 h gives
  // 40.
  if (!semanais.empty()) return {true, maior_pct(semanais)};
  return {resumo.tem_max, resumo.max_pct};
}

std::vector<AlertaUso> collect_meter_lines(const std::vector<store::UsoAvisoRow>& avisos,
                                           const std::vector<store::UsoLeituraRow>& leituras) {
  std::vector<AlertaUso> out;
  out.reserve(avisos.size());
  for (const auto& a : avisos) {
    const auto leitura = std::find_if(leituras.begin(), leituras.end(), [&](const store::UsoLeituraRow& r) {
      return r.provedor == a.provedor && r.janela == a.janela;
    });
    const std::string_view rotulo = leitura == leituras.end() ? std::string_view(a.janela) : leitura->rotulo;
    out.push_back({a.provedor, rotulo_janela(a.janela, rotulo), a.limite, a.avisado_em});
  }
  return out;
}

Resultado<ResumoMedidor> resumo_medidor(store::Store& store, std::int64_t agora) {
  auto leituras = store.latest_uso_leituras();
  if (!leituras) return std::unexpected(leituras.error());
  std::vector<std::string> nomes;
  for (const auto& r : *leituras) nomes.push_back(r.provedor);
  // unique only drops equal neighbours, so the names must be sorted first.
  std::sort(nomes.begin(), nomes.end());
  nomes.erase(std::unique(nomes.begin(), nomes.end()), nomes.end());

  ResumoMedidor out;
  for (const auto& nome : nomes) {
    const auto [tem, usado] = uso_semanal_provedor(store, nome, *leituras, agora);
    // The pair holds the used share: 40 used leaves 60, while no reading gives nullopt rather than
    // 100.
    out.provedores.push_back({nome, tem ? std::optional<double>(100 - usado) : std::nullopt});
  }
  auto avisos = store.uso_avisos_since(agora - 86'400);
  if (!avisos) return std::unexpected(avisos.error());
  out.avisos = collect_meter_lines(*avisos, *leituras);
  out.alertas = static_cast<std::uint32_t>(out.avisos.size());
  return out;
}

}  // namespace morvik::usage
