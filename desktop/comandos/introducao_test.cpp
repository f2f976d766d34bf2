/*
 * Follows the introduction's two commands through the JSON frame on a fresh store. The project
 * commands are registered as well, because whether the introduction shows depends on both the
 * finished mark and the number of projects stored.
 */
#include "desktop/comandos/introducao.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "desktop/comandos/projetos.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::comandos {
namespace {

struct Introduction : ::testing::Test {
  morvik::test::TempDir data;
  morvik::test::TempDir folders;
  test::TestFrame frame;
  std::shared_ptr<estado::AppState> st;

  Introduction() {
    set_global_language(false);
    st = estado::test::make_app_state(data);
    // The commands receive their AppState from what the app manages, so it is handed over before
    // any call.
    frame.app.managed().manage(st);
    registrar_comandos_de_projetos(frame.comandos);
    registrar_comandos_de_introducao(frame.comandos);
  }
  std::string call(const std::string& cmd, const std::string& args = "{}") {
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
};

TEST_F(Introduction, ShowsOnAFreshInstallUntilFinishedForGood) {
  EXPECT_EQ(call("introducao_estado"), R"(ok {"mostrar":true,"concluida":false})");
  EXPECT_EQ(call("introducao_concluir"), "ok null");
  EXPECT_EQ(call("introducao_estado"), R"(ok {"mostrar":false,"concluida":true})");
  // Finishing a second time is accepted and changes nothing.
  EXPECT_EQ(call("introducao_concluir"), "ok null");
  EXPECT_EQ(call("introducao_estado"), R"(ok {"mostrar":false,"concluida":true})");
}

TEST_F(Introduction, NeverShowsToSomeoneWhoHasOpenedAProjectEvenAfterClosingIt) {
  std::filesystem::create_directories(folders / "alfa");
  ASSERT_TRUE(call("open_project", nlohmann::json{{"path", (folders / "alfa").string()}}.dump()).starts_with("ok "));
  // The project just opened is the first in a new store, hence id 1.
  ASSERT_TRUE(call("close_project", R"({"id":1})").starts_with("ok "));
  // Closing leaves the project in the store's count, so `mostrar` is false although `concluida`
  // was never set.
  EXPECT_EQ(call("introducao_estado"), R"(ok {"mostrar":false,"concluida":false})");
}

}  // namespace
}  // namespace morvik::comandos
