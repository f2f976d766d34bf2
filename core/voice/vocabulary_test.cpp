/*
 * Checks how vocabulary terms are cleaned and where the term list and the prompt are cut off, with
 * inputs placed exactly at and just past each limit.
 */
#include "core/voice/vocabulary.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvik::voice {
namespace {

using Terms = std::vector<std::string>;

std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(Vocabulary, TrimsDropsBlanksAndExactRepeats) {
  // The no-break space is blank only to a Unicode-aware trim. The explicit length 5 keeps the NUL
  // inside the string, where a plain literal would end at it.
  const Terms vocabulary = {"  API ", "api", "API", "", "\u00a0\t", std::string("nul\0l", 5), "Morvik"};
  EXPECT_EQ(unique_vocabulary_terms(vocabulary), (Terms{"API", "api", "Morvik"}));
  EXPECT_EQ(build_initial_prompt(vocabulary), "API, api, Morvik");
  EXPECT_EQ(build_initial_prompt({}), "");
}

TEST(Vocabulary, TermListKeepsTheFirstHundred) {
  Terms vocabulary;
  for (int i = 0; i < 150; ++i) vocabulary.push_back("t" + std::to_string(i));
  const Terms terms = unique_vocabulary_terms(vocabulary);
  ASSERT_EQ(terms.size(), 100u);
  EXPECT_EQ(terms.back(), "t99");
  // The prompt is not bound by the term count, only by its length.
  EXPECT_NE(build_initial_prompt(vocabulary).find("t149"), std::string::npos);
}

TEST(Vocabulary, PromptStopsAtTheFirstTermThatDoesNotFit) {
  struct Case {
    const char* name;
    Terms vocabulary;
    std::string prompt;
  };
  const std::string accented = repeat("ã", 400);  // 400 characters, 800 bytes
  // In the last case 400 + 2 + 399 = 801 is one too many, and "c" is left out although it would
  // fit by itself.
  const Case cases[] = {
      {"a first term of 801 characters gives nothing", {std::string(801, 'a'), "b"}, ""},
      {"a first term of exactly 800 characters is the whole prompt",
       {std::string(800, 'a'), "b"},
       std::string(800, 'a')},
      {"characters are counted, not bytes", {accented, std::string(398, 'b')}, accented + ", " + std::string(398, 'b')},
      {"one character too many ends the prompt", {accented, std::string(399, 'b'), "c"}, accented},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_initial_prompt(c.vocabulary), c.prompt);
  }
}

}  // namespace
}  // namespace morvik::voice
