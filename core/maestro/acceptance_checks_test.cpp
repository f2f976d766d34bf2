/*
 * Pins down which commands count as calling npx and the exact wording of the refusal in both
 * languages. The first test looks only at whether a refusal comes back; the second compares whole
 * messages. The UI language is global state, so the tests set it before they rely on it.
 */
#include "core/maestro/acceptance_checks.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"

namespace morvik::maestro {
namespace {

TEST(CheckAcceptanceNpx, RefusesNpxAsTheCommandWordOfAnySegment) {
  set_global_language(false);
  using PM = PackageManager;
  const struct {
    const char* command;
    std::optional<PM> manager;
    bool refused;
  } cases[] = {
      {"npx vitest run", PM::yarn, true},
      {"yarn vitest run", PM::yarn, false},
      {"npm run build && npx playwright test", PM::pnpm, true},
      {"pnpm exec vitest", PM::pnpm, false},
      {"CI=1 npx jest", PM::bun, true},
      {"cd web; NODE_ENV=test npx jest", PM::bun, true},
      {"npm test", PM::bun, false},
      {"Npx jest", PM::pnpm, false},
      {"npx.cmd jest", PM::pnpm, false},
      {"./node_modules/.bin/npx jest", PM::pnpm, false},
      {"powershell -Command \"npx jest\"", PM::pnpm, false},
      {"bash -c 'cd a && npx jest'", PM::pnpm, true},
      {"=x npx jest", PM::pnpm, false},
      {"make||npx jest", PM::yarn, true},
      {"echo ok |\u00a0npx\u3000jest", PM::yarn, true},
      {"npx jest", PM::npm, false},
      {"npx jest", std::nullopt, false},
      {"", PM::pnpm, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(check_acceptance_npx(c.command, c.manager, "tarefa 1").has_value(), c.refused);
  }
}

TEST(CheckAcceptanceNpx, RefusalTexts) {
  set_global_language(false);
  EXPECT_EQ(check_acceptance_npx("CI=1 npx jest", PackageManager::pnpm, "tarefa 3"),
            "tarefa 3: o aceite `CI=1 npx jest` usa npx, mas este projeto usa pnpm; use `pnpm exec`/`pnpm` no lugar "
            "de `npx`");
  EXPECT_EQ(check_final_acceptance_command("npx tsc", PackageManager::bun),
            "aceite final: o aceite `npx tsc` usa npx, mas este projeto usa bun; use `bunx`/`bun` no lugar de `npx`");
  set_global_language(true);
  EXPECT_EQ(check_final_acceptance_command("npx tsc", PackageManager::yarn),
            "final verification: verification command `npx tsc` uses npx, but this project uses yarn; use `yarn` "
            "instead of `npx`");
  // Tasks 5 and 6 both call npx, and the refusal must name 5, the first in the list; task 2 has no
  // command and must be passed over.
  const std::vector<RawTask> tarefas = {
      {.id = 1, .aceite = "yarn test"}, {.id = 2}, {.id = 5, .aceite = "npx a"}, {.id = 6, .aceite = "npx b"}};
  EXPECT_EQ(check_task_acceptance_commands(tarefas, PackageManager::yarn),
            "task 5: verification command `npx a` uses npx, but this project uses yarn; use `yarn` instead of `npx`");
  EXPECT_EQ(check_task_acceptance_commands(tarefas, PackageManager::npm), std::nullopt);
  // Puts Portuguese back for whatever test runs next in this process.
  set_global_language(false);
}

}  // namespace
}  // namespace morvik::maestro
