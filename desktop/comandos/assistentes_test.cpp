/*
 * Calls the two first-start commands through a test frame, as JSON requests with text answers, and
 * checks them against folders and scripts made for each test. HOME, PATH and SHELL are pointed at
 * temporary folders, so what is listed as installed depends on the scripts a test has written so
 * far. The order of writing and listing is therefore what each test is about.
 */
#include "desktop/comandos/assistentes.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "desktop/comandos/test_frame.hpp"
#include "tests/support/env.hpp"
#include "tests/support/language.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::comandos {
namespace {

// The language is fixed to Portuguese because the failure tests compare the message text.
struct AssistantCommands : ::testing::Test {
  morvik::test::TempDir home;
  morvik::test::TempDir bin;
  morvik::test::EnvGuard env;
  morvik::test::LanguageGuard language{false};
  test::TestFrame frame;

  AssistantCommands() {
    env.set("HOME", home.path().string());
    registrar_comandos_de_assistentes(frame.comandos);
  }
  // `args` is inserted as raw JSON, so it must be a complete object. Answers begin with `ok ` or
  // `erro `.
  std::string call(const std::string& cmd, const std::string& args = "{}") {
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
  nlohmann::json listed(const std::string& args = "{}") {
    // The three characters of `ok ` are cut off before parsing.
    const auto answer = call("assistentes_listar", args);
    EXPECT_TRUE(answer.starts_with("ok ")) << answer;
    return nlohmann::json::parse(answer.substr(3));
  }
};

TEST_F(AssistantCommands, ListingReadsThePathAgainOnEveryCall) {
  env.set_search_path(bin.path().string());
  // With npm found and codex missing, the offered action is an npm install.
  morvik::test::write_script(bin / "npm", "exit 0");
  const auto before = listed();
  ASSERT_EQ(before.size(), 4u);
  EXPECT_EQ(before[1]["id"], "codex");
  EXPECT_EQ(before[1]["acao"], "instalar");
  EXPECT_EQ(before[1]["comando"], "npm install -g @openai/codex");
  EXPECT_EQ(before[3]["acao"], "manual");

  morvik::test::write_script(bin / "codex", "exit 0");
  const auto after = listed();
  EXPECT_EQ(after[1]["instalado"], true);
  EXPECT_EQ(after[1]["acao"], "entrar");
  EXPECT_TRUE(after[1]["comando"].is_null());
}

TEST_F(AssistantCommands, AnAssistantInstalledWhereOnlyTheLoginShellLooksIsListed) {
  const auto local_bin = home / ".local/bin";
  // Stands in for a login shell: it sets its own PATH and then runs the command received as its
  // fourth argument.
  morvik::test::write_script(home / "login-shell",
                             "PATH='" + local_bin.string() + "'\nexport PATH\nexec /bin/sh -c \"$4\"");
  env.set("SHELL", (home / "login-shell").string());
  env.set("PATH", bin.path().string());
  EXPECT_EQ(listed()[1]["instalado"], false);

  morvik::test::write_script(local_bin / "codex", "exit 0");
  const auto after = listed();
  EXPECT_EQ(after[1]["instalado"], true);
  EXPECT_EQ(after[1]["acao"], "entrar");
}

TEST_F(AssistantCommands, CheckingAgainAsksTheLoginShellAgain) {
  const auto shell_adds = [&](const std::string& folder) {
    morvik::test::write_script(home / "login-shell",
                               "PATH='" + (home / folder).string() + "'\nexport PATH\nexec /bin/sh -c \"$4\"");
  };
  shell_adds("first");
  env.set("SHELL", (home / "login-shell").string());
  env.set("PATH", bin.path().string());
  EXPECT_EQ(listed()[1]["instalado"], false);

  // The user adds an install's folder to the profile and checks again.
  shell_adds("added");
  morvik::test::write_script(home / "added" / "codex", "exit 0");
  // Without `deNovo` the shell's first answer, the folder `first`, would still be in use.
  EXPECT_EQ(listed(R"({"deNovo":true})")[1]["instalado"], true);
}

TEST_F(AssistantCommands, ExampleProjectsGoSideBySideUnderMorvikInTheHomeFolder) {
  const auto base = home / "Morvik";
  EXPECT_EQ(call("exemplo_criar"), fmt::format(R"(ok "{}")", (base / "exemplo").string()));
  // `exemplo` is taken by the first call, so the second gets the suffix 2.
  EXPECT_EQ(call("exemplo_criar"), fmt::format(R"(ok "{}")", (base / "exemplo-2").string()));
  EXPECT_TRUE(std::filesystem::is_regular_file(base / "exemplo-2" / "README.md"));
}

TEST_F(AssistantCommands, ExampleProjectFailuresSayWhatCouldNotBeMade) {
  // A plain file named Morvik keeps the folder from being created.
  morvik::test::write_file(home / "Morvik", "in the way");
  const auto answer = call("exemplo_criar");
  EXPECT_TRUE(answer.starts_with("erro Não consegui criar o projeto de exemplo: ")) << answer;
  // A longer answer proves that a reason follows the prefix.
  EXPECT_GT(answer.size(), std::string_view("erro Não consegui criar o projeto de exemplo: ").size());
  env.unset("HOME");
  EXPECT_EQ(call("exemplo_criar"), "erro pasta do usuário desconhecida");
}

}  // namespace
}  // namespace morvik::comandos
