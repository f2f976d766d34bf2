#include "desktop/comandos/git_resumo.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::comandos {
namespace {

struct GitSummary : ::testing::Test {
  morvik::test::GitEnvironment git_env;
  morvik::test::TempDir data;
  test::TestFrame frame;
  std::shared_ptr<estado::AppState> st = estado::test::make_app_state(data);

  GitSummary() {
    frame.app.managed().manage(st);
    registrar_comandos_de_git(frame.comandos);
  }
  std::string call(const std::filesystem::path& dir) {
    return frame.call(fmt::format(R"({{"cmd":"git_resumo","args":{}}})", nlohmann::json{{"dir", dir.string()}}.dump()));
  }
};

TEST_F(GitSummary, AnswersTheRepositoryStateOnTheTaskPool) {
  morvik::test::GitRepo origin;
  origin.commit({{"a.txt", "a\n"}});
  morvik::test::GitRepo clone(origin, "clone");
  origin.commit({{"a.txt", "da origem\n"}});
  clone.commit({{"c.txt", "1\n"}});
  clone.commit({{"d.txt", "2\n"}});
  clone.git({"fetch", "-q"});
  clone.write(".morvik/nota.txt", "só do programa\n");
  EXPECT_EQ(call(clone.path()), R"(ok {"branch":"main","alteracoes":false,"a_frente":2,"atras":1})");

  morvik::test::TempDir plain;
  EXPECT_EQ(call(plain.path()), "ok null");
}

TEST_F(GitSummary, AClaimedFolderAnswersTheCachedSummaryWithoutGit) {
  morvik::test::GitRepo repo;
  repo.commit({{"a.txt", "a\n"}});
  {
    auto busy = st->git_busy.claim(repo.path());
    ASSERT_TRUE(busy);
    EXPECT_EQ(call(repo.path()), "ok null");
  }
  const std::string clean = R"(ok {"branch":"main","alteracoes":false,"a_frente":null,"atras":null})";
  EXPECT_EQ(call(repo.path()), clean);

  repo.write("b.txt", "novo\n");
  auto busy = st->git_busy.claim(repo.path());
  ASSERT_TRUE(busy);
  EXPECT_EQ(call(repo.path() / ""), clean);
}

}  // namespace
}  // namespace morvik::comandos
