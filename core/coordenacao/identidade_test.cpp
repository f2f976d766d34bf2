/*
 * Runs the environment readers over tables of variable values, setting the variables anew for each
 * row. The rows show that a bad project or mission yields no identity, while a bad task still
 * yields one with task 0.
 */
#include "core/coordenacao/identidade.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "tests/support/env.hpp"

namespace morvik::coordenacao {
namespace {

TEST(IdentidadeDaTarefa, ReadsProjectMissionAndTaskFromTheEnvironment) {
  struct Case {
    const char* name;
    const char* projeto;
    const char* missao;
    const char* tarefa;
    std::optional<IdentidadeTarefa> expected;
  };
  // The two overflow rows sit one past the largest value: 4294967296 is 2^32, too big for the
  // task, and 9223372036854775808 is 2^63, too big for the mission. A null entry means the
  // variable is unset.
  const Case cases[] = {
      {"task with blanks", "/p", "12", " 7 ", IdentidadeTarefa{"/p", 12, 7}},
      {"task with plus", "/p", "+12", "+7", IdentidadeTarefa{"/p", 12, 7}},
      {"negative task is the consolidation", "/p", "12", "-7", IdentidadeTarefa{"/p", 12, 0}},
      {"letter task is the consolidation", "/p", "12", "x", IdentidadeTarefa{"/p", 12, 0}},
      {"task over 32 bits", "/p", "12", "4294967296", IdentidadeTarefa{"/p", 12, 0}},
      {"no task", "/p", " 3 ", nullptr, IdentidadeTarefa{"/p", 3, 0}},
      {"minus zero mission", "/p", "-0", "1", IdentidadeTarefa{"/p", 0, 1}},
      {"negative mission", "/p", "-1", "1", std::nullopt},
      {"empty mission", "/p", "", "1", std::nullopt},
      {"mission not a number", "/p", "1x", "1", std::nullopt},
      {"mission over 64 bits", "/p", "9223372036854775808", "1", std::nullopt},
      {"no mission", "/p", nullptr, "1", std::nullopt},
      {"empty project", "", "1", "1", std::nullopt},
      {"no project", nullptr, "1", "1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::EnvGuard env;
    env.set_or_unset("MORVIK_PROJETO", c.projeto);
    env.set_or_unset("MORVIK_MISSAO", c.missao);
    env.set_or_unset("MORVIK_TAREFA", c.tarefa);
    EXPECT_EQ(identidade_da_tarefa(), c.expected);
  }
}

TEST(IdiomaDoAmbiente, OnlyExactlyEnSelectsEnglish) {
  struct Case {
    const char* value;
    bool english;
  };
  // Blanks around the value are ignored, but case and length are not: "EN" and "en-US" do not
  // select English.
  const Case cases[] = {{" en ", true}, {"en", true}, {"EN", false}, {"en-US", false}, {"pt", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    test::EnvGuard env;
    env.set_or_unset("MORVIK_IDIOMA", c.value);
    idioma_do_ambiente();
    EXPECT_EQ(is_english(), c.english);
  }
  // The language is shared by the whole process, so it is put back for the tests that run after
  // this one.
  set_global_language(false);
}

}  // namespace
}  // namespace morvik::coordenacao
