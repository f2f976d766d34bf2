/*
 * Checks which model names are accepted and how a refusal reads in both UI languages.
 */
#include "core/base/nome_do_modelo.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"

namespace morvik {
namespace {

// Only a leading "-" is refused, so "claude-opus-4-1" passes, and the empty name passes too. The
// last three cases are multi-byte characters, which a test of single ASCII bytes would miss.
TEST(ModelName, RefusesWhatAnAgentWouldReadAsAFlagOrHide) {
  struct Case {
    std::string_view modelo;
    bool accepted;
  };
  const Case cases[] = {
      {"sonnet", true},
      {"claude-opus-4-1", true},
      {"openai/gpt-5.1-codex", true},
      {"anthropic/claude-sonnet-4@20250514", true},
      {"", true},
      {"--port", false},
      {"-m", false},
      {"-", false},
      {"gpt 5", false},
      {" sonnet", false},
      {"sonnet\n", false},
      {"son\tnet", false},
      {"son\x1bnet", false},
      {"son\x7fnet", false},
      {"son\xc2\x85net", false},      // NEL, a C1 control
      {"son\xc2\xa0net", false},      // no-break space
      {"son\xe3\x80\x80net", false},  // ideographic space
  };
  for (const auto& c : cases) EXPECT_EQ(check_model_name(c.modelo).has_value(), c.accepted) << c.modelo;
}

TEST(ModelName, SaysWhyInTheUiLanguageNamingTheValue) {
  // The language is global state: false gives the Portuguese text, true the English one. The last
  // line sets Portuguese again for the tests that follow in the same process.
  set_global_language(false);
  EXPECT_EQ(check_model_name("--port").error().texto,
            "modelo \"--port\" recusado: um nome de modelo não começa com \"-\" nem tem espaços ou caracteres de "
            "controle");
  set_global_language(true);
  EXPECT_EQ(check_model_name("a\x1b").error().texto,
            "model \"a\\u001b\" refused: a model name does not start with \"-\" and holds no blanks or control "
            "characters");
  set_global_language(false);
}

}  // namespace
}  // namespace morvik
