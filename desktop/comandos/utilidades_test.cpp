/*
 * Runs the project utilities through the frame against real temporary folders, with a fake editor
 * and a fake file opener found through PATH. The fixture changes the environment, builds the
 * state, registers the commands and opens one project, in that order; the tests then refer to that
 * project as id 1. What the editor was started with is read back from a log file, while the other
 * results are compared as the page would get them.
 */
#include "desktop/comandos/utilidades.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>

#include "core/base/idioma.hpp"
#include "desktop/comandos/projetos.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/support/env.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::comandos {
namespace {

// Keeps the data, home and project folders apart, so a path in an answer shows which base it was
// resolved from.
struct Utilities : ::testing::Test {
  morvik::test::TempDir data;
  morvik::test::TempDir home;
  morvik::test::TempDir folder;
  morvik::test::EnvGuard env;
  test::TestFrame frame;
  std::shared_ptr<estado::AppState> st;
  // Built from data, so it must stay declared after it: members are initialised in declaration
  // order.
  std::filesystem::path code_log = data / "code.args";

  Utilities() {
    // The expected texts are in Portuguese, and the language is global to the process.
    set_global_language(false);
    const std::filesystem::path fakes = std::filesystem::path(morvik::test::fake_program("code/code")).parent_path();
    // The fake's folder goes in front, so it is found before an installed editor, while the rest
    // of PATH stays usable.
    env.set("PATH", fakes.string() + ":" + std::getenv("PATH"));
    env.set("HOME", home.path().string());
    env.set("FAKE_CODE_LOG", code_log.string());
    st = estado::test::make_app_state(data);
    frame.app.managed().manage(st);
    registrar_comandos_de_projetos(frame.comandos);
    registrar_utilidades_de_projeto(frame.comandos);
    // The project commands are registered only to make this call, which gives the tests an open
    // project with a pane.
    call("open_project", nlohmann::json{{"path", folder.path().string()}}.dump());
  }

  std::string call(const std::string& cmd, const std::string& args = "{}") {
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
  // Takes the first pane of the first tab, under the workspace lock.
  std::string pane() {
    auto ws = st->workspace.lock();
    return estado::layout_pane_ids(ws->tabs.front().layout).front();
  }
  std::string code_args() { return morvik::test::read_file(code_log); }
};

TEST_F(Utilities, PathsResolveFromThePaneFolderWithinTheLimits) {
  morvik::test::write_file(folder / "src/a.cpp", "x");
  morvik::test::write_file(home / "notas.md", "x");
  const std::string base = folder.path().string();
  // The last two both come back as null for different reasons: nada.txt does not exist, and 1025
  // bytes is one over the limit.
  const nlohmann::json candidates = {"src/a.cpp:12:5", "src", "~/notas.md", "nada.txt", std::string(1025, 'a')};
  EXPECT_EQ(call("paths_resolve", nlohmann::json{{"pane", pane()}, {"candidates", candidates}}.dump()),
            fmt::format(R"(ok [{{"path":"{0}/src/a.cpp","line":12,"col":5,"dir":false}},)"
                        R"({{"path":"{0}/src","line":null,"col":null,"dir":true}},)"
                        R"({{"path":"{1}/notas.md","line":null,"col":null,"dir":false}},null,null])",
                        base, home.path().string()));

  // The parentheses matter: they make an array of 70 copies, where braces would make a list of two
  // values.
  const nlohmann::json many(70, "src");
  // Skips the three characters of "ok " to leave plain JSON, with 64 entries for the 70 sent.
  const auto answer = call("paths_resolve", nlohmann::json{{"pane", pane()}, {"candidates", many}}.dump());
  EXPECT_EQ(nlohmann::json::parse(answer.substr(3)).size(), 64u);

  // The base folder is looked up first, so an unknown pane fails even with no candidates.
  EXPECT_EQ(call("paths_resolve", R"({"pane":"nenhum","candidates":[]})"),
            "erro painel não pertence a nenhum projeto aberto");
  // A role alone is not enough: until mission 9 is open, the pane has no folder.
  st->pane_roles.lock()->emplace("consolidacao-9", estado::ConsolidationPane{9});
  EXPECT_EQ(call("paths_resolve", R"({"pane":"consolidacao-9","candidates":[]})"),
            "erro a missão do painel não está aberta");
  // With the mission open, the same pane starts in the mission's integration worktree below the
  // project, not in the project folder.
  st->open_missions.lock()->missions.emplace(
      9,
      estado::OpenMission{.mission = {.id = 9}, .project_name = "p", .project_path = folder.path(), .project_id = 1});
  morvik::test::write_file(folder / ".morvik/worktrees/9/integracao/b.txt", "x");
  EXPECT_EQ(call("paths_resolve", R"({"pane":"consolidacao-9","candidates":["b.txt"]})"),
            fmt::format(R"(ok [{{"path":"{}/.morvik/worktrees/9/integracao/b.txt",)"
                        R"("line":null,"col":null,"dir":false}}])",
                        base));
}

// The log holds one argument per line, so each case checks the whole command line: a file gets -g
// with its place attached, a folder gets --new-window.
TEST_F(Utilities, VsCodeOpensAtTheLineAndColumnOfTheArgumentsOnly) {
  const std::string file = (folder / "a.cpp").string();
  morvik::test::write_file(file, "x");
  struct Case {
    const char* name;
    std::string args;
    std::string launched;
  };
  const Case cases[] = {
      {"line and column", nlohmann::json{{"path", file}, {"line", 3}, {"col", 4}}.dump(), "-g\n" + file + ":3:4\n"},
      {"a column needs a line", nlohmann::json{{"path", file}, {"line", 0}, {"col", 4}}.dump(), "-g\n" + file + "\n"},
      {"the suffix in the path is not used", nlohmann::json{{"path", file + ":9"}, {"line", nullptr}}.dump(),
       "-g\n" + file + "\n"},
      {"a folder opens in a new window", nlohmann::json{{"path", folder.path().string()}}.dump(),
       "--new-window\n" + folder.path().string() + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each case, so that a launch that did not happen cannot pass on the arguments
    // of the one before.
    std::filesystem::remove(code_log);
    EXPECT_EQ(call("open_in_vscode_path", c.args), "ok null");
    EXPECT_EQ(code_args(), c.launched);
  }
  EXPECT_EQ(call("open_in_vscode_path", R"({"path":"a.cpp"})"), "erro caminho precisa ser absoluto");
  EXPECT_EQ(call("open_in_vscode_path", nlohmann::json{{"path", file + "x"}}.dump()), "erro arquivo não existe");

  // Opening by project id passes the bare folder, without the --new-window that the same folder
  // gets when sent as a path.
  EXPECT_EQ(call("open_in_vscode", R"({"id":1})"), "ok null");
  EXPECT_EQ(code_args(), folder.path().string() + "\n");
  EXPECT_EQ(call("open_in_vscode", R"({"id":2})"), "erro projeto não está aberto");
  EXPECT_EQ(call("open_in_finder", R"({"id":2})"), "erro projeto não está aberto");
}

// A start that fails for want of a program keeps the system's own text in either language; only
// the other failure gets the worded message with the folder in it.
TEST_F(Utilities, OpenInFinderTellsAMissingHandlerFromOneThatFails) {
  const auto bin = data / "bin";
  // Executable, but no program the system can run: the start fails with no
  // reason of its own kind.
  morvik::test::write_file(bin / "xdg-open", "nada aqui\n");
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const auto path = folder.path().string();
  struct Case {
    const char* name;
    std::filesystem::path search_path;
    bool english;
    std::string answer;
  };
  const Case cases[] = {
      {"no handler at all", data / "vazio", false, "erro No such file or directory"},
      {"a handler that fails", bin, false, "erro não foi possível abrir " + path + " no Explorador de Arquivos"},
      {"a handler that fails, in English", bin, true, "erro could not open " + path + " in File Explorer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // PATH is replaced, not extended, so an xdg-open installed on the machine cannot be found.
    env.set("PATH", c.search_path.string());
    set_global_language(c.english);
    EXPECT_EQ(call("open_in_finder", R"({"id":1})"), c.answer);
  }
  // The setting outlives the fixture, so it is put back for the tests that follow.
  set_global_language(false);
}

// The first number is the day's and the second the project's over all days. On the 15th, 90 plus
// the capped 3600 gives 3690; on the 16th, -5 adds nothing and 10 makes the total 3700.
TEST_F(Utilities, ProjectTimeAddsAtMostAnHourPerCall) {
  EXPECT_EQ(call("tempo_registrar", R"({"id":1,"dia":"2026-12-15","segundos":90})"), "ok [90,90]");
  EXPECT_EQ(call("tempo_registrar", R"({"id":1,"dia":"2026-12-15","segundos":7200})"), "ok [3690,3690]");
  EXPECT_EQ(call("tempo_registrar", R"({"id":1,"dia":"2026-12-16","segundos":-5})"), "ok [0,3690]");
  EXPECT_EQ(call("tempo_registrar", R"({"id":1,"dia":"2026-12-16","segundos":10})"), "ok [10,3700]");
  // Reading the earlier day again shows its own 3690 unchanged beside the new total.
  EXPECT_EQ(call("tempo_ler", R"({"id":1,"dia":"2026-12-15"})"), "ok [3690,3700]");
  // An id with no recorded time, here of a project that was not opened, answers zeros and not an
  // error.
  EXPECT_EQ(call("tempo_ler", R"({"id":5,"dia":"2026-12-15"})"), "ok [0,0]");
}

}  // namespace
}  // namespace morvik::comandos
