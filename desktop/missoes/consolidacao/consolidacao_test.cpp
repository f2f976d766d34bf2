// A mission's consolidation, landing and cleanup, run through the effect
// executor on a real repository with real terminals.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <thread>

#include "core/base/idioma.hpp"
#include "core/git/branches.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/missoes/consolidacao/conflito.hpp"
#include "desktop/missoes/consolidacao/consolidacao.hpp"
#include "desktop/missoes/consolidacao/integracao.hpp"
#include "desktop/missoes/consolidacao/resultado_consolidacao.hpp"
#include "desktop/missoes/git/diffs.hpp"
#include "desktop/missoes/git/levar.hpp"
#include "desktop/missoes/git/levar_comandos.hpp"
#include "desktop/missoes/git/limpeza.hpp"
#include "desktop/missoes/motor/desfechos_de_merge.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/motor/motor.hpp"
#include "desktop/missoes/motor/retomada.hpp"
#include "desktop/missoes/tarefa/saida_tarefa.hpp"
#include "desktop/missoes/test_consolidacao.hpp"

namespace morvik::missoes {
namespace {

using maestro::EffectKind;
using maestro::MissionState;
using maestro::TaskState;
using test::git_in;
using test::has_merge_head;
using test::trimmed;

// Drives a mission from its task branches through integration, conflicts, the final acceptance,
// landing and cleanup, then checks both the mission's state and the git repository. A test makes
// its task branches first, then calls consolidating to put the mission in that phase, then hands
// effects to run; their follow-up effects carry the mission on until something has to end or the
// user has to act. Ends of the consolidation pane are passed on by the test itself, except where
// it hooks after_exit. Restart tests alter the held state or the worktree and then call the
// resuming functions, as a new process would.
class Consolidation : public test::ConsolidationWorld {};

TEST_F(Consolidation, DirectMergesReachTheFinalAcceptanceThenLandAndCleanUp) {
  const auto first = task_branch(1, {{"um.txt", "1\n"}});
  const auto second = task_branch(2, {{"dois.txt", "2\n"}});
  consolidating(maestro::Consolidacao{.sem_agente = true}, "test -f um.txt && test -f dois.txt; exit 3");
  // The commit ids are read now because the cleanup after the landing deletes the task branches,
  // and the ancestry check below still needs them.
  const std::vector<std::string> tips = {trimmed(w.repo.git({"rev-parse", first})),
                                         trimmed(w.repo.git({"rev-parse", second}))};

  // Only task 1 is asked for. Its merge leads on to task 2, so both are integrada when run returns
  // and the final acceptance has been started in the pane.
  run({{.kind = EffectKind::prepare_integration}, {.kind = EffectKind::integrate_task, .tarefa = 1}});
  const auto integrating = w.held(id);
  ASSERT_TRUE(integrating.integracao);
  for (const auto& task : integrating.mission.tarefas) EXPECT_EQ(task.estado, TaskState::integrada);
  ASSERT_TRUE(pane_ends());
  // The acceptance's exit code is recorded, not judged: 3 still brings the mission to consolidada,
  // and landing it stays possible.
  on_consolidation_pane_exit(w.st(), callbacks, id);
  ASSERT_EQ(state(), MissionState::consolidada);
  EXPECT_EQ(w.held(id).mission.consolidacao->aceite_codigo, 3) << "the final acceptance ran on the merged work";

  const auto landed = mission_merge_final(w.st(), callbacks, id);
  ASSERT_TRUE(landed) << landed.error().texto;
  EXPECT_EQ(landed->estado, MissionState::concluida) << landed->erro.value_or("");
  EXPECT_EQ(landed->merge_commit, w.repo.head());
  EXPECT_EQ(trimmed(w.repo.git({"log", "-1", "--format=%s", "main"})),
            "zd: missão #" + std::to_string(id) + " — Juntar as duas tarefas");
  for (const auto& tip : tips) {
    // main^2 is the second parent of the landing commit, the integration side. A task's tip being
    // its ancestor shows that the landing kept the task's own commits instead of squashing them.
    EXPECT_EQ(w.repo.try_git({"merge-base", "--is-ancestor", tip, "main^2"}).exit_code, 0) << tip;
  }
  EXPECT_TRUE(std::filesystem::exists(project() / "um.txt"));
  EXPECT_EQ(trimmed(w.repo.git({"for-each-ref", "--format=%(refname)", "refs/heads/zd-*"})), "");
  // The listing opens with the project folder's own "worktree " at position 0. Searching from
  // position 1 skips it, so a hit would be a second worktree left behind.
  EXPECT_EQ(trimmed(w.repo.git({"worktree", "list", "--porcelain"})).find("worktree ", 1), std::string::npos)
      << "only the project folder is left";
  ASSERT_TRUE(landed->limpeza);
  EXPECT_FALSE(landed->limpeza->branches_apagados.empty());
}

TEST_F(Consolidation, AnIntegrationConflictWaitsForTheUserThenGoesOn) {
  task_branch(1, {{"README.md", "um\n"}});
  task_branch(2, {{"README.md", "dois\n"}});
  consolidating(maestro::Consolidacao{.sem_agente = true}, std::nullopt);
  // Both tasks rewrite README.md from the same base. Task 1 merges cleanly and task 2 then stops
  // on the conflict, which is why the conflict names task 2 although the effect named task 1.
  run({{.kind = EffectKind::prepare_integration}, {.kind = EffectKind::integrate_task, .tarefa = 1}});
  const auto stopped = w.held(id);
  ASSERT_EQ(stopped.mission.estado, MissionState::conflito_integracao);
  EXPECT_EQ(stopped.mission.conflito->arquivos, std::vector<std::string>{"README.md"});
  EXPECT_EQ(stopped.mission.conflito->tarefa, 2u);
  const auto shell = conflict_pane_id(id);
  EXPECT_TRUE(w.st().pty.terminal_exists(shell));

  {
    // The claim lasts until the end of this block. While it is held a second operation on the same
    // conflict is turned away before it looks at the files; once released, the next call gets as
    // far as the unresolved README.md.
    const auto busy = w.st().conflict_ops.claim(id);
    const auto parallel = mission_conflict_continue(w.st(), callbacks, id);
    ASSERT_FALSE(parallel);
    EXPECT_EQ(parallel.error().texto, "já há uma operação no conflito em andamento");
  }
  const auto unresolved = mission_conflict_continue(w.st(), callbacks, id);
  ASSERT_FALSE(unresolved);
  EXPECT_EQ(unresolved.error().texto, "ainda há arquivos em conflito: README.md");
  EXPECT_EQ(state(), MissionState::conflito_integracao);

  const auto worktree = stopped.integracao->worktree;
  morvik::test::write_file(std::filesystem::path(worktree) / "README.md", "um e dois\n");
  // Staging is what marks the file as resolved. The commit is left to mission_conflict_continue,
  // and the recorded integration commit must then be the worktree's HEAD.
  git_in(worktree, {"add", "README.md"});
  const auto resolved = mission_conflict_continue(w.st(), callbacks, id);
  ASSERT_TRUE(resolved) << resolved.error().texto;
  EXPECT_EQ(resolved->estado, MissionState::consolidada) << "no final acceptance is set";
  for (const auto& task : resolved->tarefas) EXPECT_EQ(task.estado, TaskState::integrada);
  EXPECT_EQ(resolved->integracao->commit, trimmed(git_in(worktree, {"rev-parse", "HEAD"})));
  // The conflict shell goes together with its role. A role left behind would still tie the pane to
  // a merge that is over.
  EXPECT_FALSE(w.st().pty.terminal_exists(shell));
  EXPECT_FALSE(w.st().pane_roles.lock()->contains(shell));
}

TEST_F(Consolidation, TheAgentsResultIsTakenOnceItIsWhole) {
  task_branch(1, {{"um.txt", "1\n"}});
  task_branch(2, {{"dois.txt", "2\n"}});
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no file at all
    bool ended;
    bool merged;
    std::optional<std::string> motivo;  // none: still consolidando, or consolidada when merged
  };
  // The ended flag decides what an absent or broken file means: while the agent runs it may still
  // be writing, so the mission stays consolidando, and once it has ended the same file is a
  // failure. A whole file is judged at once, even with the agent still running, and "pronta" is
  // checked against the branches really merged.
  const Case cases[] = {
      {"no file while the agent runs", std::nullopt, false, false, std::nullopt},
      {"no file once it ended", std::nullopt, true, false, "o agente saiu sem resultado"},
      {"a cut file while it runs", "{\"status\":", false, false, std::nullopt},
      {"a cut file once it ended", "{\"status\":", true, false, ".morvik/consolidacao.json incompleto"},
      {"a file not UTF-8 while it runs", "{\"status\":\"\xff\"}", false, false, std::nullopt},
      {"a file not UTF-8 once it ended", "{\"status\":\"\xff\"}", true, false,
       ".morvik/consolidacao.json inválido: o arquivo não é UTF-8"},
      {"blocked", R"({"status":"bloqueada","resumo":" falta a chave "})", false, false, "falta a chave"},
      {"ready with a branch left out", R"({"status":"pronta","resumo":"ok"})", false, false, "falta juntar"},
      {"ready with every branch merged", R"({"status":"pronta","resumo":"ok"})", false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    consolidating(maestro::Consolidacao{}, std::nullopt);
    run({{.kind = EffectKind::prepare_integration}});
    const auto worktree = std::filesystem::path(w.held(id).integracao->worktree);
    if (c.merged) {
      // The test does the agent's work here, merging both task branches in the integration
      // worktree. Without this, the same "pronta" file ends as consolidacao_incompleta.
      for (std::uint32_t t : {1u, 2u})
        git_in(worktree, {"merge", "-q", "--no-edit", *w.held(id).tarefas_vivas[t].branch});
    }
    if (c.file) morvik::test::write_file(worktree / ".morvik" / "consolidacao.json", *c.file);
    consolidation_result(w.st(), callbacks, id, c.ended);
    const auto after = w.held(id);
    if (c.motivo) {
      EXPECT_EQ(after.mission.estado, MissionState::consolidacao_incompleta);
      EXPECT_NE(after.mission.consolidacao->motivo.value_or("").find(*c.motivo), std::string::npos)
          << after.mission.consolidacao->motivo.value_or("");
    } else if (c.merged) {
      EXPECT_EQ(after.mission.estado, MissionState::consolidada);
      EXPECT_EQ(after.mission.consolidacao->resumo, "ok");
      EXPECT_EQ(after.integracao->commit, trimmed(git_in(worktree, {"rev-parse", "HEAD"})));
    } else {
      EXPECT_EQ(after.mission.estado, MissionState::consolidando);
    }
  }
}

TEST_F(Consolidation, TheAgentLeavingAsItsResultIsTakenLeavesTheFinalAcceptanceToItsOwnEnd) {
  task_branch(1, {{"um.txt", "1\n"}});
  task_branch(2, {{"dois.txt", "2\n"}});
  consolidating(maestro::Consolidacao{}, "test -f um.txt && test -f dois.txt; exit 3");
  run({{.kind = EffectKind::prepare_integration}});
  const auto worktree = std::filesystem::path(w.held(id).integracao->worktree);
  for (std::uint32_t t : {1u, 2u}) git_in(worktree, {"merge", "-q", "--no-edit", *w.held(id).tarefas_vivas[t].branch});
  // The result is taken, and before its effects start the acceptance the
  // agent's own end is handled: its terminal is gone already.
  auto effects = feed_mission_event(w.st(), id, maestro::ev::consolidation_ready{"ok"});
  // The effects are held back, not run, which opens the gap under test: the result is already
  // accepted, but the acceptance is not yet started. An end that arrives in this gap can only be
  // the agent's, so it must not be read as an acceptance that finished.
  ASSERT_FALSE(effects.empty());
  ASSERT_FALSE(w.st().pty.terminal_exists(pane()));
  on_consolidation_pane_exit(w.st(), callbacks, id);
  EXPECT_EQ(state(), MissionState::consolidando) << "the agent's end is not the acceptance's";

  run(std::move(effects));
  ASSERT_TRUE(pane_ends());
  // Now the acceptance has been started by the effects, so the same call on the same pane counts
  // as its end and records its code.
  on_consolidation_pane_exit(w.st(), callbacks, id);
  ASSERT_EQ(state(), MissionState::consolidada);
  EXPECT_EQ(w.held(id).mission.consolidacao->aceite_codigo, 3);
}

TEST_F(Consolidation, AFinalAcceptanceKilledAtOnceIsTakenAsEnded) {
  // Here the end of the terminal reaches the mission through the hook, with the pane's generation,
  // and not by a call from the test. The end can therefore be handled while the start is still
  // under way.
  w.panes.after_exit = [handle = w.handle()](estado::AppState& st, const pty::PtyExit& exit) {
    on_task_pane_exit(handle, st, exit.pane, exit.code, exit.generation);
  };
  task_branch(1, {{"um.txt", "1\n"}});
  task_branch(2, {{"dois.txt", "2\n"}});
  // Killed by a signal before the acceptance could write its code, once the
  // test lets it go.
  const morvik::test::TempDir gate;
  consolidating(maestro::Consolidacao{.sem_agente = true},
                "until [ -e '" + (gate / "go").string() + "' ]; do sleep 0.02; done; kill -KILL $PPID");
  run({{.kind = EffectKind::prepare_integration}});
  ASSERT_EQ(state(), MissionState::consolidando);

  // The start is held just after its terminal started, and the command ends
  // there, before the start has returned.
  std::optional<bool> marked_while_running;
  {
    // The start needs this lock after its terminal is up, so it has to run on a thread of its own
    // or the test would block itself. The lock sits in an optional so that it can be released
    // before the thread is joined.
    std::optional held(w.st().resumed_panes.lock());
    std::jthread starting([&] { run({{.kind = EffectKind::integrate_task, .tarefa = 1}}); });
    // A plain if and not an ASSERT: returning from here would join the thread while the lock it
    // waits for is still held, and the test would hang.
    if (morvik::test::wait_until([&] { return w.st().pty.terminal_exists(pane()).has_value(); })) {
      {
        // The roles are read in a block of their own, so their lock is free again before the gate
        // opens and the terminal's end is handled.
        auto roles = w.st().pane_roles.lock();
        const auto found = roles->find(pane());
        if (found != roles->end()) {
          marked_while_running = std::get<estado::ConsolidationPane>(found->second).final_acceptance_started;
        }
      }
      morvik::test::write_file(gate / "go", "");
      EXPECT_TRUE(morvik::test::wait_until([&] { return !w.st().pty.terminal_exists(pane()).has_value(); }));
    }
    // The thread is declared after the lock and so is joined first when the block ends. Without
    // this release the join would wait for a start that is itself waiting for the lock.
    held.reset();
  }
  EXPECT_EQ(marked_while_running, true) << "the acceptance is marked before its terminal runs";
  ASSERT_TRUE(morvik::test::wait_until([&] { return state() == MissionState::consolidada; }))
      << maestro::mission_state_text(state());
  const auto ended = w.held(id);
  // That the acceptance ran and which code it gave are kept apart: killed before writing a code,
  // it counts as run with no code, and the mission still moves on to consolidada.
  EXPECT_TRUE(ended.mission.consolidacao->aceite_rodou);
  EXPECT_EQ(ended.mission.consolidacao->aceite_codigo, std::nullopt);
}

TEST_F(Consolidation, ARestartSettlesAnOpenMergeWithoutLosingAResolution) {
  task_branch(1, {{"README.md", "um\n"}, {"outro.txt", "um\n"}});
  task_branch(2, {{"README.md", "dois\n"}, {"outro.txt", "dois\n"}});
  // What the restart does with an open merge depends on the user's work in it. Untouched files let
  // it be aborted, one of two files rewritten leaves it open, and both rewritten and staged lets
  // it be committed.
  enum class Settled { aborted, left_open, concluded };
  struct Case {
    const char* name;
    std::vector<std::string> resolved;  // files the user wrote anew
    bool staged;
    Settled settled;
  };
  const Case cases[] = {
      {"untouched", {}, false, Settled::aborted},
      {"half resolved", {"README.md"}, false, Settled::left_open},
      {"resolved", {"README.md", "outro.txt"}, true, Settled::concluded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    consolidating(maestro::Consolidacao{.sem_agente = true}, std::nullopt);
    run({{.kind = EffectKind::prepare_integration}, {.kind = EffectKind::integrate_task, .tarefa = 1}});
    ASSERT_EQ(state(), MissionState::conflito_integracao);
    const auto worktree = std::filesystem::path(w.held(id).integracao->worktree);
    w.change(id, [](estado::OpenMission& open) { open.mission.consolidacao.reset(); });
    for (const auto& file : c.resolved) morvik::test::write_file(worktree / file, "resolvido\n");
    if (c.staged) git_in(worktree, {"add", "--", "."});

    // The worker answers with the missions it took up and leaves each outcome in the inbox.
    // Nothing changes in the mission until apply_merge_outcomes reads it, so the test can look at
    // the outcome in between.
    ASSERT_EQ(start_restart_merge_worker(w.st()), std::set<std::int64_t>{id});
    const auto inbox = w.st().open_missions.lock()->inbox;
    ASSERT_TRUE(morvik::test::wait_until([&] { return !inbox->lock()->empty(); }));
    // This is a copy. Applying the outcomes empties the inbox, and the concluded case still
    // compares the commit afterwards.
    const auto outcome = inbox->lock()->front();
    ASSERT_TRUE(outcome.result) << outcome.result.error().texto;
    EXPECT_EQ(has_merge_head(worktree), c.settled == Settled::left_open);
    // Whatever the restart decided, the files the user rewrote must hold the user's text.
    for (const auto& file : c.resolved) EXPECT_EQ(morvik::test::read_file(worktree / file), "resolvido\n");
    switch (c.settled) {
      case Settled::aborted:
        EXPECT_TRUE(std::holds_alternative<estado::MergeAborted>(*outcome.result));
        // This outcome is dropped and not applied, so the inbox has to be emptied by hand for the
        // check below and for the next case.
        inbox->lock()->clear();
        break;
      case Settled::left_open:
        EXPECT_TRUE(std::holds_alternative<estado::MergeNothingToDo>(*outcome.result));
        apply_merge_outcomes(w.st(), callbacks);
        EXPECT_EQ(state(), MissionState::conflito_integracao);
        EXPECT_TRUE(w.st().pty.terminal_exists(conflict_pane_id(id))) << "the shell is open again";
        break;
      case Settled::concluded:
        ASSERT_TRUE(std::holds_alternative<estado::MergeConcluded>(*outcome.result));
        apply_merge_outcomes(w.st(), callbacks);
        EXPECT_EQ(state(), MissionState::consolidada) << "the last task was in conflict; no final acceptance is set";
        EXPECT_EQ(w.held(id).integracao->commit, std::get<estado::MergeConcluded>(*outcome.result).commit);
        break;
    }
    EXPECT_TRUE(inbox->lock()->empty());
    w.st().pty.kill_all_terminals();
  }
}

TEST_F(Consolidation, ARestartTellsWhatAnInterruptedLandingCameTo) {
  task_branch(1, {{"README.md", "um\n"}});
  task_branch(2, {{"dois.txt", "2\n"}});
  consolidating(maestro::Consolidacao{.sem_agente = true}, std::nullopt);
  run({{.kind = EffectKind::prepare_integration}, {.kind = EffectKind::integrate_task, .tarefa = 1}});
  ASSERT_EQ(state(), MissionState::consolidada);
  // The target moved on and left main checked out nowhere, so the landing
  // stops on its conflict inside the temporary worktree.
  w.repo.commit({{"README.md", "outro\n"}}, "no main");
  w.repo.git({"checkout", "-q", "--detach"});
  const auto target_before = trimmed(w.repo.git({"rev-parse", "main"}));
  // The state is set by hand to that of a process that stopped in the middle of a landing; the git
  // side is then brought to the same point by the call below.
  w.change(id, [](estado::OpenMission& open) { open.mission.estado = MissionState::levando; });
  // Stopping on a conflict is not an error for this call: it succeeds and leaves the merge open in
  // the landing worktree, as the MERGE_HEAD there shows.
  ASSERT_TRUE(land_in_temporary_worktree(project(), id, "main", "Juntar"));
  const auto levar = estado::landing_worktree_path(project(), id);
  ASSERT_TRUE(has_merge_head(levar));

  resume_after_restart(w.st(), callbacks);
  const auto stopped = w.held(id);
  ASSERT_EQ(stopped.mission.estado, MissionState::conflito_final);
  EXPECT_EQ(stopped.mission.conflito->arquivos, std::vector<std::string>{"README.md"});
  EXPECT_TRUE(w.st().pty.terminal_exists(conflict_pane_id(id)));

  // Aborting a landing goes back to consolidada, not to a failure. The integration is kept, main
  // has not moved and the temporary worktree is gone, so the mission can be landed again.
  const auto aborted = mission_conflict_abort(w.st(), callbacks, id);
  ASSERT_TRUE(aborted) << aborted.error().texto;
  EXPECT_EQ(aborted->estado, MissionState::consolidada);
  EXPECT_EQ(trimmed(w.repo.git({"rev-parse", "main"})), target_before);
  EXPECT_FALSE(std::filesystem::exists(levar));
  EXPECT_FALSE(w.st().pty.terminal_exists(conflict_pane_id(id)));
}

TEST_F(Consolidation, ARestartFailsAnUnreadableConsolidationResult) {
  task_branch(1, {{"um.txt", "1\n"}});
  task_branch(2, {{"dois.txt", "2\n"}});
  struct Case {
    const char* name;
    std::string file;
  };
  // After a restart no agent is left to finish the file, so a cut one fails at once. In the last
  // case the byte \xe9 would open a longer UTF-8 sequence, but a quote follows it. All three end
  // with the same motivo.
  const Case cases[] = {
      {"an unknown status", R"({"status":"talvez"})"},
      {"a file cut short", R"({"status":"pron)"},
      {"a file that is not UTF-8", "{\"status\":\"pronta\",\"resumo\":\"caf\xe9\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    consolidating(maestro::Consolidacao{}, std::nullopt);
    run({{.kind = EffectKind::prepare_integration}});
    const auto worktree = std::filesystem::path(w.held(id).integracao->worktree);
    morvik::test::write_file(worktree / ".morvik" / "consolidacao.json", c.file);
    resume_after_restart(w.st(), callbacks);
    const auto after = w.held(id);
    EXPECT_EQ(after.mission.estado, MissionState::consolidacao_incompleta);
    EXPECT_EQ(after.mission.consolidacao->motivo, "resultado da consolidação ilegível");
    EXPECT_TRUE(w.st().pane_roles.lock()->contains(pane())) << "the consolidation pane is the mission's again";
  }
}

TEST_F(Consolidation, LandingRefusals) {
  task_branch(1, {{"um.txt", "1\n"}});
  task_branch(2, {{"dois.txt", "2\n"}});
  consolidating(maestro::Consolidacao{.sem_agente = true}, std::nullopt);
  const auto early = mission_merge_final(w.st(), callbacks, id);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().texto, "a missão não está integrada");
  run({{.kind = EffectKind::prepare_integration}, {.kind = EffectKind::integrate_task, .tarefa = 1}});
  ASSERT_EQ(state(), MissionState::consolidada);

  {
    // The same folder is spelled differently, with a "." and a trailing separator. The claim still
    // has to collide with the landing's own, or two missions could be landed in one project at
    // once.
    const auto elsewhere = w.st().landing_paths.claim(project() / "." / "");
    const auto busy = mission_merge_final(w.st(), callbacks, id);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().texto, "outra missão deste projeto está sendo levada para main; aguarde terminar");
  }
  w.repo.write("README.md", "mudado\n");
  // The refusal leaves the mission in consolidada, so the same call succeeds once README.md is
  // restored.
  const auto dirty = mission_merge_final(w.st(), callbacks, id);
  ASSERT_FALSE(dirty);
  EXPECT_EQ(dirty.error().texto, "há mudanças não commitadas na pasta do projeto");
  EXPECT_EQ(state(), MissionState::consolidada);

  w.repo.git({"checkout", "--", "README.md"});
  const auto landed = mission_merge_final(w.st(), callbacks, id);
  ASSERT_TRUE(landed) << landed.error().texto;
  EXPECT_EQ(landed->estado, MissionState::concluida);
}

TEST_F(Consolidation, ALandedMissionsDiffStillShowsWhatItIntegrated) {
  const auto first = task_branch(1, {{"um.txt", "1\n"}});
  task_branch(2, {{"dois.txt", "2\n"}});
  const auto first_tip = trimmed(w.repo.git({"rev-parse", first}));
  consolidating(maestro::Consolidacao{.sem_agente = true}, std::nullopt);
  run({{.kind = EffectKind::prepare_integration}, {.kind = EffectKind::integrate_task, .tarefa = 1}});
  ASSERT_EQ(state(), MissionState::consolidada);
  const auto landed = mission_merge_final(w.st(), callbacks, id);
  ASSERT_TRUE(landed) << landed.error().texto;
  ASSERT_EQ(landed->estado, MissionState::concluida);
  // The diffs below must work from recorded commits and not from the branch, so the test first
  // makes sure the integration branch is gone.
  ASSERT_TRUE(morvik::test::wait_until([&] {
    return trimmed(w.repo.git({"branch", "--list", integration_branch_name(id)})).empty();
  })) << "the cleanup deletes the integration branch";

  const auto whole = mission_diff(w.st(), id);
  ASSERT_TRUE(whole) << whole.error().texto;
  EXPECT_EQ(whole->arquivos.size(), 2u);
  EXPECT_EQ(whole->head, w.held(id).integracao->commit);
  const auto file = mission_diff_file(w.st(), id, "um.txt");
  ASSERT_TRUE(file) << file.error().texto;
  EXPECT_NE(file->texto.find("+1"), std::string::npos);

  // The task branches went with the cleanup, and each task's diff with them
  // but for the commit recorded as they went.
  ASSERT_FALSE(git::branch_exists(project(), first));
  const auto task = task_diff(w.st(), id, 1);
  ASSERT_TRUE(task) << task.error().texto;
  ASSERT_EQ(task->arquivos.size(), 1u);
  EXPECT_EQ(task->arquivos[0].path, "um.txt");
  const auto task_file = task_diff_file(w.st(), id, 2, "dois.txt");
  ASSERT_TRUE(task_file) << task_file.error().texto;
  EXPECT_NE(task_file->texto.find("+2"), std::string::npos);
  EXPECT_EQ(task->head, first_tip);
  // This reads the missions from the store and not from memory, because the tip must outlast a
  // restart: with the branch deleted, nothing else in the task names that commit.
  const auto stored = load_missions(*w.st().store.lock());
  EXPECT_EQ(stored.missions.at(id).tarefas_vivas.at(1).ponta, first_tip) << "the commit is stored with the task";

  // A cleanup that recorded nothing, as older ones did, leaves only a text.
  w.change(id, [](estado::OpenMission& open) { open.tarefas_vivas[1].ponta.reset(); });
  EXPECT_EQ(task_diff(w.st(), id, 1).error().texto,
            "o branch " + first + " da tarefa foi apagado e o que ela mudou não pode mais ser mostrado");
}

TEST_F(Consolidation, KeptTipsGoOnceABranchHoldsThemOrTheLandingReplacedThem) {
  const auto kept_tips = [&] {
    std::vector<std::string> refs;
    std::istringstream lines(w.repo.git({"for-each-ref", "--format=%(refname)", "refs/morvik/"}));
    for (std::string line; std::getline(lines, line);) refs.push_back(line);
    return refs;
  };
  task_branch(1, {{"um.txt", "1\n"}});
  task_branch(2, {{"dois.txt", "2\n"}});
  // Work the mission never took in: nothing else holds it.
  const auto left_out = task_branch(3, {{"tres.txt", "3\n"}});
  const auto left_out_tip = trimmed(w.repo.git({"rev-parse", left_out}));
  const auto integration = kept_tip_ref(id, integration_branch_name(id));
  // The second round replaces the integration of the first. The tip of the first is then kept
  // under a ref of its own, one ref for the mission and the branch name.
  for (int attempt = 0; attempt < 2; ++attempt) {
    consolidating(maestro::Consolidacao{.sem_agente = true}, std::nullopt);
    run({{.kind = EffectKind::prepare_integration}, {.kind = EffectKind::integrate_task, .tarefa = 1}});
  }
  ASSERT_EQ(state(), MissionState::consolidada);
  ASSERT_EQ(kept_tips(), std::vector<std::string>{integration}) << "the first integration was kept aside";

  const auto landed = mission_merge_final(w.st(), callbacks, id);
  ASSERT_TRUE(landed) << landed.error().texto;
  ASSERT_EQ(landed->estado, MissionState::concluida);
  ASSERT_TRUE(morvik::test::wait_until([&] { return w.held(id).limpeza.has_value(); }));
  const auto left_aside = kept_tip_ref(id, left_out);
  // The landing replaced the integration, so its kept ref goes. Task 3 was never merged and its
  // branch was deleted, so the new ref is what still holds its commit.
  EXPECT_EQ(kept_tips(), std::vector<std::string>{left_aside});
  EXPECT_EQ(trimmed(w.repo.git({"rev-parse", left_aside})), left_out_tip);

  // An earlier run's clean-up dropped nothing: the next start does.
  const auto replaced = trimmed(w.repo.git({"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-m", "integração antiga"}));
  w.repo.git({"update-ref", integration, replaced});
  w.repo.git({"update-ref", kept_tip_ref(id, "zd-" + std::to_string(id) + "-4-t"), "HEAD~1"});
  restore_mission_panes(w.handle(), w.st());
  EXPECT_TRUE(morvik::test::wait_until([&] { return kept_tips() == std::vector<std::string>{left_aside}; }));
}

TEST_F(Consolidation, TargetBranchesAndDiffs) {
  const auto branch = task_branch(1, {{"um.txt", "1\n2\n"}});
  task_branch(2, {{"dois.txt", "2\n"}});
  consolidating(maestro::Consolidacao{.sem_agente = true}, std::nullopt);
  // The mission's diff needs an integration, while a task's diff needs only its branch and is
  // available from the start.
  const auto not_yet = mission_diff(w.st(), id);
  ASSERT_FALSE(not_yet);
  EXPECT_EQ(not_yet.error().texto, "a missão ainda não foi integrada");
  const auto task = task_diff(w.st(), id, 1);
  ASSERT_TRUE(task) << task.error().texto;
  ASSERT_EQ(task->arquivos.size(), 1u);
  EXPECT_EQ(task->arquivos[0].path, "um.txt");
  EXPECT_EQ(task->adds, 2u);
  EXPECT_EQ(task_diff(w.st(), id, 9).error().texto, "tarefa não encontrada");

  run({{.kind = EffectKind::prepare_integration}, {.kind = EffectKind::integrate_task, .tarefa = 1}});
  const auto whole = mission_diff(w.st(), id);
  ASSERT_TRUE(whole) << whole.error().texto;
  EXPECT_EQ(whole->arquivos.size(), 2u);
  const auto file = mission_diff_file(w.st(), id, "dois.txt");
  ASSERT_TRUE(file) << file.error().texto;
  EXPECT_NE(file->texto.find("+2"), std::string::npos);

  // The task and integration branches exist in the repository too, yet only main is offered: the
  // mission's own zd- branches are no place to land.
  const auto targets = missao_branches_destino(w.st(), id);
  ASSERT_TRUE(targets) << targets.error().texto;
  EXPECT_EQ(*targets, std::vector<std::string>{"main"});
  // The name is trimmed before it is checked, as the error text shows, and the zd- prefix is
  // refused for a new target.
  const auto invalid = missao_destino_novo(w.st(), callbacks, id, " zd-x ");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().texto, "nome de branch inválido: zd-x");
  const auto made = missao_destino_novo(w.st(), callbacks, id, "  entrega ");
  ASSERT_TRUE(made) << made.error().texto;
  EXPECT_EQ(made->base_branch, "entrega");
  const auto chosen = missao_destino_levar(w.st(), callbacks, id, "main");
  ASSERT_TRUE(chosen) << chosen.error().texto;
  EXPECT_EQ(chosen->base_branch, "main");
  // The branch does exist in git. A zd- branch chosen as the target is answered as if it did not,
  // in line with the list above.
  EXPECT_EQ(missao_destino_levar(w.st(), callbacks, id, branch).error().texto, "o branch " + branch + " não existe");
}

}  // namespace
}  // namespace morvik::missoes
