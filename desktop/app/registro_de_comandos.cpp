#include "desktop/app/registro_de_comandos.hpp"

#include "desktop/comandos/constantes.hpp"

namespace morvik::app {

void registrar_comandos(comandos::Comandos& comandos) {
  comandos::registrar_comandos_constantes(comandos);
}

}  // namespace morvik::app
