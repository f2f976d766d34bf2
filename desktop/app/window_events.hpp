#pragma once
#include <functional>
#include <string>

#include "core/base/erro.hpp"
#include "core/base/evento.hpp"
#include "desktop/app/pedido_de_fechar.hpp"
#include "desktop/janela/app.hpp"
#include "desktop/janela/single_instance.hpp"

namespace morvik::app {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kSharingWindow = "compartilhar";

// The application is ending once the task starts under way and the closed
// missions' cleanups ended; the window goes on drawing meanwhile.
inline constexpr Evento<SemCarga> kEncerrando{"app-encerrando"};

// What the window and run events reach in the rest of the application. Each
// defaults to the application's own function; until the application state
// exists those are empty, and tests put recorders in their place.
struct AppHooks {
  std::function<Resultado<void>(janela::App&)> app_setup;
  std::function<bool(janela::App&)> app_state_registered;
  std::function<bool(janela::App&)> bandeja_medidor_ativa;
  std::function<void(janela::App&)> encerrar_compartilhamento;
  std::function<void(janela::App&)> shutdown_cleanup;
  std::function<bool(janela::App&)> mission_work_running;
  std::function<void(janela::App&)> close_after_mission_work;
  std::function<void(janela::App&)> exit_after_mission_work;
  std::function<void(janela::App&, bool focused)> atalho_ditado;
  std::function<void(janela::App&, bool focused)> lancar_leitura_inicial_limites;
  std::function<void(janela::App&)> stop_usage_probe;
  std::function<void(janela::App&)> stop_terminals;
  std::function<void(janela::App&)> liberar_ditado;
};

AppHooks default_hooks();

// Brings the main window to the front: out of the minimised state, visible,
// focused. Each request's failure is ignored.
void show_main_window(janela::App& app);

// Sets the mission workers' stop flag and waits for the task starts under
// way; the quit paths call it once `mission_work_running` found none.
// Thread: UI, or the one installing an update.
void stop_mission_workers(janela::App& app);

// Stops the mission workers, then saves every pane's output and ends every
// terminal. Thread: UI, or the one installing an update.
void shutdown_cleanup(janela::App& app);

// For a quit: refuses new task starts, then tells whether a task start is
// under way or a closed mission's cleanup is queued or running. Thread: UI.
bool mission_work_running(janela::App& app);
// Refuses new task starts, tells the page the application is ending and asks
// the main window to close again once that work ended, so the window goes
// on drawing meanwhile. Thread: UI.
void close_after_mission_work(janela::App& app);
// As `close_after_mission_work`, for an exit: it asks for the exit again.
// Thread: UI.
void exit_after_mission_work(janela::App& app);

// Cancels the live catalogue's running probe and stops its thread, then the
// limits refresher.
void stop_usage_probe(janela::App& app);

void on_second_instance(janela::App& app, const janela::SecondLaunch& launch);

void handle_window_event(janela::App& app, const AppHooks& hooks, const std::string& label, janela::WindowEvent& event);

void run_event_handler(janela::App& app, const AppHooks& hooks, janela::RunEvent event);

}  // namespace morvik::app
