/*
 * Registers the one command that opens the autostart folder and passes on the platform call's
 * result.
 */
#include "desktop/comandos/itens_de_inicio.hpp"

#include "core/plataforma/autostart.hpp"

namespace morvik::comandos {

void registrar_itens_de_inicio(Comandos& c) {
  c.add("abrir_itens_de_inicio", [] { return plataforma::open_startup_folder(); });
}

}  // namespace morvik::comandos
