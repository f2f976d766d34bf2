#include "desktop/comandos/assistentes.hpp"

#include <fmt/format.h>

#include <optional>

#include "core/agents/lista_assistentes.hpp"
#include "core/agents/projeto_exemplo.hpp"
#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/pastas.hpp"

namespace morvik::comandos {
namespace {

// The path is read again on every call, so an assistant installed while we
// run shows up without a restart; asked `deNovo` (the user checks again after
// adding one to a profile), the login shell is asked again too. Runs on a
// pool: the first listing waits for the login shell's first answer.
std::vector<agents::Assistente> assistentes_listar(std::optional<bool> de_novo) {
  return agents::list_assistants(de_novo.value_or(false) ? plataforma::refresh_path_asking_the_login_shell_again()
                                                         : plataforma::refresh_path_from_registry());
}

Resultado<std::string> exemplo_criar() {
  const auto home = plataforma::home_dir();
  if (!home) return falha(tr("pasta do usuário desconhecida", "user folder not found"));
  const auto made = agents::create_example_project(*home / "Morvik");
  if (!made) {
    const auto reason = erro_io_para_texto(made.error());
    return falha(is_english() ? fmt::format("Could not create the sample project: {}", reason)
                              : fmt::format("Não consegui criar o projeto de exemplo: {}", reason));
  }
  return utf8_lossy(made->native());
}

}  // namespace

void registrar_comandos_de_assistentes(Comandos& c) {
  c.add("assistentes_listar", assistentes_listar, arg<std::optional<bool>>("deNovo"));
  c.add("exemplo_criar", exemplo_criar);
}

}  // namespace morvik::comandos
