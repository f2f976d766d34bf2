/*
 * Connects the limits state and the running application in both directions. Outward, it builds the
 * functions through which a refresh emits events, shows toasts and ingests usage. Inward, it
 * passes start, stop, window and tray changes to the `LimitesState` the application manages, and
 * registers the commands. The state is looked up at each call, and where none is registered the
 * start, stop and change calls do nothing.
 */
#include "desktop/limites/comandos_limites.hpp"

#include "core/agents/catalogo.hpp"
#include "core/base/log.hpp"
#include "core/usage/banco_uso.hpp"
#include "core/usage/resumo_provedor.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::limites {
namespace {

constexpr const char* kMain = "main";

// Unknown window state counts as in view, as the refresher would rather run.
bool main_em_frente(janela::App& app) {
  const auto estado = app.windows().state(kMain);
  if (!estado) return true;
  // The two flags are separate: a minimised window may still be marked visible, so both are asked.
  return estado->visible && !estado->minimized;
}

}  // namespace

// The functions hold `app` by reference, so it must outlive them.
SaidasLimites saidas_do_app(janela::App& app) {
  SaidasLimites s;
  s.emitir = [&app](std::string_view evento, std::string payload) { app.emit(evento, std::move(payload)); };
  // Toasts are shown on the UI thread, so their failures are logged there.
  s.notificar = [&app](const std::string& titulo, const std::string& texto) -> Resultado<void> {
    // The texts are copied into the task, since it may run after the caller's strings are gone.
    app.post([&app, titulo, texto] {
      if (auto mostrado = app.windows().notify(titulo, texto); !mostrado) {
        log::warn("app_lib::limites", "limites: notificação não enviada: {}", mostrado.error().texto);
      }
    });
    // Success here means the toast was queued; whether it was shown is known only later, in the
    // task.
    return {};
  };
  s.ingerir = [&app] {
    if (auto st = app.managed().get<estado::AppState>()) {
      (void)usage::ingerir_uso_se_livre(st->usage_lock, st->usage_ingestion.get());
    }
  };
  return s;
}

void lancar_atualizador_limites(janela::App& app) {
  if (auto lim = app.managed().get<LimitesState>()) lim->iniciar_atualizador();
}

void parar_atualizador_limites(janela::App& app) {
  if (auto lim = app.managed().get<LimitesState>()) lim->parar();
}

void lancar_leitura_inicial_limites(janela::App& app, bool focado) {
  if (auto lim = app.managed().get<LimitesState>()) limites_ao_mudar_janela(*lim, main_em_frente(app), focado);
}

void limites_ao_mudar_bandeja(janela::App& app) {
  if (auto lim = app.managed().get<LimitesState>()) limites_ao_mudar_bandeja(*lim, main_em_frente(app));
}

// The extractors after each handler stand in the order of its parameters.
void registrar_comandos_de_limites(comandos::Comandos& c) {
  using comandos::app_handle;
  using comandos::arg;
  using comandos::estado;
  c.add(
      "limites_config_ler", [](LimitesState& lim) { return limites_config_ler(lim); }, estado<LimitesState>("lim"));
  c.add(
      "limites_config_salvar",
      [](janela::App&, LimitesState& lim, LimitesConfig config) {
        return limites_config_salvar(lim, std::move(config));
      },
      app_handle, estado<LimitesState>("lim"), arg<LimitesConfig>("config"));
  c.add(
      "limites_atualizar",
      [](janela::App&, LimitesState& lim, const std::optional<std::string>& provedor) {
        return limites_atualizar(lim, provedor);
      },
      app_handle, estado<LimitesState>("lim"), arg<std::optional<std::string>>("provedor"));
  c.add(
      "limites_ler", [](janela::App&, LimitesState& lim) { return lista_limites(lim); }, app_handle,
      estado<LimitesState>("lim"));
  c.add(
      "medidor_resumo",
      [](estado::AppState& st) { return usage::resumo_medidor(*st.store.lock(), st.clock.unix_seconds()); },
      estado<estado::AppState>());
  c.add(
      "catalogo_lido_em", [](estado::AppState& st) { return agents::catalogo_lido_em(st.models_file); },
      estado<estado::AppState>());
}

}  // namespace morvik::limites
