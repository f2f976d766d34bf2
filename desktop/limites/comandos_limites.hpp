#pragma once
// The limits bar's commands and their bridge to the running application:
// what a refresh emits and shows, the refresher's start and stop, and the
// main window's focus and size changes.
#include <cstdint>
#include <optional>

#include "desktop/comandos/comandos.hpp"
#include "desktop/janela/app.hpp"
#include "desktop/limites/limites_state.hpp"

namespace morvik::limites {

// The application's side of a refresh: events to every window, toasts, the
// usage ingestion of the application state when there is one. The tray
// meter's part is added by the set-up.
SaidasLimites saidas_do_app(janela::App& app);

// Starts the refresher of the registered limits state, once.
void lancar_atualizador_limites(janela::App& app);
// Stops it and the one-shot refreshes, cancelling the probes under way.
void parar_atualizador_limites(janela::App& app);
// The main window's focus (`focado`) or size changed.
void lancar_leitura_inicial_limites(janela::App& app, bool focado);
// The tray icon came or went.
void limites_ao_mudar_bandeja(janela::App& app);

// `limites_ler`, `limites_atualizar`, `limites_config_ler`,
// `limites_config_salvar`, `medidor_resumo` and `catalogo_lido_em`.
void registrar_comandos_de_limites(comandos::Comandos& comandos);

}  // namespace morvik::limites
