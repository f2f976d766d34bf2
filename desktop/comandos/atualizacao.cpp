/*
 * Connects the page to the update service with two commands, one answering with the current status
 * and one starting the installation and emitting the statuses it reports as events.
 */
#include "desktop/comandos/atualizacao.hpp"

#include "desktop/atualizacao/servico.hpp"

namespace morvik::comandos {

void registrar_comandos_de_atualizacao(Comandos& c) {
  c.add(
      "atualizacao_estado",
      [](atualizacao::ServicoAtualizacao& servico) {
        const auto status = atualizacao::estado_atualizacao(servico);
        return JsonDe<atualizacao::StatusAtualizacao>{atualizacao::update_status_to_json(status)};
      },
      estado<atualizacao::ServicoAtualizacao>());
  c.add(
      "atualizacao_instalar",
      [](janela::App& app, atualizacao::ServicoAtualizacao& servico) {
        // The callback keeps a reference to `app`, which must therefore outlive the last status
        // reported.
        return atualizacao::instalar_atualizacao(servico, [&app](const atualizacao::StatusAtualizacao& status) {
          app.emit(atualizacao::kEventoAtualizacao, atualizacao::update_status_to_json(status));
        });
      },
      app_handle, estado<atualizacao::ServicoAtualizacao>());
}

}  // namespace morvik::comandos
