// What the diagnostics say the barrier lets start for the user's own
// configuration: sh for the drivers that really are shell or that git fills
// in, never for plain words.
#include "core/git/interpretadores_do_usuario.hpp"

#include <gtest/gtest.h>

#include "tests/support/env.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::git {
namespace {

TEST(TheUsersDriversThroughSh, AreThoseThatAreNotPlainWords) {
  test::GitEnvironment git_env;
  test::TempDir home;
  test::EnvGuard env;
  env.set("GIT_CONFIG_GLOBAL", (home.path() / "gitconfig").string());
  test::write_file(home.path() / "gitconfig",
                   "[filter \"a\"]\n\tclean = rev\n\tsmudge = tr a-z A-Z\n"
                   "[filter \"b\"]\n\tclean = gzip -c %f\n"
                   "[merge \"c\"]\n\tdriver = cat %A >/dev/null\n"
                   "[diff \"d\"]\n\ttextconv = tr a-z A-Z | cat\n");
  const auto found = interpretadores_do_usuario(home.path());
  ASSERT_TRUE(found) << found.error().texto;
  EXPECT_EQ(*found,
            (std::vector<InterpretadorDoUsuario>{{"/bin/sh", "filter.b.clean"}, {"/bin/sh", "merge.c.driver"}}));
}

}  // namespace
}  // namespace morvik::git
