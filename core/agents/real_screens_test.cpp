// The first screens of the real agents (Claude Code 2.1, Codex 0.169 and
// 0.177, OpenCode 1.18) as a 120 x 40 terminal rendered them, art left out.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "core/agents/input_box.hpp"
#include "core/agents/screen_prompt.hpp"
#include "core/agents/tracker.hpp"

namespace morvik::agents {
namespace {

std::string screen(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

const std::string rule = repeat("─", 120);
const std::string bar = repeat("▀", 95);

const std::string claude_trust = screen({
    rule,
    " Accessing workspace:",
    "",
    " /root/obsproj",
    "",
    " Quick safety check: Is this a project you created or one you trust? (Like your own code, a well-known open "
    "source",
    " project, or work from your team). If not, take a moment to review what's in this folder first.",
    "",
    " Claude Code'll be able to read, edit, and execute files here.",
    "",
    " Security guide",
    "",
    " ❯ No, exit",
    "   Yes, I trust this folder",
    "",
    " Enter to confirm · Esc to cancel",
});

// Claude Code's first start with a key in the environment, and its first
// start in bypass mode: each waits for a choice.
const std::string claude_api_key = screen({
    rule,
    "  Detected a custom API key in your environment",
    "",
    "  ANTHROPIC_API_KEY: sk-ant-...ghijklmnopqrstuvwxyz",
    "",
    "  Do you want to use this API key?",
    "",
    "    Yes",
    "  ❯ No (recommended)",
    "",
    "  Enter to confirm · Esc to cancel",
});

const std::string claude_bypass_warning = screen({
    rule,
    "  WARNING: Claude Code running in Bypass Permissions mode",
    "",
    "  In Bypass Permissions mode, Claude Code will not ask for your approval before running potentially dangerous",
    "  commands.",
    "  This mode should only be used in a sandboxed container/VM that has restricted internet access and can easily be",
    "  restored if damaged.",
    "",
    "  By proceeding, you accept all responsibility for actions taken while running in Bypass Permissions mode.",
    "",
    "  https://code.claude.com/docs/en/security",
    "",
    "  ❯ No, exit",
    "    Yes, I accept",
    "",
    "  Enter to confirm · Esc to cancel",
});

// Claude Code (2.1.328 and 2.1.351 alike) started in an empty home with no
// key: the first-run style choice, the sign-in choice it leads to, and the
// code the browser's sign-in gives.
const std::string claude_style = screen({
    "Welcome to Claude Code v2.1.351",
    "..........................................................",
    "",
    "",
    " Let's get started.",
    "",
    " Choose the text style that looks best with your terminal",
    " To change this later, run /theme",
    "",
    " ❯ ✔ Auto (match terminal)",
    "     Dark mode",
    "     Light mode",
    "     Dark mode (colorblind-friendly)",
    "     Light mode (colorblind-friendly)",
    "     Dark mode (ANSI colors only)",
    "     Light mode (ANSI colors only)",
    "",
    " " + repeat("╌", 119),
    "  1  function greet() {",
    "  2 -  console.log(\"Hello, World!\");",
    "  2 +  console.log(\"Hello, Claude!\");",
    "  3  }",
    " " + repeat("╌", 119),
    "",
    " ↑/↓ to navigate · enter to continue · ctrl+t to disable highlighting",
});

const std::string claude_login_method = screen({
    "Welcome to Claude Code v2.1.351",
    "..........................................................",
    "",
    "",
    " Claude Code can be used with your Claude subscription or billed based on API usage through your Console "
    "account.",
    "",
    " Select login method:",
    "",
    " ❯ 1. Claude account with subscription · Individual, Team, or Enterprise",
    "   2. Anthropic Console account · API usage billing",
    "   3. 3rd-party platform · Bedrock, Microsoft Foundry, Google Vertex AI",
});

const std::string claude_login_code = screen({
    "Welcome to Claude Code v2.1.351",
    "..........................................................",
    "",
    "",
    " Browser didn't open? Use the URL below to sign in (c to copy)",
    "",
    "https://claude.ai/oauth/authorize?z-CGLikKBuSbDyUQxNsOy1nM6nvwQe9Ii0FdMPCcKMAs8",
    "",
    " Paste code here if prompted",
    " >",
    "",
    " esc to go back",
});

const std::string claude_ready = screen({
    "▎ Auto mode lets Claude handle permission prompts automatically. Claude checks each tool call for risky actions "
    "and",
    "▎ prompt injection before executing, runs the ones it assesses as lower-risk, and blocks the rest.",
    "▎ https://code.claude.com/docs/en/permission-modes",
    repeat(" ", 100) + "◐ medium · /effort",
    rule,
    "❯",
    rule,
    "  ⏵⏵ auto mode on (shift+tab to cycle) · ← for agents",
});

const std::string codex_trust = screen({
    "",
    "  Folder access",
    "  /root/obsproj",
    "",
    "  Trust this folder? Codex can read, edit, and run files here, subject to your permission settings. Folder "
    "settings",
    "  can run code automatically, even without a model request. Continue only if you trust these files. Your trust",
    "  decision will be saved.",
    "",
    "› 1. Trust and continue",
    "  2. Back to Agent Command Center",
    "",
    "  enter continue · esc back",
});

// Codex (0.169.0 and 0.177.3 alike) started in an empty home with no key:
// the sign-in choice, and the wait for the browser's sign-in.
const std::string codex_sign_in = screen({
    "  Welcome to Codex, OpenAI's command-line coding agent",
    "",
    "  Choose how you want to use Codex.",
    "",
    "> 1. Sign in with ChatGPT",
    "     Usage included with Plus, Pro, Business, and Enterprise plans",
    "",
    "  2. Sign in with Device Code",
    "     Sign in from another device with a one-time code",
    "",
    "  3. Sign in another way",
    "     Use an API key or another provider",
    "",
    "  Press enter to continue",
});

const std::string codex_sign_in_browser = screen({
    "  Welcome to Codex, OpenAI's command-line coding agent",
    "",
    "  Finish signing in via your browser",
    "",
    "  If the link doesn't open automatically, press c to copy it:",
    "",
    "  https://auth.openai.com/oauth/authorize?response_type=code&client_id=app_EMoamEEZ73f0CkXaXp7hrann&redirect_uri="
    "http%3A",
    "%2F%2F127.0.0.1%3A1455%2Fauth%2Fcallback&code_challenge=KiQoj-6RLz060yOhMvwDUKe1svT9bIw5oAVZh55ZSMQ&code_"
    "challenge_metho",
    "",
    "  On a remote or headless machine? Press esc and choose Sign in with Device Code.",
    "",
    "  Press esc to cancel",
});

const std::string codex_ready = screen({
    "  >_ OpenAI Codex (v0.169.0)",
    "     /root/obsproj",
    "",
    "",
    "› Ask Codex to do anything",
    "",
    "  ? for shortcuts",
});

const std::string codex_after_turn = screen({
    "› first try",
    "",
    "• Working (1s • esc to interrupt)",
    "",
    "",
    "› Ask Codex to do anything",
    "",
    "  test-model default · /root/obsproj",
    "  ← for agents · ? for shortcuts" + repeat(" ", 62) + "⚠ 2 warnings · f2 to view",
});

const std::string opencode_home = screen({
    repeat(" ", 74) + "▄",
    "",
    "                       ┃",
    "                       ┃  Ask anything… \"Fix broken tests\"",
    "                       ┃",
    "                       ┃  Build auto · Big Pickle OpenCode Zen",
    "                       ╹" + bar,
    repeat(" ", 71) + "tab agents  ctrl+p commands",
    "",
    "                                ● Tip Run /connect to add an AI provider and start coding",
    "",
    "  /root/obsproj:master" + repeat(" ", 89) + "1.18.33",
});

const std::string opencode_session = screen({
    "  ┃",
    "  ┃  hello oc",
    "  ┃",
    "",
    "     ▣  Build · M",
    "",
    "  ┃",
    "  ┃  Build auto · M Fake",
    "  ╹" + bar,
    "   ⬝⬝⬝■■■■■  esc interrupt" + repeat(" ", 65) + "tab agents  ctrl+p commands",
});

// OpenCode fills its screen with blanks and draws nothing for seconds while
// it loads; Codex prints a warning first.
const std::string opencode_loading = screen({"", "", ""});
const std::string codex_warning = screen({
    "WARNING: proceeding, even though we could not create PATH aliases: Refusing to create helper binaries under "
    "temporary dir \"/tmp\"",
});

TEST(RealAgentScreens, StartQuestionsAreWaitingQuestions) {
  const struct {
    const char* name;
    const std::string& screen;
    std::optional<std::string> kind;
  } cases[] = {
      {"Claude Code's trust question", claude_trust, "confiança"},
      {"Codex's trust question", codex_trust, "confiança"},
      {"Claude Code's API key question", claude_api_key, "permissão"},
      {"Claude Code's bypass mode warning", claude_bypass_warning, "permissão"},
      {"Claude Code's first-run style choice", claude_style, "entrar"},
      {"Claude Code's sign-in choice", claude_login_method, "entrar"},
      {"Claude Code waiting for the sign-in code", claude_login_code, "entrar"},
      {"Codex's sign-in choice", codex_sign_in, "entrar"},
      {"Codex waiting for the browser's sign-in", codex_sign_in_browser, "entrar"},
      {"Claude Code ready", claude_ready, std::nullopt},
      {"Codex ready", codex_ready, std::nullopt},
      {"Codex after a turn", codex_after_turn, std::nullopt},
      {"OpenCode's home", opencode_home, std::nullopt},
      {"OpenCode in a session", opencode_session, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detect_agent_prompt(c.screen), c.kind);
  }
}

TEST(RealAgentScreens, TheInputBoxShowsOnlyOnceTheAgentTakesInput) {
  const struct {
    const char* name;
    std::optional<AgentKind> kind;
    const std::string& screen;
    bool shown;
  } cases[] = {
      {"Claude Code ready", AgentKind::claude, claude_ready, true},
      {"Claude Code's trust question", AgentKind::claude, claude_trust, false},
      {"Codex ready", AgentKind::codex, codex_ready, true},
      {"Codex after a turn", AgentKind::codex, codex_after_turn, true},
      {"Codex's trust menu", AgentKind::codex, codex_trust, false},
      {"Codex's first warning", AgentKind::codex, codex_warning, false},
      {"OpenCode's home", AgentKind::opencode, opencode_home, true},
      {"OpenCode in a session", AgentKind::opencode, opencode_session, true},
      {"OpenCode loading", AgentKind::opencode, opencode_loading, false},
      {"another agent's box is not Claude Code's", AgentKind::claude, codex_ready, false},
      {"another agent's box is not OpenCode's", AgentKind::opencode, claude_ready, false},
      {"Antigravity: no box known", AgentKind::antigravity, opencode_loading, true},
      {"no agent known", std::nullopt, opencode_loading, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(input_box_shown(c.kind, c.screen), c.shown);
  }
}

// Codex 0.177.3 with a first prompt it was typed and sent an Enter for, and
// did not send.
const std::string codex_prompt_left = screen({
    "  >_ OpenAI Codex (v0.177.3)",
    "     /tmp/projetos/codex",
    "  permissions: YOLO mode",
    "",
    "",
    "› Diga olá à Morvik e rode o comando.",
    "",
    "",
    "  gpt-5-codex default · /tmp/projetos/codex",
    repeat(" ", 100) + "⚠ 1 warning · f2 to view",
});

const std::string claude_prompt_left = screen({
    rule,
    "❯\u00a0corrija o teste que falha em core/agents e rode a suíte inteira",
    rule,
    "  ⏵⏵ auto mode on (shift+tab to cycle) · ← for agents",
});

// A request of several lines pasted and its Enter missed, at 100 columns:
// Claude Code 2.1.351 and Codex 0.169.0 and 0.177.3 show a large paste as a
// placeholder.
const std::string claude_paste_left = screen({
    "⚠ Claude Sonnet 4.5 retired November 30, 2026 · /model to switch",
    repeat("─", 100),
    "❯ [Pasted text #1 +4 lines]",
    repeat("─", 100),
    "  paste again to expand",
});
const std::string codex_169_paste_left = screen({
    "  >_ OpenAI Codex (v0.169.0)",
    "     /tmp/colagem/proj",
    "  permissions: YOLO mode",
    "",
    "› [Pasted Content 1861 chars]",
    "",
    "  gpt-5-codex default · /tmp/colagem/proj",
});
const std::string codex_177_paste_left = screen({
    "  >_ OpenAI Codex (v0.177.3)",
    "     /tmp/colagem/proj",
    "  permissions: YOLO mode",
    repeat("─", 100),
    "› [Pasted Content 1861 chars][Pasted Content 1861 chars] #2",
    repeat("─", 100),
    "  gpt-5-codex default · /tmp/colagem/proj",
});

// Boxes of earlier releases and of agents not known here: a welcome banner
// over a bare "> ", and a framed "│ > " with a hint below the frame.
const std::string bare_prompt_left = screen({
    "╭────────────────────────╮",
    "│ Welcome to the agent   │",
    "╰────────────────────────╯",
    "",
    "> corrija o teste",
});
const std::string framed_prompt_left = screen({
    "╭────────────────────────╮",
    "│ > corrija o teste      │",
    "╰────────────────────────╯",
    "  ? for shortcuts",
});
const std::string bare_after_turn = screen({
    "> corrija o teste",
    "",
    "  Done: the test passes.",
    "",
    "> ",
});

// OpenCode 1.18.33 once its turn ended: the hint under its box is gone.
const std::string opencode_turn_done = screen({
    "  ┃  saida-1-42",
    "",
    "     ▣  Build · Modelo de teste · 2.1s",
    "",
    "  ┃",
    "  ┃  Build auto · Modelo de teste",
    "  ╹" + bar,
    repeat(" ", 70) + "1.8K  ctrl+p commands    • OpenCode 1.18.33",
});

TEST(RealAgentScreens, OpenCodeSaysOnScreenWhileItWorks) {
  const struct {
    const char* name;
    std::optional<AgentKind> kind;
    const std::string& screen;
    bool at_work;
  } cases[] = {
      {"OpenCode at its turn", AgentKind::opencode, opencode_session, true},
      {"OpenCode once its turn ended", AgentKind::opencode, opencode_turn_done, false},
      {"OpenCode on its home screen", AgentKind::opencode, opencode_home, false},
      {"another agent's screen is not read for it", AgentKind::codex, opencode_session, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shows_itself_at_work(c.kind, c.screen), c.at_work);
    EXPECT_EQ(read_quiet_screen(c.kind, c.screen).at_work, c.at_work);
  }
}

TEST(RealAgentScreens, APromptLeftInTheBoxIsToldFromOneTheConversationShows) {
  constexpr std::string_view kPasted = "linha um do pedido\nlinha dois\nlinha tres\nlinha quatro\nlinha cinco\r";
  const struct {
    const char* name;
    std::optional<AgentKind> kind;
    const std::string& screen;
    std::string_view text;
    BoxLook look;
  } cases[] = {
      {"Codex with the prompt in its composer", AgentKind::codex, codex_prompt_left,
       "Diga olá à Morvik e rode o comando.\r", BoxLook::left},
      {"Codex with a three-line prompt, its first line in the composer", AgentKind::codex, codex_prompt_left,
       "Diga olá à Morvik e rode o comando.\nPrimeira linha\r", BoxLook::left},
      {"Codex that sent it: the conversation shows it, the composer is empty", AgentKind::codex, codex_after_turn,
       "first try\r", BoxLook::gone},
      {"Codex with another text in its composer", AgentKind::codex, codex_prompt_left, "corrija o teste\r",
       BoxLook::gone},
      {"Claude Code, the start of a long prompt the box wraps", AgentKind::claude, claude_prompt_left,
       "corrija o teste que falha em core/agents e rode a suíte inteira e depois conte o que mudou\r", BoxLook::left},
      {"Claude Code's empty box", AgentKind::claude, claude_ready, "corrija o teste\r", BoxLook::gone},
      {"OpenCode: its box is not read", AgentKind::opencode, opencode_session, "hello oc\r", BoxLook::gone},
      {"a bare \"> \" below a banner", AgentKind::claude, bare_prompt_left, "corrija o teste\r", BoxLook::left},
      {"a framed \"│ > \" of an earlier release", AgentKind::claude, framed_prompt_left, "corrija o teste\r",
       BoxLook::left},
      {"Antigravity's bare box", AgentKind::antigravity, bare_prompt_left, "corrija o teste\r", BoxLook::left},
      {"a bare box emptied, the text above it in the conversation", AgentKind::codex, bare_after_turn,
       "corrija o teste\r", BoxLook::gone},
      {"OpenCode: a \"> \" line is the conversation's", AgentKind::opencode, bare_prompt_left, "corrija o teste\r",
       BoxLook::gone},
      {"no agent", std::nullopt, bare_prompt_left, "corrija o teste\r", BoxLook::gone},
      {"an empty text", AgentKind::codex, codex_prompt_left, "  \r", BoxLook::gone},
      {"Claude Code's placeholder for a pasted request", AgentKind::claude, claude_paste_left, kPasted, BoxLook::left},
      {"Codex 0.169's placeholder for a pasted request", AgentKind::codex, codex_169_paste_left, kPasted,
       BoxLook::left},
      {"Codex 0.177's placeholders, a second paste of that size after the first", AgentKind::codex,
       codex_177_paste_left, kPasted, BoxLook::left},
      {"a placeholder for a one-line text, which is not pasted", AgentKind::claude, claude_paste_left,
       "corrija o teste\r", BoxLook::gone},
      {"Claude Code's screen read for Codex: no composer", AgentKind::codex, claude_paste_left, kPasted,
       BoxLook::unseen},
      {"Codex's menu is no composer", AgentKind::codex, codex_trust, "corrija o teste\r", BoxLook::unseen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(look_in_box(c.kind, c.screen, c.text), c.look);
  }
}

}  // namespace
}  // namespace morvik::agents
