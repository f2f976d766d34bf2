/*
 * Checks the redaction through its two public functions, mostly with tables of input and expected
 * output run by one shared loop. A table usually leaves out the home or the user, so that a case
 * exercises a single pass while the others find nothing to change. The placeholders depend on the
 * global language, so each table test sets it before the first case.
 */
#include "core/diagnostico/redacao.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "tests/support/env.hpp"

namespace morvik::diagnostico {
namespace {

// An absent `home` or `user` switches off the pass that needs it; the other passes still run.
struct Case {
  const char* name;
  std::string text;
  std::optional<std::string> home;
  std::optional<std::string> user;
  std::string expected;
};

template <std::size_t N>
void check_all(const Case (&cases)[N]) {
  for (const auto& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so the trace tells which case failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(redact_private_data(c.text, c.home, c.user), c.expected);
  }
}

// The case with a blank after the home shows two passes at work: the home pass wants a separator
// or the end of the text, so the user-folder pass replaces the name instead.
TEST(Redacao, HomeFolder) {
  set_global_language(false);
  const Case cases[] = {
      {"trailing backslash trimmed, backslash path", R"(em C:\Users\ana\x\y)", R"(C:\Users\ana\)", std::nullopt,
       R"(em ~\x\y)"},
      {"forward-slash spelling of a backslash home", "em C:/Users/ana/x", R"(C:\Users\ana\)", std::nullopt, "em ~/x"},
      {"text ending with the home", "home=/home/ana", "/home/ana", std::nullopt, "home=~"},
      {"home followed by a blank is left to later passes", "/home/ana é a pasta", "/home/ana", std::nullopt,
       "/home/<usuario> é a pasta"},
      {"one-byte home ignored", "/etc/x", "/", std::nullopt, "/etc/x"},
  };
  check_all(cases);
}

// Without a home, what changes here comes from the prefix list, which is matched by exact case.
TEST(Redacao, UserFoldersInsidePaths) {
  set_global_language(false);
  const Case cases[] = {
      {"unix home prefix", "see /home/bob/src and /home/eve", std::nullopt, std::nullopt,
       "see /home/<usuario>/src and /home/<usuario>"},
      {"windows prefix keeps drive and rest", R"(D:\Users\Bob\AppData)", std::nullopt, std::nullopt,
       R"(D:\Users\<usuario>\AppData)"},
      {"upper-case backslash home is redacted", R"(\HOME\bob\x)", std::nullopt, std::nullopt, R"(\HOME\<usuario>\x)"},
      {"lower-case backslash home is not", R"(\home\bob\x)", std::nullopt, std::nullopt, R"(\home\bob\x)"},
      {"prefix at the end gets the placeholder", "ends in /Users/", std::nullopt, std::nullopt,
       "ends in /Users/<usuario>"},
      {"tab does not end a name", "/home/a\tb/c", std::nullopt, std::nullopt, "/home/<usuario>/c"},
  };
  check_all(cases);
}

// The rejected addresses each break one condition: a last label of two or more letters, a domain
// that does not start with a dot, a local part that is not empty, or a dot in the domain.
TEST(Redacao, EmailAddresses) {
  set_global_language(true);
  const Case cases[] = {
      {"sentence full stop stays", "write to ana.silva+x@mail.example.com.", std::nullopt, std::nullopt,
       "write to <email>."},
      {"one-letter last label", "a@b.c", std::nullopt, std::nullopt, "a@b.c"},
      {"digit in last label", "a@b.c0m", std::nullopt, std::nullopt, "a@b.c0m"},
      {"domain starts with a dot", "a@.bc.com", std::nullopt, std::nullopt, "a@.bc.com"},
      {"empty local part", "x @b.com", std::nullopt, std::nullopt, "x @b.com"},
      {"no dot in domain", "a@localhost", std::nullopt, std::nullopt, "a@localhost"},
      {"overlapping second address skipped", "a@b.com@c.org", std::nullopt, std::nullopt, "<email>@c.org"},
  };
  check_all(cases);
  // The language is shared by the whole process, so it goes back to Portuguese for whatever runs
  // next.
  set_global_language(false);
}

TEST(Redacao, LongTokens) {
  set_global_language(false);
  // The two lengths stand on either side of the limit: 31 is kept, 32 is replaced.
  const std::string run31(31, 'a');
  const std::string run32(32, 'b');
  const Case cases[] = {
      {"31 stays", run31, std::nullopt, std::nullopt, run31},
      {"32 hidden", "k=" + run32 + ";", std::nullopt, std::nullopt, "k=<oculto>;"},
      {"40-char hash hidden", "da39a3ee5e6b4b0d3255bfef95601890afd80709", std::nullopt, std::nullopt, "<oculto>"},
      {"uuid with hyphens stays", "123e4567-e89b-12d3-a456-426614174000", std::nullopt, std::nullopt,
       "123e4567-e89b-12d3-a456-426614174000"},
  };
  check_all(cases);
}

// "bob_1" and "2bob" stay because underscore and digits count as word characters.
TEST(Redacao, UserName) {
  set_global_language(false);
  const Case cases[] = {
      {"whole word in any case", "Bob, BOB e (bob)", std::nullopt, "bob", "<usuario>, <usuario> e (<usuario>)"},
      {"not inside longer words", "bobby bob_1 2bob", std::nullopt, "bob", "bobby bob_1 2bob"},
      {"two-byte name never replaced", "al is here", std::nullopt, "al", "al is here"},
      {"name contained in the placeholder", "usu is here", std::nullopt, "usu", "usu is here"},
  };
  check_all(cases);
}

TEST(Redacao, UserNameSources) {
  test::EnvGuard env;
  env.set("USER", "ana");
  env.set("USERNAME", "other");
  EXPECT_EQ(user_name_for_redaction("/home/x"), "ana");
  // An empty USER still hides USERNAME, so the answer comes from the home folder.
  env.set("USER", "");
  EXPECT_EQ(user_name_for_redaction("/home/x"), "x") << "an empty USER does not fall through";
  env.unset("USER");
  EXPECT_EQ(user_name_for_redaction("/home/x"), "other");
  env.unset("USERNAME");
  EXPECT_EQ(user_name_for_redaction(R"(C:\Users\joe)"), "joe");
  EXPECT_EQ(user_name_for_redaction(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace morvik::diagnostico
