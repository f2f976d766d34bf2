/*
 * Checks the language flag, the rule for Portuguese tags and the two readers of the environment.
 * The flag is shared by the whole process, so the first test sets it before relying on it and puts
 * it back to Portuguese at the end. Each environment case makes its changes through an EnvGuard of
 * its own.
 */
#include "core/base/idioma.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/env.hpp"

namespace morvik {
namespace {

TEST(Idioma, PortugueseUntilSetThenTheSameOnEveryThread) {
  set_global_language(false);
  EXPECT_STREQ(tr("sim", "yes"), "sim");
  EXPECT_FALSE(is_english());
  set_global_language(true);
  std::string from_thread;
  // join returns before from_thread is compared, so there is no race on the string, and the result
  // shows that the flag is not kept per thread.
  std::thread([&] { from_thread = tr("sim", "yes"); }).join();
  EXPECT_EQ(from_thread, "yes");
  set_global_language(false);
  EXPECT_EQ(tr(std::string_view("não"), std::string_view("no")), "não");
}

TEST(Idioma, TagIsPortuguese) {
  // The last row puts a no-break space and an ideographic space around the tag, since trimming
  // covers Unicode blanks and not just ASCII ones.
  const struct {
    const char* tag;
    bool portuguese;
  } cases[] = {
      {"pt", true},  {"PT", true},  {" pt ", true},           {"pt-BR", true}, {"pt_PT", true},
      {"pt-", true}, {"pt1", true}, {"ptx", false},           {"pta", false},  {"en-US", false},
      {"p", false},  {"", false},   {"\u00a0pT\u3000", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(tag_is_portuguese(c.tag), c.portuguese);
  }
}

TEST(Idioma, SystemLanguageFromTheFirstPreferredOne) {
  const struct {
    const char* language;
    const char* lang;
    bool english;
  } cases[] = {
      {"pt_BR:en_US", nullptr, false}, {"en_US:pt_BR", nullptr, true}, {nullptr, "pt_BR.UTF-8", false},
      {nullptr, "de_DE.UTF-8", true},  {nullptr, "C", false},          {nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.lang ? c.lang : "-"));
    test::EnvGuard env;
    env.set_or_unset("LANGUAGE", c.language);
    env.set_or_unset("LANG", c.lang);
    // Both names rank above LANG, so a value inherited from the developer's shell would decide the
    // case instead of the table.
    env.unset("LC_ALL");
    env.unset("LC_MESSAGES");
    EXPECT_EQ(detect_english_from_windows(), c.english);
  }
}

TEST(Idioma, MorvikIdiomaOnlyExactEnAfterTrimming) {
  const struct {
    const char* value;
    bool english;
  } cases[] = {{" en ", true}, {"en", true}, {"EN", false}, {"en-US", false}, {"", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    test::EnvGuard env;
    env.set_or_unset("MORVIK_IDIOMA", c.value);
    EXPECT_EQ(english_from_morvik_idioma(), c.english);
  }
}

}  // namespace
}  // namespace morvik
