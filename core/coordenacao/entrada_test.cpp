// The `quadro` and `vez` command line, run through the real executable.
#include "core/coordenacao/entrada.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "core/coordenacao/processo_de_teste.hpp"
#include "core/coordenacao/quadro.hpp"
#include "core/coordenacao/vez_arquivos.hpp"

namespace morvik::coordenacao {
namespace {

using teste::mission_task;
using teste::run_cli;
using teste::Vars;

// Both usage lines, as printed when run_coordination_command recognises no command.
const char* const kUsagePt = "uso: morvik vez <recurso> -- <comando> [argumentos...]\n       morvik quadro [texto]\n";

// Everything under recursos/, folders marked with a final "/".
std::vector<std::string> turn_files(const std::filesystem::path& projeto) {
  std::vector<std::string> names;
  const auto pasta = pasta_recursos(projeto);
  // The iterator would throw on a missing folder, so no folder counts as no files.
  if (!std::filesystem::exists(pasta)) return names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(pasta)) {
    auto name = std::filesystem::relative(entry.path(), pasta).string();
    if (entry.is_directory()) name += "/";
    names.push_back(name);
  }
  // Directory iteration has no fixed order; sorting lets the result be compared with a literal
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// Covers both places where usage errors arise: the first five cases stop in
// run_coordination_command, the last two get past it and are refused by conduzir_vez. None of them
// needs a mission identity, and stdout must stay empty.
TEST(CommandLine, MalformedCallsPrintTheUsageAndExit2) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Vars vars;
    std::string err;
  };
  // A refusal inside `vez` shows only its own usage line, without the `quadro` one.
  const std::string vez_usage = "uso: morvik vez <recurso> -- <comando> [argumentos...]\n";
  const Case cases[] = {
      {"no arguments", {}, {}, kUsagePt},
      {"capitalised subcommand", {"Quadro"}, {}, kUsagePt},
      {"vez without the separator", {"vez", "db", "x", "true"}, {}, kUsagePt},
      {"vez with too few words", {"vez", "db"}, {}, kUsagePt},
      {"english",
       {"other"},
       {{"MORVIK_IDIOMA", "en"}},
       "usage: morvik vez <recurso> -- <comando> [argumentos...]\n       morvik quadro [text]\n"},
      {"vez without a command", {"vez", "db", "--"}, {}, vez_usage},
      {"vez with an invalid name",
       {"vez", "DB", "--", "true"},
       {},
       "recurso \"DB\": nome inválido (use letras minúsculas, números e hífen, até 40 caracteres)\n" + vez_usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run_cli(c.args, c.vars);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
}

// Checks that `vez` passes on the command's own code, and uses the shell's codes when it cannot
// start: 127 for a program not found, 126 for one that exists but cannot be run. The cases share
// one project and one resource, so each turn must be released before the next case can take it.
TEST(CommandLine, VezGivesTheCommandsOwnCodeAndTheStartFailures) {
  test::TempDir projeto;
  // An existing file that is not a program, for the 126 case.
  test::write_file(projeto / "plain-file", "");
  struct Case {
    const char* name;
    std::vector<std::string> command;
    int code;
    std::string err_start;
  };
  const Case cases[] = {
      {"command's code", {"sh", "-c", "exit 3"}, 3, ""},
      {"not found", {"nosuch-program"}, 127, "não foi possível executar nosuch-program: "},
      {"not found by its path", {(projeto / "nosuch-program").string()}, 127, "não foi possível executar "},
      {"cannot run", {(projeto / "plain-file").string()}, 126, "não foi possível executar "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"vez", "db", "--"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const auto inside = run_cli(args, mission_task(projeto.path(), 7, 1));
    EXPECT_EQ(inside.exit_code, c.code);
    // starts_with accepts any text for an empty err_start, so the first case checks only the code.
    // The others compare only the part before the system's reason.
    EXPECT_TRUE(inside.err.starts_with(c.err_start)) << inside.err;

    // Without the mission variables the command gives the same code but queues nowhere, so the
    // folder must stay empty.
    test::TempDir elsewhere;
    const auto outside = run_cli(args, {}, elsewhere.path());
    EXPECT_EQ(outside.exit_code, c.code);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  }
  // Every turn was released: only the lock file, the empty queue and the
  // ignore file stay.
  EXPECT_EQ(turn_files(projeto.path()), (std::vector<std::string>{".gitignore", "db.fila/", "db.trava"}));
  EXPECT_EQ(test::read_file(pasta_recursos(projeto.path()) / ".gitignore"), "*\n");
}

// The cases run in order on one board: the second stores "a b c d", the next two expect to read it
// back, and the last clears it. Reordering them breaks the expected texts.
TEST(CommandLine, QuadroPrintsTheBoardAndStoresTheTasksLine) {
  test::TempDir projeto;
  const auto task = mission_task(projeto.path(), 7, 3);
  Vars consolidation = task;
  // With no task variable the identity has task 0, which quadro_entrada treats as the
  // consolidation.
  consolidation.erase("MORVIK_TAREFA");
  Vars english = task;
  english["MORVIK_IDIOMA"] = "en";
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Both times lie ten minutes ahead, and a future time prints as "há 0 s". The exact texts below
  // therefore hold however long the cases take.
  ASSERT_TRUE(gravar_quadro(projeto.path(), Quadro{7, now + 600, {}, {{3, "Build", "testando", now + 600, {}}}, {}}));

  struct Case {
    const char* name;
    std::vector<std::string> args;
    Vars vars;
    int code;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"no identity", {"quadro"}, {}, 1, "", "morvik quadro só funciona dentro de uma tarefa de missão do Morvik\n"},
      {"line from three words", {"quadro", "a", "b\tc", "d"}, task, 0, "Linha gravada: a b c d\n", ""},
      {"the board marks the caller",
       {"quadro"},
       task,
       0,
       "Quadro da missão #7 (atualizado há 0 s)\n#3 Build · testando há 0 s   ← você\n   \"a b c d\"\n",
       ""},
      {"consolidation sees no marker",
       {"quadro"},
       consolidation,
       0,
       "Quadro da missão #7 (atualizado há 0 s)\n#3 Build · testando há 0 s\n   \"a b c d\"\n",
       ""},
      {"consolidation has no line", {"quadro", "x"}, consolidation, 1, "", "a consolidação não tem linha no quadro\n"},
      {"empty argument clears", {"quadro", ""}, english, 0, "Line cleared.\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run_cli(c.args, c.vars);
    EXPECT_EQ(result.exit_code, c.code);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }

  // A file where the notes folder belongs makes the write fail.
  std::filesystem::remove_all(pasta_da_missao(projeto.path(), 7) / "notas");
  // The earlier cases stored a line there, so the folder had to be removed before a file could
  // take its name.
  test::write_file(pasta_da_missao(projeto.path(), 7) / "notas", "");
  const auto failed = run_cli({"quadro", "x"}, task);
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_TRUE(failed.err.starts_with("não foi possível gravar a linha: ")) << failed.err;
}

// Covers the three outcomes of the plan check: an undeclared resource warns, while one already
// held or declared in the plan stays silent. The warning goes to stderr, so the command's stdout
// is unchanged.
TEST(CommandLine, VezWarnsAboutAResourceThePlanDoesNotDeclareAndRunsAnyway) {
  test::TempDir projeto;
  ASSERT_TRUE(gravar_quadro(projeto.path(), Quadro{7, 1, {{"porta-3000", "p", 1}, {"db", "d", 1}}, {}, {}}));
  const auto warned = run_cli({"vez", "cache", "--", "sh", "-c", "echo ran"}, mission_task(projeto.path(), 7, 1));
  EXPECT_EQ(warned.exit_code, 0);
  EXPECT_EQ(warned.out, "ran\n");
  EXPECT_EQ(warned.err,
            "o recurso \"cache\" não está no plano da missão (o plano declara: porta-3000, db); a fila funciona pelo "
            "nome mesmo assim\n");
  auto held = mission_task(projeto.path(), 7, 1);
  // cache is still missing from the plan here, but the variable lists it as held, so the plan is
  // not consulted. The space after the comma must not become part of the name.
  held["MORVIK_VEZ"] = "x, cache";
  EXPECT_EQ(run_cli({"vez", "cache", "--", "true"}, held).err, "");
  // db is the second declared resource, so the search has to go past the first entry to find it.
  EXPECT_EQ(run_cli({"vez", "db", "--", "true"}, mission_task(projeto.path(), 7, 1)).err, "");
}

// Runs two nested `vez` calls while an outer one holds db. The inner db call must neither wait for
// its own ancestor nor list the name twice; the porta call must add its name after those already
// held.
TEST(CommandLine, ACommandUnderATurnCanAskForTheSameTurnAndForAnother) {
  test::TempDir projeto;
  auto vars = mission_task(projeto.path(), 7, 1);
  // Spaces and an empty entry are put in on purpose: the list is expected to reach the commands as
  // "a,b", with db added by the outer call.
  vars["MORVIK_VEZ"] = " a ,, b";
  const std::string exe = test::morvik_exe();
  // The single quotes keep the script's own shell from expanding $MORVIK_VEZ, so each echo shows
  // the value its nested `vez` passed down. With &&, the second call runs only if the first
  // succeeds.
  const std::string script = "'" + exe + "' --zd-cli vez db -- sh -c 'echo same:$MORVIK_VEZ' && '" + exe +
                             "' --zd-cli vez porta -- sh -c 'echo other:$MORVIK_VEZ'";
  const auto result = run_cli({"vez", "db", "--", "sh", "-c", script}, vars);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "same:a,b,db\nother:a,b,db,porta\n");
}

}  // namespace
}  // namespace morvik::coordenacao
