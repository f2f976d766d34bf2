#pragma once
// The tray meter: the icon "medidor" with the usage lines, which exists
// while start-at-login is on (the two are one switch). Every tray and window
// operation runs on the UI thread; the other entry points post there.
#include <string>
#include <vector>

#include "core/base/evento.hpp"
#include "core/plataforma/autostart.hpp"
#include "core/store/store.hpp"
#include "core/usage/exibicao.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/guarded.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::bandeja {

// The tray asks the main window to show the preferences.
inline constexpr Evento<SemCarga> kAbrirPreferencias{"abrir-preferencias"};

inline constexpr const char* kIconeMedidor = "medidor";
// The application-state key written once the first start registered start-at-login.
inline constexpr const char* kMedidorInicial = "medidor_inicial";

// Whether the icon exists. Any thread.
bool bandeja_medidor_ativa(janela::App& app);

// UI thread: creates the icon when `ligar` and there is none (then hides the
// main window when `esconder_main`), removes it and brings the main window
// back when not `ligar`; then lets the limits refresher know.
void tray_sync(janela::App& app, bool ligar, bool esconder_main);

// Post `tray_sync` to the UI thread.
void aplicar_medidor(janela::App& app, bool ligar);
void aplicar_medidor_na_partida(janela::App& app, bool ligar, bool esconder_main);

// Hands a copy of the list to the icon's menu and tooltip, when it exists.
void atualizar_bandeja(janela::App& app, const std::vector<usage::LimiteProvedor>& lista);

void tratar_menu_bandeja(janela::App& app, const std::string& id);

// The meter is on for these start-at-login states.
bool medidor_ligado(plataforma::AutostartStatus status);

// Registers start-at-login on the very first start (the key absent); true when
// it registered now.
bool aplicar_medidor_inicial(const plataforma::Autostart& autostart, estado::Guarded<store::Store>& store);

// Once per start, off the UI thread: first-start registration, the entry's
// command brought up to date, then the meter switched to the entry's state.
void iniciar_medidor(janela::App& app);

// `medidor_estado`, `medidor_set`, and `fechar_so_esconde`: whether closing
// the main window now only hides it behind the icon.
void registrar_comandos_do_medidor(comandos::Comandos& comandos);

}  // namespace morvik::bandeja
