/*
 * Compares whole prompts, in both languages, with golden files under testdata, and checks a few
 * fragments directly. Any change to the wording, spacing or line breaks of a covered prompt
 * therefore needs its `.pt.txt` and `.en.txt` files updated together. The language is global
 * state, so each check depends on the last set_global_language call.
 */
#include "core/maestro/maestro_prompts.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/base/idioma.hpp"
#include "tests/build_paths.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::maestro {
namespace {

// The braces check that request text is not parsed as a format string; the trailing line breaks
// exercise the trimming in the planner prompt.
const std::string kRequest = "Adicione login com e-mail {sem senha}\n\n";
const std::string kStructure = "api/\nweb/\npackage.json";
const std::string kPlanPath = "/home/ana/loja/.morvik/missoes/12/plano.json";
const std::vector<std::string> kAttachments = {"/home/ana/loja/.morvik/anexos/12/pedido/tela.png",
                                               "/home/ana/loja/.morvik/anexos/12/pedido/erro log.txt"};

std::string golden(const std::string& name) {
  return test::read_file(std::filesystem::path(MORVIK_SOURCE_DIR) / "core/maestro/testdata" / name);
}

TEST(MaestroPrompts, MatchTheGoldenTextsInBothLanguages) {
  const auto types = default_task_types();
  const std::vector<TipoTarefa> two_types(types.begin(), types.begin() + 2);
  const struct {
    const char* name;
    // A deferred call rather than a finished string, because the text must be built after the loop
    // has set the language.
    std::function<std::string()> build;
  } cases[] = {
      {"planner_agents", [&] { return build_planner_prompt(kRequest, kStructure, kPlanPath, {}, std::nullopt, {}); }},
      {"planner_types_pnpm",
       [&] {
         return build_planner_prompt(kRequest, kStructure, kPlanPath, kAttachments, PackageManager::pnpm, types);
       }},
      {"planner_agents_npm",
       [&] { return build_planner_prompt("Só isso  ", kStructure, kPlanPath, {}, PackageManager::npm, {}); }},
      {"replan_plain", [&] { return build_replan_prompt("junte as tarefas 2 e 3", kPlanPath, {}, std::nullopt, {}); }},
      {"replan_types_yarn",
       [&] {
         return build_replan_prompt("junte as tarefas 2 e 3", kPlanPath, kAttachments, PackageManager::yarn, two_types);
       }},
      {"invalid_plan",
       [&] { return invalid_plan_prompt(kPlanPath, "invalid JSON: trailing comma at line 3 column 5"); }},
  };
  for (const auto& c : cases) {
    for (const bool english : {false, true}) {
      const std::string file = std::string(c.name) + (english ? ".en.txt" : ".pt.txt");
      // Names the golden file in a failure message, since EXPECT_EQ lets the loop go on to the
      // other cases.
      SCOPED_TRACE(file);
      set_global_language(english);
      EXPECT_EQ(c.build(), golden(file));
    }
  }
  // Puts Portuguese back, so that tests run later in the same process do not inherit English.
  set_global_language(false);
}

TEST(MaestroPrompts, BuildingBlocks) {
  set_global_language(false);
  EXPECT_EQ(agent_choices_text(),
            "claude (Claude Code), codex (Codex), antigravity (Antigravity), opencode (OpenCode)");
  EXPECT_EQ(request_attachments_section({}), "");
  EXPECT_EQ(package_manager_note(PackageManager::bun),
            "Este projeto usa bun: nos comandos de aceite use `bunx`/`bun` (nunca `npx`).");
  set_global_language(true);
  EXPECT_EQ(package_manager_note(PackageManager::npm),
            "This project uses npm: use `npm`/`npx` for verification commands.");
  EXPECT_FALSE(vez_command_note().ends_with("\n"));
  set_global_language(false);
}

}  // namespace
}  // namespace morvik::maestro
