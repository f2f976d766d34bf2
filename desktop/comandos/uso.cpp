/*
 * Answers the page's usage calls by way of the shared AppState. The rate and the billing are
 * checked before the main store is locked, and that lock is held for one store call; a store error
 * goes back as the command's error. Ingestion and report work through the usage handle when the
 * state has one and fall back to the main store otherwise. Registration ties the functions to
 * their command names and argument keys.
 */
#include "desktop/comandos/uso.hpp"

#include <cmath>

#include "core/base/idioma.hpp"
#include "core/usage/banco_uso.hpp"
#include "core/usage/configuracao_uso.hpp"

namespace morvik::comandos {
namespace {

// Carries a store error over into the command's result type; a success passes through with its
// value.
template <class T>
Resultado<T> da_store(store::StoreResult<T> r) {
  if (!r) return std::unexpected(r.error());
  return r;
}

// Reports the first broken rule only, in the order limit, fee, billing: a limit of 150 with a fee
// of -1 answers with the limit. An empty result means the row may be saved.
std::optional<Erro> erro_de_config(const store::UsoConfig& cfg) {
  const double limite = cfg.limite_maestro;
  // NaN compares false with both bounds, so the finiteness test is what stops it.
  if (!std::isfinite(limite) || limite < 1 || limite > 100) {
    return Erro{tr("limite do maestro deve ficar entre 1 e 100", "maestro limit must be between 1 and 100")};
  }
  // A missing fee is valid, and so is 0.
  if (cfg.mensalidade && (!std::isfinite(*cfg.mensalidade) || *cfg.mensalidade < 0)) {
    return Erro{tr("mensalidade inválida", "invalid monthly fee")};
  }
  if (cfg.cobranca != "assinatura" && cfg.cobranca != "api") {
    return Erro{tr("cobrança deve ser assinatura ou api", "billing must be subscription or api")};
  }
  return std::nullopt;
}

}  // namespace

Resultado<void> uso_cotacao_salvar(estado::AppState& st, double v) {
  // -0.0 is refused too, since it compares equal to 0.
  if (!std::isfinite(v) || v <= 0) return falha(tr("cotação inválida", "invalid exchange rate"));
  return da_store(st.store.lock()->set_cotacao_usd_brl(v));
}

Resultado<void> uso_config_salvar(estado::AppState& st, const store::UsoConfig& cfg) {
  if (auto erro = erro_de_config(cfg)) return std::unexpected(std::move(*erro));
  return da_store(st.store.lock()->save_uso_config(cfg));
}

Resultado<std::vector<store::UsoConfig>> uso_config(estado::AppState& st) {
  return da_store(st.store.lock()->list_uso_config());
}

Resultado<void> uso_preco_salvar(estado::AppState& st, const store::Preco& preco) {
  return da_store(st.store.lock()->save_preco(preco));
}

Resultado<std::vector<store::Preco>> uso_precos(estado::AppState& st) {
  return da_store(st.store.lock()->list_precos());
}

Resultado<usage::ResumoIngestao> uso_ingerir(estado::AppState& st) {
  std::lock_guard pass(st.usage_lock);
  // Held for the whole pass, so passes run one after another and a second one finds the first
  // one's records already read.
  if (st.usage_ingestion) {
    auto resumo = usage::ingerir_com_banco_de_uso(*st.usage_ingestion);
    if (!resumo) return falha(tr("banco de uso não abriu", "usage database did not open"));
    return std::move(*resumo);
  }
  return usage::ingest_token_usage(*st.store.lock(), usage::caminhos_dados_agentes());
}

Resultado<usage::RelatorioUso> uso_relatorio(estado::AppState& st, const usage::Filtro& filtro) {
  if (!st.usage_ingestion) return usage::usage_report(*st.store.lock(), filtro, st.clock);
  // This path does not take usage_lock, so a report does not queue behind a pass on that mutex.
  auto relatorio = st.usage_ingestion->com_conexao_relatorio(
      [&](store::Store& conexao) { return usage::usage_report(conexao, filtro, st.clock); });
  if (!relatorio) return std::unexpected(relatorio.error());
  return std::move(*relatorio);
}

void registrar_comandos_de_uso(Comandos& c) {
  using estado::AppState;
  c.add("uso_cotacao_salvar", &uso_cotacao_salvar, estado<AppState>(), arg<double>("v"));
  c.add("uso_config_salvar", &uso_config_salvar, estado<AppState>(), arg<store::UsoConfig>("cfg"));
  c.add("uso_config", &uso_config, estado<AppState>());
  c.add("uso_preco_salvar", &uso_preco_salvar, estado<AppState>(), arg<store::Preco>("preco"));
  c.add("uso_precos", &uso_precos, estado<AppState>());
  c.add("uso_ingerir", &uso_ingerir, estado<AppState>());
  c.add("uso_relatorio", &uso_relatorio, estado<AppState>(), arg<usage::Filtro>("filtro"));
}

}  // namespace morvik::comandos
