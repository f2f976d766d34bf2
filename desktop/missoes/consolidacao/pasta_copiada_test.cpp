// A folder copied with its .git (an archive, cp -r, a shared drive) brings the
// programs its own git configuration names: filters, a merge driver, a hooks
// folder. None of them starts on any step of Morvik's until the user allowed
// them; once allowed, the user's merge hooks run on a landing as always.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "core/git/programas_configurados.hpp"
#include "core/workspace/comandos_do_projeto.hpp"
#include "desktop/comandos/git_resumo.hpp"
#include "desktop/missoes/git/diffs.hpp"
#include "desktop/missoes/git/levar_comandos.hpp"
#include "desktop/missoes/tarefa/inicio_tarefa.hpp"
#include "desktop/missoes/test_consolidacao.hpp"

namespace morvik::missoes {
namespace {

namespace fs = std::filesystem;
using maestro::EffectKind;
using maestro::MissionState;
using maestro::TaskState;

// A mission of two approved tasks over a repository whose files pass through
// a filter and a merge driver of its own.
struct CopiedFolder : test::ConsolidationState {
  // The attributes name a filter and a merge driver that no configuration defines yet. Git treats
  // an undefined filter as no filter and falls back to its normal merge, so the tasks and the
  // integration can be set up before the programs exist. base is read after this commit, so it
  // includes the attributes.
  CopiedFolder() {
    w.repo.commit({{".gitattributes", "*.txt filter=marca merge=marca\n"}, {"notas.txt", "n\n"}}, "atributos");
    base = w.repo.head();
    task_branch(1, {{"um.txt", "1\n"}});
    task_branch(2, {{"dois.txt", "2\n"}});
    consolidating(maestro::Consolidacao{.sem_agente = true}, std::nullopt);
  }

  // Must run before copy_with_programs, after which preparing the integration is refused.
  void integrate() {
    run({{.kind = EffectKind::prepare_integration}, {.kind = EffectKind::integrate_task, .tarefa = 1}});
    ASSERT_EQ(state(), MissionState::consolidada) << w.held(id).mission.erro.value_or("");
  }

  // The project's config names the programs, its hooks folder holds one more,
  // and the folder is copied over itself as cp -r copies it.
  void copy_with_programs() {
    const fs::path hooks = programs / "ganchos";
    fs::create_directories(hooks);
    // Both filters end in "cat", so they pass the content through unchanged, and the driver's
    // "exit 0" reports a merge without conflict. Had one of them run, its marker file would be the
    // only trace.
    marking(programs / "limpa", "clean", "cat");
    marking(programs / "suja", "smudge", "cat");
    marking(programs / "junta", "driver", "exit 0");
    marking(hooks / "post-checkout", "post-checkout", "");
    marking(hooks / "post-merge", "post-merge", "");
    // A second post-checkout hook in the default folder. Git ignores that folder once
    // core.hooksPath is set, and the separate marker name tells which of the two ran.
    marking(project() / ".git/hooks/post-checkout", "git-post-checkout", "");
    w.repo.git({"config", "filter.marca.clean", (programs / "limpa").string()});
    w.repo.git({"config", "filter.marca.smudge", (programs / "suja").string()});
    w.repo.git({"config", "merge.marca.driver", (programs / "junta").string() + " %A %O %B"});
    w.repo.git({"config", "core.hooksPath", hooks.string()});
    // The copy takes the original's path, so absolute paths in git's worktree records still hold.
    // The files themselves are new, so the stat data in the index no longer matches and a plain
    // git status would read them again through the clean filter. The original is removed first
    // because a rename cannot replace a folder with content.
    const fs::path copy = project().string() + ".copia";
    ASSERT_EQ(test::run_process({"/bin/cp", "-r", project().string(), copy.string()}).exit_code, 0);
    fs::remove_all(project());
    fs::rename(copy, project());
  }

  // Writes a shell script that leaves a file "ran-<name>" when started and then runs the given
  // command. The execute bit is needed, since git passes over a hook without it.
  void marking(const fs::path& script, const std::string& name, std::string_view then) const {
    test::write_file(script,
                     "#!/bin/sh\ntouch '" + (programs / ("ran-" + name)).string() + "'\n" + std::string(then) + "\n");
    ::chmod(script.c_str(), 0755);
  }

  // The marker files found, without their four-character "ran-" prefix; the scripts and the hooks
  // folder in the same place are skipped. Sorted because directory order is unspecified. An empty
  // list means no program started.
  std::vector<std::string> ran() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(programs.path())) {
      const auto name = entry.path().filename().string();
      if (name.starts_with("ran-")) names.push_back(name.substr(4));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Whether a question about the project's commands is waiting for the user.
  bool question_held() { return w.st().command_questions.lock()->contains(project()); }

  // What the project's commands' question shows, allowed as the user would.
  void allow() {
    // The digest is taken from the programs as configured at this moment, so this has to come
    // after copy_with_programs to cover them.
    const auto listed = git::programas_configurados(project());
    ASSERT_TRUE(listed) << listed.error().texto;
    const auto digest =
        workspace::digestos_dos_comandos({.repositorio = git::linhas_dos_programas(*listed)}).repositorio;
    ASSERT_TRUE(workspace::confirmar_comandos(*w.st().store.lock(), project(), {.repositorio = digest}));
  }

  // Outside the project folder, so the scripts and their markers are untouched when the project is
  // copied and replaced.
  test::TempDir programs;
};

// The beginning of the refusal only; the settings that name the programs follow it, and the cases
// look for those separately.
std::string refusal_naming_them() {
  return "a configuração do git deste repositório pede para rodar programas que você ainda não permitiu: ";
}

TEST(CopiedFolder, NoProgramItsConfigNamesStartsUntilTheUserAllows) {
  // integrated_first marks the steps that need a finished integration to act on.
  const struct {
    const char* name;
    bool integrated_first;
    std::function<void(CopiedFolder&)> step;
  } cases[] = {
      {"status bar summary", true,
       [](CopiedFolder& f) {
         const auto summary = comandos::git_resumo(f.w.st(), f.project());
         ASSERT_TRUE(summary.resumo) << summary.recusa.value_or("");
         // The summary is still given, but without the count of changes, and a mere look at the
         // status bar raises no question.
         EXPECT_FALSE(summary.resumo->alteracoes);
         EXPECT_FALSE(f.question_held());
       }},
      {"diff views", true,
       [](CopiedFolder& f) {
         // The diff views are expected to answer, not to be refused, and still start nothing.
         EXPECT_TRUE(mission_diff(f.w.st(), f.id));
         EXPECT_TRUE(mission_diff_file(f.w.st(), f.id, "um.txt"));
         EXPECT_TRUE(task_diff(f.w.st(), f.id, 1));
         EXPECT_TRUE(task_diff_file(f.w.st(), f.id, 1, "um.txt"));
       }},
      {"task worktree", false,
       [](CopiedFolder& f) {
         // Puts a third task by hand into the state from which its agent is started. The start
         // then produces no effect, marks the task as waiting for confirmation and creates no
         // worktree folder.
         f.w.change(f.id, [](estado::OpenMission& open) {
           open.mission.estado = MissionState::executando;
           maestro::Task task;
           task.plano = test::planned(3, "Tarefa 3");
           task.ordem = 3;
           task.estado = TaskState::preparando;
           open.mission.tarefas.push_back(std::move(task));
         });
         EXPECT_EQ(start_task_agent(f.w.st(), f.callbacks, f.id, 3), std::vector<maestro::MissionEffect>{});
         EXPECT_TRUE(f.w.held(f.id).tarefas_vivas[3].aguarda_confirmacao);
         EXPECT_FALSE(fs::exists(f.project() / ".morvik" / "worktrees" / std::to_string(f.id) / "3"));
         EXPECT_TRUE(f.question_held());
       }},
      {"integration", false,
       [](CopiedFolder& f) {
         f.run({{.kind = EffectKind::prepare_integration}});
         const auto held = f.w.held(f.id);
         EXPECT_FALSE(held.integracao);
         EXPECT_NE(held.mission.erro.value_or("").find(refusal_naming_them()), std::string::npos)
             << held.mission.erro.value_or("");
         // Adding a worktree checks files out, which is when git would run the smudge filter, so
         // that setting has to be named.
         EXPECT_NE(held.mission.erro.value_or("").find("filter.marca.smudge="), std::string::npos);
         EXPECT_TRUE(f.question_held());
       }},
      {"landing", true,
       [](CopiedFolder& f) {
         const auto refused = mission_merge_final(f.w.st(), f.callbacks, f.id);
         ASSERT_FALSE(refused);
         EXPECT_TRUE(refused.error().texto.starts_with(refusal_naming_them())) << refused.error().texto;
         // Lower case on purpose: git lists variable names in lower case, although the setting was
         // written as core.hooksPath. The mission stays consolidated, so the landing can be tried
         // again once allowed.
         EXPECT_NE(refused.error().texto.find("core.hookspath="), std::string::npos) << refused.error().texto;
         EXPECT_EQ(f.state(), MissionState::consolidada);
         EXPECT_TRUE(f.question_held());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new repository for each case, so neither markers nor a held question carry over from one
    // step to the next.
    CopiedFolder f;
    if (c.integrated_first) f.integrate();
    f.copy_with_programs();
    c.step(f);
    EXPECT_EQ(f.ran(), std::vector<std::string>{});
  }
}

TEST(CopiedFolder, OnceAllowedTheUsersMergeHooksRunOnALanding) {
  CopiedFolder f;
  f.integrate();
  f.copy_with_programs();
  f.allow();
  const auto landed = mission_merge_final(f.w.st(), f.callbacks, f.id);
  ASSERT_TRUE(landed) << landed.error().texto;
  EXPECT_EQ(landed->estado, MissionState::concluida) << landed->erro.value_or("");
  const auto ran = f.ran();
  // Only post-merge is required; other permitted programs may have run as well.
  EXPECT_NE(std::find(ran.begin(), ran.end(), "post-merge"), ran.end()) << ::testing::PrintToString(ran);
}

}  // namespace
}  // namespace morvik::missoes
