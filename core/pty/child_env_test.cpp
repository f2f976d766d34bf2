/*
 * Tests for `child_environment`, which merges our environment, the search path, the request's
 * pairs and the launch's pairs into what a terminal's child sees. The inputs are plain lists built
 * in the tests, so results do not depend on the environment the tests run in. Between them the
 * tests cover the choice of locale, the dropping of session markers and the order in which
 * settings replace each other.
 */
#include "core/pty/child_env.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace morvik::pty {
namespace {

// Keeps an absent name (no value) apart from one set to an empty string, a difference the locale
// cases rely on.
std::optional<std::string> get(const EnvPairs& env, std::string_view name) {
  const std::string* v = find_env(env, name);
  return v ? std::optional<std::string>(*v) : std::nullopt;
}

// Each case states all three locale variables, so a change to one that should have been left alone
// also fails. With an empty LC_ALL in the request and LC_CTYPE=C in ours, LC_ALL stays empty, the
// search moves on, and LC_CTYPE is the one rewritten. In the last case the byte \xFF is passed
// over when choosing but still reaches the child unchanged, while LANG is corrected.
TEST(ChildEnvironment, PicksAUtf8Locale) {
  struct Case {
    const char* name;
    EnvPairs own;
    EnvPairs request;
    std::optional<std::string> lc_all, lc_ctype, lang;
  };
  const Case cases[] = {
      {"LC_ALL=C is replaced, LANG untouched",
       {{"LC_ALL", "C"}, {"LANG", "pt_BR.UTF-8"}},
       {},
       "en_US.UTF-8",
       std::nullopt,
       "pt_BR.UTF-8"},
      {"nothing set gives LANG", {}, {}, std::nullopt, std::nullopt, "en_US.UTF-8"},
      {"LANG already UTF-8", {{"LANG", "pt_BR.UTF-8"}}, {}, std::nullopt, std::nullopt, "pt_BR.UTF-8"},
      {"utf8 spelling in any case", {{"LANG", "en_US.UTF8"}}, {}, std::nullopt, std::nullopt, "en_US.UTF8"},
      {"empty LC_ALL from the request is skipped",
       {{"LC_CTYPE", "C"}},
       {{"LC_ALL", ""}},
       "",
       "en_US.UTF-8",
       std::nullopt},
      {"the request wins over ours",
       {{"LANG", "C"}},
       {{"LANG", "de_DE.utf-8"}},
       std::nullopt,
       std::nullopt,
       "de_DE.utf-8"},
      {"a value that is not UTF-8 counts as unset",
       {{"LC_ALL", "\xFF"}, {"LANG", "C"}},
       {},
       "\xFF",
       std::nullopt,
       "en_US.UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto env = child_environment(c.own, "/bin", c.request, {});
    EXPECT_EQ(get(env, "LC_ALL"), c.lc_all);
    EXPECT_EQ(get(env, "LC_CTYPE"), c.lc_ctype);
    EXPECT_EQ(get(env, "LANG"), c.lang);
  }
}

// CLAUDE_CODEX, CLAUDECODEX and the lowercase claudecode are near misses: they stay because
// markers are matched by whole name and case, not by prefix. A marker added to the list in the
// code needs a row here too.
TEST(ChildEnvironment, DropsTheMarkersOfARunningClaudeCodeSessionAndKeepsTheUsersSettings) {
  struct Case {
    const char* name;
    bool kept;
  };
  // The markers as a running Claude Code session hands them to its children.
  const Case cases[] = {
      {"CLAUDECODE", false},
      {"CLAUDE_CODE_ENTRYPOINT", false},
      {"CLAUDE_CODE_SSE_PORT", false},
      {"CLAUDE_CODE_SESSION_ID", false},
      {"CLAUDE_CODE_SESSION_ATTENDED", false},
      {"CLAUDE_CODE_CHILD_SESSION", false},
      {"CLAUDE_CODE_CHILD_NOTES_DIR", false},
      {"CLAUDE_CODE_MESSAGING_SOCKET", false},
      {"CLAUDE_CODE_MESSAGING_TOKEN", false},
      {"CLAUDE_PID", false},
      {"CLAUDE_ENV_FILE", false},
      {"CLAUDE_PROJECT_DIR", false},
      {"AI_AGENT", false},
      {"CLAUDE_CODE_USE_BEDROCK", true},
      {"CLAUDE_CODE_USE_VERTEX", true},
      {"CLAUDE_CODE_MAX_OUTPUT_TOKENS", true},
      {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", true},
      {"CLAUDE_CODE_USE_FOUNDRY", true},
      {"CLAUDE_CODEX", true},
      {"CLAUDECODEX", true},
      {"claudecode", true},
      {"HOME", true},
  };
  EnvPairs own;
  // The value contains the name, so a kept variable that came out with another one's value would
  // be noticed.
  for (const auto& c : cases) own.emplace_back(c.name, std::string("value of ") + c.name);
  const auto env = child_environment(own, "/bin", {}, {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(get(env, c.name), c.kept ? std::optional<std::string>(std::string("value of ") + c.name) : std::nullopt);
  }
}

// B passes through every step: "1" is replaced by "2" within the request, then by "launch". TERM
// and COLORTERM are set last, so even the request's values for them lose.
TEST(ChildEnvironment, LaterSettingsWinAndTerminalTypeAlwaysWins) {
  const EnvPairs own = {{"PATH", "/old"}, {"TERM", "dumb"}, {"A", "own"}};
  const EnvPairs request = {{"A", "request"}, {"B", "1"}, {"B", "2"}, {"TERM", "vt100"}, {"COLORTERM", "no"}};
  const EnvPairs launch = {{"B", "launch"}};
  const auto env = child_environment(own, "/new:/bin", request, launch);
  EXPECT_EQ(get(env, "PATH"), "/new:/bin");
  EXPECT_EQ(get(env, "A"), "request");
  EXPECT_EQ(get(env, "B"), "launch");
  EXPECT_EQ(get(env, "TERM"), "xterm-256color");
  EXPECT_EQ(get(env, "COLORTERM"), "truecolor");
  // Each name appears once.
  int terms = 0;
  // Counted by hand because `find_env` stops at the first match and would hide a second TERM.
  for (const auto& [n, v] : env) terms += n == "TERM";
  EXPECT_EQ(terms, 1);
}

}  // namespace
}  // namespace morvik::pty
