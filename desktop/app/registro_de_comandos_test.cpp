#include "desktop/app/registro_de_comandos.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/comandos/tabela.hpp"
#include "desktop/comandos/test_frame.hpp"

namespace morvik::app {
namespace {

std::vector<std::string> commands_without_body(comandos::Recurso recurso) {
  comandos::test::TestFrame frame;
  registrar_comandos(frame.comandos);
  std::vector<std::string> without_body;
  for (const auto& c : comandos::tabela_de_comandos()) {
    if (c.recurso == recurso && !frame.comandos.registered(c.nome)) without_body.emplace_back(c.nome);
  }
  return without_body;
}

// The UI calls a command of a feature only while `recursos` says the feature
// is there; any other command it may call at any time, so each needs a body.
TEST(CommandRegistry, EveryCommandOutsideAFeatureHasABody) {
  EXPECT_EQ(commands_without_body(comandos::Recurso::nucleo), std::vector<std::string>{});
}

// A feature whose back end is built is shown only when none of its bodies is missing.
TEST(CommandRegistry, TheBrowserToolsHaveEveryBody) {
  EXPECT_EQ(commands_without_body(comandos::Recurso::navegador), std::vector<std::string>{});
}

// Missions and the maestro's preferences show once every command they call has one.
TEST(CommandRegistry, TheMaestroHasEveryBody) {
  EXPECT_EQ(commands_without_body(comandos::Recurso::maestro), std::vector<std::string>{});
}

}  // namespace
}  // namespace morvik::app
