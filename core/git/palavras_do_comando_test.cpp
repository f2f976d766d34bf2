/*
 * Runs palavras_do_comando over two tables of shell commands, one it must split and one it must
 * refuse. For the first, words_of turns the result into two plain lists of strings, which are
 * compared with the row's own lists, so a missing, extra or reordered word fails as surely as a
 * wrong one. For the second, a row passes when the result is an error with some text.
 */
#include "core/git/palavras_do_comando.hpp"

#include <gtest/gtest.h>

namespace morvik::git {
namespace {

// Both lists run in step: the same index in each is the same word, and an empty pattern holds the
// place of a word that has none.
struct Words {
  std::vector<std::string> texts;
  std::vector<std::string> patterns;
};

Words words_of(const std::vector<PalavraDoComando>& words) {
  Words out;
  for (const auto& word : words) {
    out.texts.push_back(word.texto);
    out.patterns.push_back(word.padrao);
  }
  return out;
}

// In the row `sh "./[x]"*` the quoted brackets and the bare star join into one word: its text is
// `./[x]*`, while its pattern is `./\[x\]*`, where only the star still matches freely.
TEST(CommandWords, AreReadAsShReadsThem) {
  const struct {
    const char* name;
    const char* command;
    std::vector<std::string> texts;
    std::vector<std::string> patterns;
  } cases[] = {
      {"blanks", "sh  ./limpa.sh\t%f", {"sh", "./limpa.sh", "%f"}, {"", "", ""}},
      {"double quotes keep a space", R"(sh "./my script.sh")", {"sh", "./my script.sh"}, {"", ""}},
      {"single quotes keep everything", R"(sh './a \"b'"c")", {"sh", R"(./a \"bc)"}, {"", ""}},
      {"a backslash escapes one character", R"(sh ./my\ script.sh)", {"sh", "./my script.sh"}, {"", ""}},
      {"inside double quotes only some escape", R"("a\b\"c")", {R"(a\b"c)"}, {""}},
      {"operators end words", "a;./b|./c&&./d>out", {"a", "./b", "./c", "./d", "out"}, {"", "", "", "", ""}},
      {"a pattern", "sh ./limp?.sh", {"sh", "./limp?.sh"}, {"", "./limp?.sh"}},
      {"a quoted pattern character is literal", R"(sh "./[x]"*)", {"sh", "./[x]*"}, {"", R"(./\[x\]*)"}},
      {"a quoted pattern alone is no pattern", "sh './*.sh'", {"sh", "./*.sh"}, {"", ""}},
      {"a lone dollar is a character", "sh ./a$ b", {"sh", "./a$", "b"}, {"", "", ""}},
      {"a quoted variable is text", "sh './$HOME.sh'", {"sh", "./$HOME.sh"}, {"", ""}},
      {"a shell given a script", "sh -e ./limpa.sh", {"sh", "-e", "./limpa.sh"}, {"", "", ""}},
      {"a group in braces is no expansion", "f() { ./a.sh; }; f", {"f", "{", "./a.sh", "}", "f"}, {"", "", "", "", ""}},
      {"an empty quoted word", R"(a "" b)", {"a", "", "b"}, {"", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto words = palavras_do_comando(c.command);
    // Must stop here on an error, since the words are dereferenced next; that ends the whole test,
    // so later rows do not run.
    ASSERT_TRUE(words) << words.error().texto;
    const Words got = words_of(*words);
    EXPECT_EQ(got.texts, c.texts);
    EXPECT_EQ(got.patterns, c.patterns);
  }
}

// Each row must be refused as a whole: `cd tools && sh limpa.sh` splits into words well enough,
// but limpa.sh would then be looked for in the wrong folder.
TEST(CommandWords, WhatNoFileStandsForIsAnError) {
  const struct {
    const char* name;
    const char* command;
  } cases[] = {
      {"a command substitution", "sh $(cat quem)"},
      {"one inside double quotes", "sh \"$(cat quem)\""},
      {"a backquote", "sh `cat quem`"},
      {"arithmetic", "sh ./$((1+1)).sh"},
      {"a brace expansion", "sh ./{a,b}.sh"},
      {"a sequence by braces", "sh ./{1..3}.sh"},
      {"an unclosed quote", R"(sh "./a.sh)"},
      {"a variable in a path", "sh $HOME/x.sh"},
      {"one in braces, quoted", "sh \"${TMP}/y\""},
      {"a change of folder", "cd tools && sh limpa.sh"},
      {"pushd", "pushd tools; sh limpa.sh"},
      {"a shell's -c text", "sh -c 'cd tools && sh limpa.sh'"},
      {"bash by its path, options first", "/bin/bash -ec ./limpa.sh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto words = palavras_do_comando(c.command);
    ASSERT_FALSE(words);
    // The wording is left free; only an empty message fails.
    EXPECT_FALSE(words.error().texto.empty());
  }
}

}  // namespace
}  // namespace morvik::git
