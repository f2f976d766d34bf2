#include "desktop/app/window_events.hpp"

#include "core/usage/sonda.hpp"
#include "desktop/app/setup.hpp"
#include "desktop/bandeja/medidor.hpp"
#include "desktop/comandos/compartilhar.hpp"
#include "desktop/ditado/atalho.hpp"
#include "desktop/ditado/comandos_ditado.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/limites/comandos_limites.hpp"
#include "desktop/missoes/missoes.hpp"
#include "desktop/paineis/historico.hpp"

namespace morvik::app {

AppHooks default_hooks() {
  AppHooks hooks;
  hooks.app_setup = [](janela::App& app) { return app_setup(app); };
  hooks.app_state_registered = [](janela::App& app) { return app.managed().get<estado::AppState>() != nullptr; };
  hooks.bandeja_medidor_ativa = [](janela::App& app) { return bandeja::bandeja_medidor_ativa(app); };
  hooks.encerrar_compartilhamento = [](janela::App& app) {
    if (auto st = app.managed().get<estado::AppState>()) comandos::end_sharing(app, *st);
  };
  hooks.shutdown_cleanup = [](janela::App& app) { shutdown_cleanup(app); };
  hooks.mission_work_running = [](janela::App& app) { return mission_work_running(app); };
  hooks.close_after_mission_work = [](janela::App& app) { close_after_mission_work(app); };
  hooks.exit_after_mission_work = [](janela::App& app) { exit_after_mission_work(app); };
  hooks.atalho_ditado = [](janela::App& app, bool focused) { ditado::atalho_ditado(app, focused); };
  hooks.lancar_leitura_inicial_limites = [](janela::App& app, bool focused) {
    limites::lancar_leitura_inicial_limites(app, focused);
  };
  hooks.stop_usage_probe = [](janela::App& app) { stop_usage_probe(app); };
  hooks.stop_terminals = [](janela::App& app) {
    stop_mission_workers(app);
    if (auto st = app.managed().get<estado::AppState>()) st->stop_terminals();
  };
  hooks.liberar_ditado = [](janela::App& app) { ditado::liberar_ditado(app); };
  return hooks;
}

void stop_mission_workers(janela::App& app) {
  if (auto workers = app.managed().get<missoes::MissionWorkers>()) workers->stop();
}

void shutdown_cleanup(janela::App& app) {
  // A task start under way would start its agent after the terminals ended.
  stop_mission_workers(app);
  if (auto st = app.managed().get<estado::AppState>()) paineis::shutdown_cleanup(*st);
}

bool mission_work_running(janela::App& app) {
  const auto workers = app.managed().get<missoes::MissionWorkers>();
  if (!workers) return false;
  // First, so that no start begins once none was found running.
  workers->refuse_starts();
  return workers->busy();
}

namespace {

void after_mission_work(janela::App& app, std::function<void(janela::App&)> then) {
  const auto workers = app.managed().get<missoes::MissionWorkers>();
  if (!workers) return;
  workers->refuse_starts();
  app.emit_to(kMainWindow, kEncerrando, "null");
  workers->when_idle([any = app.any_thread(), then = std::move(then)] { any->on_ui_thread(then); });
}

}  // namespace

void close_after_mission_work(janela::App& app) {
  // A window already gone needs nothing more.
  after_mission_work(app, [](janela::App& app) { (void)app.close_confirmed(kMainWindow); });
}

void exit_after_mission_work(janela::App& app) {
  after_mission_work(app, [](janela::App& app) { app.exit(); });
}

void stop_usage_probe(janela::App& app) {
  if (auto catalogo = app.managed().get<agents::CatalogoThread>()) catalogo->parar();
  if (auto st = app.managed().get<estado::AppState>()) {
    std::shared_ptr<usage::SessaoSonda> sessao;
    {
      std::lock_guard lock(st->catalogue_probe->mutex);
      sessao = std::move(st->catalogue_probe->sessao);
    }
    if (sessao) sessao->cancelar_sonda();
  }
  limites::parar_atualizador_limites(app);
}

void show_main_window(janela::App& app) { janela::bring_to_front(app.windows(), kMainWindow); }

void on_second_instance(janela::App& app, const janela::SecondLaunch&) { show_main_window(app); }

void handle_window_event(janela::App& app, const AppHooks& hooks, const std::string& label,
                         janela::WindowEvent& event) {
  using Kind = janela::WindowEventKind;
  if (label == kMainWindow) {
    switch (event.kind) {
      case Kind::focus_changed:
        hooks.atalho_ditado(app, event.focused);
        hooks.lancar_leitura_inicial_limites(app, event.focused);
        return;
      case Kind::resized:
      case Kind::minimized_changed: hooks.lancar_leitura_inicial_limites(app, false); return;
      case Kind::close_requested: {
        const bool confirmed = app.take_confirmed_close(kMainWindow);
        if (hooks.bandeja_medidor_ativa(app)) {
          event.keep_open = true;
          // A window already hidden or gone needs nothing more.
          (void)app.windows().hide(kMainWindow);
          return;
        }
        // A page that is gone, or does not listen yet, would never answer:
        // the close then goes on as one the page agreed to. One that listens
        // but is frozen is closed without it once the bound passed or the
        // close is asked again.
        if (!confirmed && app.listens(kMainWindow, kFecharPedido)) {
          event.keep_open = true;
          app.hand_close_to_page(kMainWindow, kFecharPedido, kPrazoDoFecharPedido);
          return;
        }
        if (hooks.mission_work_running(app)) {
          // Waiting for a task start or a closed tab's cleanup here would
          // freeze the window until it ends: it stays, drawing, and closes
          // once it ended.
          event.keep_open = true;
          hooks.close_after_mission_work(app);
          return;
        }
        hooks.encerrar_compartilhamento(app);
        // A window already gone needs nothing more.
        if (app.windows().has_window(kSharingWindow)) (void)app.windows().destroy(kSharingWindow);
        hooks.shutdown_cleanup(app);
        return;
      }
      case Kind::destroyed:
      case Kind::page_ended: return;
    }
  }
  if (label == kSharingWindow && event.kind == Kind::close_requested) hooks.encerrar_compartilhamento(app);
}

void run_event_handler(janela::App& app, const AppHooks& hooks, janela::RunEvent event) {
  switch (event) {
    case janela::RunEvent::exit_requested:
      if (!hooks.app_state_registered(app)) return;
      if (hooks.mission_work_running(app)) {
        // As for the window's close: waiting here would freeze the window.
        // A second request meanwhile only waits for the same end.
        app.postpone_exit();
        hooks.exit_after_mission_work(app);
        return;
      }
      hooks.shutdown_cleanup(app);
      return;
    case janela::RunEvent::exit:
      hooks.stop_usage_probe(app);
      hooks.liberar_ditado(app);
      // Before the App and its managed objects go: terminal threads reach them.
      hooks.stop_terminals(app);
      return;
  }
}

}  // namespace morvik::app
