/*
 * Checks the constant commands through the same JSON calls a client would send. The fixture
 * registers only these commands, and the tests then give table commands empty bodies, feature by
 * feature, to watch the switches change. The last test checks the table itself.
 */
#include "desktop/comandos/constantes.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/comandos/test_frame.hpp"

namespace morvik::comandos {
namespace {

struct Constants : ::testing::Test {
  test::TestFrame frame;

  Constants() { registrar_comandos_constantes(frame.comandos); }

  // Gives every table command of the feature a body, except `skip`.
  void register_feature(Recurso recurso, std::string_view skip = {}) {
    for (const auto& c : tabela_de_comandos()) {
      if (c.recurso == recurso && c.nome != skip) frame.comandos.add(c.nome, [] {});
    }
  }
  nlohmann::json recursos() {
    // The first three characters are the "ok " prefix, and the rest is the JSON value. A failed
    // EXPECT does not stop the method, so an error answer goes on to the parser, which throws on
    // text that is not JSON.
    const auto answer = frame.call(R"({"cmd":"recursos"})");
    EXPECT_TRUE(answer.starts_with("ok ")) << answer;
    return nlohmann::json::parse(answer.substr(3));
  }
};

TEST_F(Constants, PlatformAndTestMode) {
  EXPECT_EQ(frame.call(R"({"cmd":"plataforma"})"), R"(ok "linux")");
  EXPECT_EQ(frame.call(R"({"cmd":"modo_teste"})"), "ok false");
}

TEST_F(Constants, AFeatureIsOnOnlyOnceEachOfItsCommandsHasABody) {
  EXPECT_EQ(frame.call(R"({"cmd":"recursos"})"),
            R"(ok {"maestro":false,"medidor":false,"uso":false,"anexos":false,"ditado":false,)"
            R"("navegador":false,"atualizacao":false,"diagnostico":false})");

  // Bodies added after `recursos` itself count: the answer is read at each call.
  register_feature(Recurso::uso, "uso_relatorio");
  register_feature(Recurso::navegador);
  register_feature(Recurso::ditado);
  auto on = recursos();
  // Every `uso` command but `uso_relatorio` has a body by now, and that single gap keeps the
  // switch off.
  EXPECT_FALSE(on["uso"]) << "one command of the feature still has no body";
  EXPECT_TRUE(on["navegador"]);
  EXPECT_TRUE(on["ditado"]);
  EXPECT_FALSE(on["maestro"]);

  // Fills the one gap left above; the next call must see it without registering `recursos` again.
  frame.comandos.add("uso_relatorio", [] {});
  EXPECT_TRUE(recursos()["uso"]);
}

// presente() answers true for a feature without rows, so a feature dropped from the table would be
// reported as on. This keeps that case from arising for the eight listed here; a new feature has
// to be added to the list by hand.
TEST_F(Constants, EveryFeatureHasCommandsInTheTable) {
  for (const auto recurso : {Recurso::maestro, Recurso::medidor, Recurso::uso, Recurso::anexos, Recurso::ditado,
                             Recurso::navegador, Recurso::atualizacao, Recurso::diagnostico}) {
    EXPECT_TRUE(std::ranges::any_of(tabela_de_comandos(), [&](const auto& c) { return c.recurso == recurso; }))
        << static_cast<int>(recurso);
  }
}

}  // namespace
}  // namespace morvik::comandos
