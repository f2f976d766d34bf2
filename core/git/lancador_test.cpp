// A driver of the user's that is plain words starts without sh; one that
// really is shell, or that git fills in, is left to sh.
#include "core/git/lancador.hpp"

#include <gtest/gtest.h>

#include "core/plataforma/ambiente.hpp"
#include "tests/support/env.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::git {
namespace {

TEST(PlainWords, AreTheWordsShWouldMake) {
  test::EnvGuard env;
  env.set("HOME", "/home/quem");
  const auto tr = plataforma::which_with_pathext("tr", plataforma::environment_variable("PATH").value_or(""));
  ASSERT_TRUE(tr);
  const struct {
    const char* command;
    std::optional<std::vector<std::string>> words;
    std::string program;
  } rows[] = {
      {"tr a-z A-Z", std::vector<std::string>{"tr", "a-z", "A-Z"}, tr->string()},
      {"  tr\ta-z\nA-Z ", std::vector<std::string>{"tr", "a-z", "A-Z"}, tr->string()},
      {"'/opt/meu filtro' --modo=limpo \"dois  espaços\"",
       std::vector<std::string>{"/opt/meu filtro", "--modo=limpo", "dois  espaços"}, "/opt/meu filtro"},
      {"~/bin/limpa -", std::vector<std::string>{"/home/quem/bin/limpa", "-"}, "/home/quem/bin/limpa"},
      {"'~/bin/limpa' -", std::vector<std::string>{"~/bin/limpa", "-"}, ""},
      {"./limpa.sh -", std::vector<std::string>{"./limpa.sh", "-"}, ""},
      {"f#x y", std::vector<std::string>{"f#x", "y"}, ""},
      // git execs these itself.
      {"rev", std::nullopt, ""},
      {"/usr/bin/rev", std::nullopt, ""},
      // More than words: sh is what runs them.
      {"tr a-z A-Z | cat", std::nullopt, ""},
      {"gzip -c %f", std::nullopt, ""},
      {"X=1 tr a b", std::nullopt, ""},
      {"tr $A b", std::nullopt, ""},
      {"\"$HOME/f\" x", std::nullopt, ""},
      {"ls *.txt", std::nullopt, ""},
      {"f x # comentário", std::nullopt, ""},
      {"~quem/f x", std::nullopt, ""},
      {"f 'aberta", std::nullopt, ""},
      {"f a\\ b", std::nullopt, ""},
      {"f > saida", std::nullopt, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    const auto plain = palavras_simples(row.command);
    ASSERT_EQ(plain.has_value(), row.words.has_value());
    if (!plain) continue;
    EXPECT_EQ(plain->palavras, *row.words);
    EXPECT_EQ(plain->programa, row.program);
  }
}

}  // namespace
}  // namespace morvik::git
