#pragma once
#include <functional>

#include "core/diagnostico/sobrando.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/diagnostico/relatorio.hpp"

namespace morvik::diagnostico {

// The system services the diagnostics commands reach; tests replace them.
struct ServicosDiagnostico {
  std::function<Listagem()> listar;
  KillOperation encerrar;
  StartTimeOperation inicio_de;
};

// The platform's own: the /proc listing, the tree kill, the start time.
ServicosDiagnostico servicos_do_sistema();

// `diagnostico_coletar`, `diagnostico_texto` and `diagnostico_encerrar`, on
// the blocking pool.
void registrar_comandos_de_diagnostico(comandos::Comandos& comandos,
                                       ServicosDiagnostico servicos = servicos_do_sistema());

}  // namespace morvik::diagnostico
