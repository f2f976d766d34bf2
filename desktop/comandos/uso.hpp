#pragma once
// The usage screen's commands: prices, billing and the exchange rate on the
// main store (validated first, one query each, on the UI thread), and the
// ingestion and the report on the blocking pool.
#include <vector>

#include "core/base/erro.hpp"
#include "core/store/uso_rows.hpp"
#include "core/usage/ingestao.hpp"
#include "core/usage/relatorio.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::comandos {

Resultado<void> uso_cotacao_salvar(estado::AppState& st, double v);
Resultado<void> uso_config_salvar(estado::AppState& st, const store::UsoConfig& cfg);
Resultado<std::vector<store::UsoConfig>> uso_config(estado::AppState& st);
Resultado<void> uso_preco_salvar(estado::AppState& st, const store::Preco& preco);
Resultado<std::vector<store::Preco>> uso_precos(estado::AppState& st);

// Waits for a running pass, then reads what is new in the agents' logs.
Resultado<usage::ResumoIngestao> uso_ingerir(estado::AppState& st);
// On the report's own connection when the state has a usage handle, else on
// the main store.
Resultado<usage::RelatorioUso> uso_relatorio(estado::AppState& st, const usage::Filtro& filtro);

void registrar_comandos_de_uso(Comandos& comandos);

}  // namespace morvik::comandos
