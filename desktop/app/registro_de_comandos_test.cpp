#include "desktop/app/registro_de_comandos.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/comandos/tabela.hpp"
#include "desktop/comandos/test_frame.hpp"

namespace morvik::app {
namespace {

// The UI calls a command of a feature only while `recursos` says the feature
// is there; any other command it may call at any time, so each needs a body.
TEST(CommandRegistry, EveryCommandOutsideAFeatureHasABody) {
  comandos::test::TestFrame frame;
  registrar_comandos(frame.comandos);
  std::vector<std::string> without_body;
  for (const auto& c : comandos::tabela_de_comandos()) {
    if (c.recurso == comandos::Recurso::nucleo && !frame.comandos.registered(c.nome)) without_body.emplace_back(c.nome);
  }
  EXPECT_EQ(without_body, std::vector<std::string>{});
}

}  // namespace
}  // namespace morvik::app
