#include "core/usage/tela_sonda.hpp"

#include <variant>

namespace morvik::usage {

void registrar_evento_sonda(TelaSonda& tela, pty::PtyEvent evento, const Clock& relogio) {
  std::lock_guard lock(tela.mutex);
  if (const auto* saida = std::get_if<pty::PtyOutput>(&evento)) {
    if (tela.parser) tela.parser->alimentar(saida->text);
    tela.bytes_recebidos += saida->text.size();
    tela.ultima_saida = relogio.steady_now();
  } else {
    tela.encerrada = true;
  }
  // Woken under the lock, so a waiter sees the new state as soon as it runs.
  tela.mudou.notify_all();
}

}  // namespace morvik::usage
