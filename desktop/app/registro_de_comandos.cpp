#include "desktop/app/registro_de_comandos.hpp"

#include "desktop/comandos/compartilhar.hpp"
#include "desktop/comandos/constantes.hpp"
#include "desktop/comandos/projetos.hpp"

namespace morvik::app {

void registrar_comandos(comandos::Comandos& comandos) {
  comandos::registrar_comandos_constantes(comandos);
  comandos::registrar_comandos_de_projetos(comandos);
  comandos::registrar_comandos_de_compartilhamento(comandos);
}

}  // namespace morvik::app
