/*
 * Checks how the assistant list judges programs, using a search path made of two temporary folders
 * alone. The tests put scripts, or things that merely look like programs, into those folders and
 * read single rows back through the fixture. Some then switch the language or add a program midway
 * and read again. The last test needs no folders and looks ids up in the table directly.
 */
#include "core/agents/lista_assistentes.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::agents {
namespace {

struct AssistantList : ::testing::Test {
  morvik::test::TempDir bin;
  morvik::test::TempDir other_bin;
  // Passing false starts each test with Portuguese texts; set_global_language(true) switches to
  // English within a test.
  morvik::test::LanguageGuard language{false};

  void executable(const morvik::test::TempDir& folder, const char* name) {
    morvik::test::write_script(folder / name, "exit 0");
  }
  std::string search_path() const { return bin.path().string() + ":" + other_bin.path().string(); }
  Assistente row(std::string_view id) const {
    // Each call judges the whole table again, so it sees files added and languages set since the
    // last one. The row is returned as a copy, as the list dies with the loop.
    for (auto& assistant : list_assistants(search_path())) {
      if (assistant.id == id) return assistant;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, hence the default row returned
    // next.
    ADD_FAILURE() << "no row " << id;
    return {};
  }
};

TEST_F(AssistantList, AnExecutableProgramAnywhereOnThePathMeansInstalledAndSignIn) {
  // The program sits in the second folder only, so the lookup has to go on past the first.
  executable(other_bin, "claude");
  const auto claude = row("claude");
  EXPECT_TRUE(claude.instalado);
  EXPECT_EQ(claude.acao, AcaoAssistente::entrar);
  EXPECT_EQ(claude.comando, std::nullopt);
  EXPECT_EQ(claude.motivo, std::nullopt);
}

TEST_F(AssistantList, WhatIsNotARunnableFileCountsAsMissingAndOffersTheInstaller) {
  // npm must be runnable, or the rows would fall through to the manual route. The three entries
  // below bear the right names but cannot be run: a plain file, a folder and a link that leads
  // nowhere.
  executable(bin, "npm");
  morvik::test::write_file(bin / "claude", "not runnable");
  std::filesystem::create_directory(bin / "codex");
  std::filesystem::create_symlink(bin / "nowhere", bin / "opencode");
  struct Case {
    const char* id;
    const char* command;
  } cases[] = {{"claude", "npm install -g @anthropic-ai/claude-code"},
               {"codex", "npm install -g @openai/codex"},
               {"opencode", "npm install -g opencode-ai"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto assistant = row(c.id);
    EXPECT_FALSE(assistant.instalado);
    EXPECT_EQ(assistant.acao, AcaoAssistente::instalar);
    EXPECT_EQ(assistant.comando, c.command);
    EXPECT_EQ(assistant.motivo, std::nullopt);
  }
}

TEST_F(AssistantList, WithoutTheInstallersRuntimeTheReasonNamesNodeInTheUiLanguage) {
  morvik::test::write_file(bin / "npm", "not runnable");
  EXPECT_EQ(row("codex").acao, AcaoAssistente::manual);
  EXPECT_EQ(row("codex").comando, std::nullopt);
  EXPECT_EQ(row("codex").motivo, "Precisa de Node.js instalado antes.");
  set_global_language(true);
  EXPECT_EQ(row("codex").motivo, "Requires Node.js to be installed first.");
}

TEST_F(AssistantList, AntigravityHasOnlyTheManualRouteUntilItsProgramIsThere) {
  // With npm runnable, the manual route can only come from the missing recipe.
  executable(bin, "npm");
  const auto missing = row("antigravity");
  EXPECT_EQ(missing.acao, AcaoAssistente::manual);
  EXPECT_EQ(missing.motivo, "Ainda não há instalação automática para este assistente.");
  set_global_language(true);
  EXPECT_EQ(row("antigravity").motivo, "There is no automatic installation for this assistant yet.");
  // There is still no recipe, but judge looks for the program first, so finding it is enough.
  executable(bin, "agy");
  EXPECT_EQ(row("antigravity").acao, AcaoAssistente::entrar);
}

TEST_F(AssistantList, WritesTheRowsInTableOrderWithTheUiKeys) {
  // This gives one row of each shape: claude is missing but installable, codex is installed. In
  // both, an unset optional is written as null and not left out.
  executable(bin, "codex");
  executable(bin, "npm");
  const auto list = list_assistants(search_path());
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].id, "claude");
  EXPECT_EQ(list[3].id, "antigravity");
  EXPECT_EQ(json::to_text(list[0]),
            R"({"id":"claude","agente":"claude","nome":"Claude Code","instalado":false,"acao":"instalar",)"
            R"("comando":"npm install -g @anthropic-ai/claude-code","motivo":null,)"
            R"("url_manual":"https://docs.anthropic.com/en/docs/claude-code/overview"})");
  EXPECT_EQ(json::to_text(list[1]),
            R"({"id":"codex","agente":"codex","nome":"Codex","instalado":true,"acao":"entrar",)"
            R"("comando":null,"motivo":null,"url_manual":"https://developers.openai.com/codex/cli"})");
}

TEST(AssistantTable, FindsAnIdOnlyAsWritten) {
  // ASSERT guards the next line, which dereferences the result.
  ASSERT_NE(find_assistant("opencode"), nullptr);
  EXPECT_EQ(find_assistant("opencode")->display_name, "OpenCode");
  EXPECT_EQ(find_assistant("Claude"), nullptr);
  EXPECT_EQ(find_assistant("claude "), nullptr);
  EXPECT_EQ(find_assistant(""), nullptr);
}

}  // namespace
}  // namespace morvik::agents
