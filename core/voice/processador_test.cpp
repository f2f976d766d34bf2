/*
 * Checks the refusal message against made-up sets of instruction names, then holds the real
 * processor to the real build list. The first test passes both sets in and so does not depend on
 * the hardware; the second reads the macro and CPUID, and its result depends on the machine it
 * runs on.
 */
#include "core/voice/processador.hpp"

#include <gtest/gtest.h>

#include "tests/support/language.hpp"

namespace morvik::voice {
namespace {

TEST(Processador, RefusesDictationNamingWhatTheProcessorLacks) {
  const std::set<std::string> full{"SSE42", "AVX", "F16C", "FMA", "AVX2", "BMI2"};
  struct Case {
    const char* name;
    std::set<std::string> needed;
    std::set<std::string> offered;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"a processor with everything", full, full, std::nullopt},
      {"an older processor under the full build",
       full,
       {"SSE42", "AVX"},
       "este processador não tem F16C, FMA, AVX2, BMI2, de que o reconhecimento de fala deste build precisa; o "
       "ditado não pode ser usado neste computador"},
      {"the same processor under a build without AVX2", {"SSE42", "AVX"}, {"SSE42", "AVX"}, std::nullopt},
      {"a build for no extension at all", {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(missing_instruction_sets(c.needed, c.offered), c.message);
  }
  // The table above expects Portuguese text, so English is switched on after the loop.
  const test::LanguageGuard english(true);
  EXPECT_EQ(missing_instruction_sets({"AVX2"}, {}),
            "this processor lacks AVX2, which this build's speech recognition needs; dictation cannot be used on "
            "this computer");
}

// The build's own list is what the check holds this processor to, and the
// tests of this suite recognise speech here, so the processor offers it all.
TEST(Processador, ThisProcessorRunsThisBuild) {
  const auto needed = recogniser_instruction_sets();
  // missing_instruction_sets passes over names it does not know, so the expectation below would
  // not notice a misspelt one; this loop does.
  for (const auto& name : needed) {
    EXPECT_TRUE(name == "SSE42" || name == "AVX" || name == "F16C" || name == "FMA" || name == "AVX2" || name == "BMI2")
        << name;
  }
  EXPECT_EQ(missing_instruction_sets(needed, processor_instruction_sets()), std::nullopt);
}

}  // namespace
}  // namespace morvik::voice
