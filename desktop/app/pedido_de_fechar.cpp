/*
 * Connects the page's acknowledgement to the application, taking the label from the calling window
 * rather than from the page's arguments.
 */
#include "desktop/app/pedido_de_fechar.hpp"

#include <string>

#include "desktop/comandos/comandos.hpp"

namespace morvik::app {

void registrar_comandos_de_fechar(comandos::Comandos& comandos) {
  comandos.add(
      "janela_fechar_recebido", [](janela::App& app, std::string label) { app.close_received(label); },
      comandos::app_handle, comandos::calling_window);
}

}  // namespace morvik::app
