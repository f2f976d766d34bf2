/*
 * Keeps the tray icon in step with the start-at-login entry and turns clicks on it into window
 * actions. The command and the start-up path both change or read the entry first, then let its
 * status decide whether the icon is wanted, and post `tray_sync` to create or remove it. New limit
 * lists are posted the same way, each with its own copy, to rebuild the menu and tooltip. The
 * handlers and posted work hold `app` by reference, so it must outlive them.
 */
#include "desktop/bandeja/medidor.hpp"

#include <chrono>

#include "core/base/log.hpp"
#include "desktop/bandeja/menu_bandeja.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/limites/comandos_limites.hpp"

namespace morvik::bandeja {
namespace {

constexpr const char* kMain = "main";
constexpr const char* kAlvo = "app_lib::bandeja::tray";
// Installed beside the executable.
constexpr const char* kArquivoIcone = "morvik.svg";

// Prefers the application state's clock and falls back to the system's when that state is not
// managed. A time before 1970 becomes 0, so callers never see a negative one.
std::int64_t agora(janela::App& app) {
  if (auto st = app.managed().get<estado::AppState>()) return std::max<std::int64_t>(0, st->clock.unix_seconds());
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(0, s.count());
}

std::vector<usage::LimiteProvedor> lista_limites_bandeja(janela::App& app) {
  if (auto lim = app.managed().get<limites::LimitesState>()) return limites::lista_limites(*lim);
  // An empty list still gives a usable menu: the "no reading" line and the actions.
  return {};
}

std::string arquivo_do_icone(janela::App& app) {
  auto st = app.managed().get<estado::AppState>();
  if (!st || st->exe_path.empty()) return {};
  const auto icone = st->exe_path.parent_path() / kArquivoIcone;
  std::error_code erro;
  // The overload taking an error code returns false on failure instead of throwing, so an icon
  // file that is missing or cannot be examined gives an empty path.
  return std::filesystem::is_regular_file(icone, erro) ? icone.string() : std::string();
}

Resultado<void> criar_icone_medidor(janela::App& app) {
  const auto lista = lista_limites_bandeja(app);
  janela::TrayIcon icone{
      .id = kIconeMedidor,
      .title = "Morvik",
      .tooltip = texto_dica_bandeja(lista),
      .icon_file = arquivo_do_icone(app),
      .menu = tray_usage_menu(lista, agora(app)),
  };
  janela::TrayHandlers handlers{
      .menu_chosen = [&app](const std::string& id) { tratar_menu_bandeja(app, id); },
      .activated = [&app] { janela::bring_to_front(app.windows(), kMain); },
      // The desktop's tray left: a window hidden behind the icon would be out
      // of reach, so it comes back.
      .lost =
          [&app] {
            log::warn(kAlvo, "bandeja: a bandeja do sistema saiu; o ícone foi removido");
            janela::bring_to_front(app.windows(), kMain);
            // The same notice `tray_sync` ends with; it is sent here because the icon went without
            // passing through there.
            limites::limites_ao_mudar_bandeja(app);
          },
  };
  return app.windows().tray_create(icone, std::move(handlers));
}

void aplicar_menu_bandeja(janela::App& app, const std::vector<usage::LimiteProvedor>& lista) {
  auto& windows = app.windows();
  // Asked again although `atualizar_bandeja` already did: the icon can go between the post and
  // this run.
  if (!windows.tray_exists(kIconeMedidor)) return;
  if (auto menu = windows.tray_set_menu(kIconeMedidor, tray_usage_menu(lista, agora(app))); !menu) {
    log::warn(kAlvo, "bandeja: não montei o menu ({:?})", menu.error().texto);
  }
  // The tooltip only repeats the menu.
  (void)windows.tray_set_tooltip(kIconeMedidor, texto_dica_bandeja(lista));
}

}  // namespace

bool bandeja_medidor_ativa(janela::App& app) { return app.windows().tray_exists(kIconeMedidor); }

void tray_sync(janela::App& app, bool ligar, bool esconder_main) {
  auto& windows = app.windows();
  // The icon itself is the only record of the state, so a repeated call with the same `ligar`
  // creates and removes nothing.
  const bool existe = windows.tray_exists(kIconeMedidor);
  if (ligar && !existe) {
    // The window is hidden only once the icon was really created; hidden after a failure, it would
    // have no icon to bring it back.
    if (auto criado = criar_icone_medidor(app); !criado) {
      log::warn(kAlvo, "bandeja: não criei o ícone ({:?})", criado.error().texto);
    } else if (esconder_main && windows.has_window(kMain)) {
      // A window that cannot be hidden stays in view, which loses nothing.
      (void)windows.hide(kMain);
    }
  } else if (!ligar && existe) {
    windows.tray_remove(kIconeMedidor);
    janela::bring_to_front(windows, kMain);
  }
  // Runs on each path, even when creation failed or nothing changed.
  limites::limites_ao_mudar_bandeja(app);
}

void aplicar_medidor(janela::App& app, bool ligar) { aplicar_medidor_na_partida(app, ligar, false); }

void aplicar_medidor_na_partida(janela::App& app, bool ligar, bool esconder_main) {
  app.post([&app, ligar, esconder_main] { tray_sync(app, ligar, esconder_main); });
}

void atualizar_bandeja(janela::App& app, const std::vector<usage::LimiteProvedor>& lista) {
  if (!bandeja_medidor_ativa(app)) return;
  // The list is captured by value because the work runs later, when the caller's list may be gone.
  app.post([&app, lista] { aplicar_menu_bandeja(app, lista); });
}

// An id that matches none of these, such as the "texto-0" of an information line, does nothing.
void tratar_menu_bandeja(janela::App& app, const std::string& id) {
  if (id == kSair) {
    app.exit();
  } else if (id == kAbrir) {
    janela::bring_to_front(app.windows(), kMain);
  } else if (id == kAtualizar) {
    if (auto lim = app.managed().get<limites::LimitesState>()) {
      // The limits show their own failure.
      lim->iniciar_avulsa([&lim = *lim] { (void)limites::limites_atualizar(lim, std::nullopt); });
    }
  } else if (id == kPreferencias) {
    // The window comes forward first, so the preferences do not open in one that is hidden.
    janela::bring_to_front(app.windows(), kMain);
    app.emit(kAbrirPreferencias, std::string("null"));
  }
}

bool medidor_ligado(plataforma::AutostartStatus status) {
  // An entry awaiting approval exists but was switched off outside the program; the meter still
  // counts as on, because its own switch is.
  return status == plataforma::AutostartStatus::registrado || status == plataforma::AutostartStatus::requer_aprovacao;
}

bool aplicar_medidor_inicial(const plataforma::Autostart& autostart, estado::Guarded<store::Store>& store) {
  {
    auto lido = store.lock()->get_app_state(kMedidorInicial);
    // A read that fails is treated like a missing key, so the first start goes ahead.
    if (lido && *lido) return false;
  }
  const auto status = plataforma::autostart_status(autostart);
  // Leaves before the key is written, so a later start that does have start-at-login still gets
  // its first registration.
  if (status == plataforma::AutostartStatus::ausente) return false;
  // Only a switched-off entry is registered. One already registered or awaiting approval is left
  // alone and gives false, yet the key is still written, so later starts do not register again.
  const bool registrou = status == plataforma::AutostartStatus::desligado && plataforma::autostart_enable(autostart);
  // Unsaved, the first start is only offered again.
  (void)store.lock()->set_app_state(kMedidorInicial, "1");
  return registrou;
}

void iniciar_medidor(janela::App& app) {
  auto st = app.managed().get<estado::AppState>();
  if (!st) return;
  const plataforma::Autostart& autostart = *st->autostart;
  if (plataforma::autostart_status(autostart) == plataforma::AutostartStatus::ausente) return;
  (void)aplicar_medidor_inicial(autostart, st->store);
  // Read again, since the first-start step may just have changed it from off to registered.
  const auto status = plataforma::autostart_status(autostart);
  // A stale entry still starts the meter; the next start refreshes it again.
  if (status == plataforma::AutostartStatus::registrado) (void)plataforma::autostart_refresh(autostart);
  aplicar_medidor(app, medidor_ligado(status));
}

void registrar_comandos_do_medidor(comandos::Comandos& c) {
  using comandos::app_handle;
  using comandos::arg;
  using comandos::estado;
  c.add(
      "medidor_estado",
      [](estado::AppState& st) -> std::string {
        return plataforma::autostart_status_name(plataforma::autostart_status(*st.autostart));
      },
      estado<estado::AppState>());
  c.add(
      "medidor_set",
      [](janela::App& app, estado::AppState& st, bool ligado) -> Resultado<std::string> {
        const auto& autostart = *st.autostart;
        auto feito = ligado ? plataforma::autostart_enable(autostart) : plataforma::autostart_disable(autostart);
        // On failure the icon is not touched, so it goes on matching the entry.
        if (!feito) return std::unexpected(feito.error());
        // The status is read back and not assumed: enabling an entry the user hid can still give
        // `requer_aprovacao`, which the page has to be told.
        const auto status = plataforma::autostart_status(autostart);
        aplicar_medidor(app, medidor_ligado(status));
        return std::string(plataforma::autostart_status_name(status));
      },
      app_handle, estado<estado::AppState>(), arg<bool>("ligado"));
  // The page asks before a close that ends the terminals, and not before one that only hides the window.
  c.add(
      "fechar_so_esconde", [](janela::App& app) { return bandeja_medidor_ativa(app); }, app_handle);
}

}  // namespace morvik::bandeja
