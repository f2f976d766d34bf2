#pragma once
#include <chrono>

#include "core/base/evento.hpp"

namespace morvik::comandos {
class Comandos;
}

namespace morvik::app {

// The window manager asked to close the main window (Alt+F4, the taskbar):
// its page asks the user first, as for its own close button, and closes it.
// A page that does not listen for it (gone, or not yet started) is not asked.
inline constexpr Evento<SemCarga> kFecharPedido{"janela-fechar-pedido"};

// How long the page has to say it has that request, which it does before it
// asks anything: one that has not is frozen, and the application ends
// without it. Only the page's taking of the event is bound, never the
// user's answer to its question.
inline constexpr std::chrono::milliseconds kPrazoDoFecharPedido{5000};

// `janela_fechar_recebido`: the page says it has the request.
void registrar_comandos_de_fechar(comandos::Comandos& comandos);

}  // namespace morvik::app
