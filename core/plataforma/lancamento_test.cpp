/*
 * Checks quoting and argument passing by running real shells and comparing their output, and the
 * choice of shell against a temporary PATH.
 */
#include "core/plataforma/lancamento.hpp"

#include <gtest/gtest.h>

#include "core/plataforma/executar.hpp"
#include "tests/support/env.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::plataforma {
namespace {

TEST(Lancamento, ShellQuoteSurvivesARealShell) {
  const char* texts[] = {"", "it's", "a b", "$HOME `id` \"q\" \\n", "''", "line\nbreak", "\xE2\x80\x99", "*"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // `printf %s` adds no newline and leaves backslashes in its argument alone, so the output must
    // equal the text byte for byte.
    const auto run = run_program("sh", {"-c", "printf %s " + shell_quote(text)});
    ASSERT_TRUE(run) << run.error().texto;
    EXPECT_EQ(run->out, text);
  }
  EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
}

TEST(Lancamento, BashCommandTakesAppendedWordsAsParameters) {
  auto command = bash_command("zd-preparo() { printf '%s|' \"$@\"; }; zd-preparo \"$@\"");
  // Bash takes the first word after the script as $0, so "zd-preparo" is missing from "$@" and
  // three words are printed. The `;rm` stays plain text.
  command.args.insert(command.args.end(), {"zd-preparo", "claude", "a b", "$x;rm"});
  const auto run = run_program(command.program, command.args);
  ASSERT_TRUE(run) << run.error().texto;
  EXPECT_EQ(run->out, "claude|a b|$x;rm|");
}

TEST(Lancamento, LaunchSpecPassesArgumentsUntouched) {
  const auto spec = launch_spec("/opt/bin/tool.cmd", {"a\nb", "50%!"});
  EXPECT_EQ(spec, (LaunchSpec{"/opt/bin/tool.cmd", {"a\nb", "50%!"}, {}}));
}

TEST(Lancamento, DefaultShellIsProbedOnce) {
  test::TempDir dir;
  test::write_script(dir / "pwsh", "exit 0");
  test::EnvGuard env;
  env.set("PATH", dir.path().string());
  env.set("SHELL", "/bin/zsh-of-the-user");
  // This must be the first call of default_shell in the process: an earlier one would already have
  // fixed the result under another PATH.
  EXPECT_EQ(default_shell(), (ShellCommand{(dir / "pwsh").string(), {"-NoLogo"}}));
  std::filesystem::remove(dir / "pwsh");
  EXPECT_EQ(default_shell().program, (dir / "pwsh").string());
}

}  // namespace
}  // namespace morvik::plataforma
