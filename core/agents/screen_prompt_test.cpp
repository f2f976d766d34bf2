/*
 * Checks which start-up question is found on a screen and in which language the notice is given.
 * The questions run through one table of screens and expected kinds, including the edge of the
 * 20-line window and the order in which phrases are tried.
 */
#include "core/agents/screen_prompt.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"

namespace morvik::agents {
namespace {

// Every line ends in a line feed, so lines(19) after a question line makes exactly 20 lines.
std::string lines(int count, std::string_view text = "working...") {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += text;
    out += '\n';
  }
  return out;
}

TEST(DetectAgentPrompt, FindsTheKnownQuestionsInTheLastTwentyLines) {
  // The two rows at the window's edge differ by one line: with 20 lines in all the first one
  // looked at is index 0, the question; with 21 it is index 1, just past it.
  const struct {
    const char* name;
    std::string screen;
    std::optional<std::string> kind;
  } cases[] = {
      {"hook review", "Hooks changed\n3 hooks need review before they can run\n", "hooks"},
      {"trust question in capitals", "DO YOU TRUST the files in this folder?", "confiança"},
      {"safety check", lines(5) + "Quick safety check: is this a project you wrote?\n", "confiança"},
      {"trust choice", "  1. Yes, I trust this folder\r\n  2. No, exit\r\n", "confiança"},
      {"update offer with skip", "Update available! 1.2 -> 1.3\n3. Skip until next version\n", "atualização"},
      {"update offer alone", "Update available! 1.2 -> 1.3\n", std::nullopt},
      {"hooks win over trust", "do you trust\nneed review before they can run", "hooks"},
      {"question on line 20 from the bottom", "Do you trust this folder?\n" + lines(19), "confiança"},
      {"question on line 21 from the bottom", "Do you trust this folder?\n" + lines(20), std::nullopt},
      {"phrase split over two lines", "do you\ntrust", std::nullopt},
      {"nothing known", lines(30), std::nullopt},
      {"empty screen", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the failing row, which the loop would otherwise hide.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detect_agent_prompt(c.screen), c.kind);
  }
}

TEST(DetectAgentPrompt, LowerCasesBeyondAscii) {
  // The Kelvin sign lower-cases to a plain "k".
  EXPECT_EQ(detect_agent_prompt("QUIC\u212A SAFETY CHEC\u212A"), "confiança");
}

TEST(ConfirmationBeforeRequest, FollowsTheUiLanguage) {
  // The language is global, so each half sets its own before asking for the text.
  set_global_language(true);
  EXPECT_EQ(confirmation_before_request_text(),
            "the agent asked for a confirmation before the request — answer in the terminal");
  set_global_language(false);
  EXPECT_EQ(confirmation_before_request_text(),
            "o agente pediu uma confirmação antes do pedido — responda no terminal");
}

}  // namespace
}  // namespace morvik::agents
