#include "desktop/comandos/constantes.hpp"

namespace morvik::comandos {

void registrar_comandos_constantes(Comandos& comandos) {
  comandos.add("plataforma", [] { return std::string("linux"); });
  comandos.add("recursos", [] {
    return JsonText{R"({"maestro":true,"medidor":true,"uso":true,"anexos":true,"ditado":true})"};
  });
  comandos.add("modo_teste", [] { return false; });
}

}  // namespace morvik::comandos
