#include "core/coordenacao/entrada.hpp"

#include <iostream>

#include "core/base/idioma.hpp"

namespace morvik::coordenacao {

int run_coordination_command(const std::vector<std::string>& args) {
  idioma_do_ambiente();
  (void)args;
  std::cerr << tr("uso: morvik quadro|vez ...", "usage: morvik quadro|vez ...") << '\n';
  return 2;
}

Resultado<void> mcp_stdio_loop(std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
  }
  if (in.bad() || !out) return falha("erro de entrada/saída");
  return {};
}

}  // namespace morvik::coordenacao
