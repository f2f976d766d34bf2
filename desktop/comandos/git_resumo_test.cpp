/*
 * Runs `git_resumo` through the test frame against real temporary repositories and compares the
 * JSON answers. The fixture shares one AppState between the command and the test, so a test can
 * claim a folder in `git_busy` or look into `command_questions` while the command works on the
 * same state. Together the tests cover a summary, an empty answer, a cached answer and a refusal.
 */
#include "desktop/comandos/git_resumo.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "core/base/pasta_guardada.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::comandos {
namespace {

// Two different paths give this answer: a folder outside a repository, and a claimed folder with
// no summary kept for it yet.
const std::string nothing = R"(ok {"resumo":null,"recusa":null,"pergunta":false})";

// `data` is declared before `st`, so the folder the state was built on is removed only after the
// fixture has let go of the state.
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
    // Doubled braces are literal to fmt, so only the last pair is filled in. Building the
    // arguments with the JSON library escapes whatever the temporary path contains.
    return frame.call(fmt::format(R"({{"cmd":"git_resumo","args":{}}})", nlohmann::json{{"dir", dir.string()}}.dump()));
  }
};

TEST_F(GitSummary, AnswersTheRepositoryStateOnTheTaskPool) {
  morvik::test::GitRepo origin;
  origin.commit({{"a.txt", "a\n"}});
  morvik::test::GitRepo clone(origin, "clone");
  // The histories part after the clone is made: one more commit here and two in the clone. The
  // fetch brings the origin's commit in without merging it, hence `a_frente` 2 and `atras` 1.
  origin.commit({{"a.txt", "da origem\n"}});
  clone.commit({{"c.txt", "1\n"}});
  clone.commit({{"d.txt", "2\n"}});
  clone.git({"fetch", "-q"});
  // This file is untracked, yet `alteracoes` is expected to stay false: what lies under ".morvik"
  // must not count as a change.
  clone.write(".morvik/nota.txt", "só do programa\n");
  EXPECT_EQ(
      call(clone.path()),
      R"(ok {"resumo":{"branch":"main","alteracoes":false,"a_frente":2,"atras":1},"recusa":null,"pergunta":false})");

  morvik::test::TempDir plain;
  EXPECT_EQ(call(plain.path()), nothing);
}

TEST_F(GitSummary, AClaimedFolderAnswersTheCachedSummaryWithoutGit) {
  morvik::test::GitRepo repo;
  repo.commit({{"a.txt", "a\n"}});
  {
    // The claim lasts until the closing brace. Without this scope the call after it would still
    // find the folder busy and never reach git.
    auto busy = st->git_busy.claim(repo.path());
    ASSERT_TRUE(busy);
    EXPECT_EQ(call(repo.path()), nothing);
  }
  const std::string clean =
      R"(ok {"resumo":{"branch":"main","alteracoes":false,"a_frente":null,"atras":null},"recusa":null,"pergunta":false})";
  // This call gets the claim, runs git and stores the summary that the last step expects back.
  EXPECT_EQ(call(repo.path()), clean);

  // A fresh status would now report a change, so getting the old answer shows that git did not
  // run.
  repo.write("b.txt", "novo\n");
  auto busy = st->git_busy.claim(repo.path());
  ASSERT_TRUE(busy);
  // Appending an empty path adds a trailing slash. The cache key drops it again, so "/p/" finds
  // the entry stored for "/p".
  EXPECT_EQ(call(repo.path() / ""), clean);
}

// Under the barrier git is never refused for what the repository names: the
// bar shows the branch, and no question is held.
TEST_F(GitSummary, WhatTheRepositoryNamesUnderTheBarrierStillShowsTheBranch) {
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"inventado.programa", "exit 1"},
      {"filter.x.clean", "cat $(echo x)"},
      {"merge.x.driver", "./junta %O %A %B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Each case has a repository of its own, so no setting carries over to the next one.
    morvik::test::GitRepo repo;
    repo.commit({{"a.txt", "a\n"}});
    repo.git({"config", c.key, c.value});
    EXPECT_EQ(
        call(repo.path()),
        R"(ok {"resumo":{"branch":"main","alteracoes":false,"a_frente":null,"atras":null},"recusa":null,"pergunta":false})");
    EXPECT_FALSE(st->command_questions.lock()->contains(repo.path()));
  }
}

// Where git may not read the folder the bar says why, whole; "Allow" lifts
// none of these, so the bar offers no question for them.
TEST_F(GitSummary, ARefusedRepositoryAnswersWhyInPlaceOfTheSummary) {
  const struct {
    const char* name;
    std::function<void(const morvik::test::GitRepo&)> shape;
    const char* reason;
  } cases[] = {
      {"a work tree elsewhere",
       [](const morvik::test::GitRepo& r) {
         // Git resolves a relative `core.worktree` from the ".git" folder, so "../outra" means
         // "outra" inside the project.
         r.write("outra/b.txt", "b\n");
         r.git({"config", "core.worktree", "../outra"});
       },
       "o git deste projeto trabalha fora da pasta do projeto"},
      {"a .git file naming another repository",
       [](const morvik::test::GitRepo& r) {
         r.git({"init", "-q", "outra"});
         // The real ".git" folder has to move away first, because a file cannot be written under a
         // name a folder holds.
         std::filesystem::rename(r / ".git", r / "velho.git");
         r.write(".git", "gitdir: outra/.git\n");
       },
       "o git deste projeto trabalha fora da pasta do projeto"},
      {"a hook too large to read",
       [](const morvik::test::GitRepo& r) {
         r.write(".git/hooks/pre-commit", "#!/bin/sh\n");
         // Grows the hook to one byte past the read limit, the smallest size that is over it.
         std::filesystem::resize_file(r / ".git/hooks/pre-commit", kLimiteDeLeitura + 1);
         // Git ignores a hook that is not executable, so the bit is set to make this one count.
         std::filesystem::permissions(r / ".git/hooks/pre-commit", std::filesystem::perms::owner_all);
       },
       "não foi possível ler os programas que o repositório pede"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    morvik::test::GitRepo repo;
    repo.commit({{"a.txt", "a\n"}});
    c.shape(repo);
    const auto answer = nlohmann::json::parse(call(repo.path()).substr(3));
    ASSERT_TRUE(answer.is_object()) << answer;
    EXPECT_TRUE(answer["resumo"].is_null()) << answer;
    // Looks for the reason as a part of the text, so the refusal may say more around it.
    EXPECT_NE(answer["recusa"].get<std::string>().find(c.reason), std::string::npos) << answer;
    EXPECT_EQ(answer["pergunta"], false);
    EXPECT_FALSE(st->command_questions.lock()->contains(repo.path()));
  }
}

}  // namespace
}  // namespace morvik::comandos
