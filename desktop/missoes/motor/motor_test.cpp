/*
 * Runs mission events, their effects, the view list and the worker thread against a MissionWorld,
 * which provides the application state, a recording UI and a store that can be read back. The
 * tests compare the mission-changed payloads the UI recorded with what was stored, so they fix
 * both when a change is announced and when it is saved. The worker tests look at the opposite
 * case: once the state, the mission or the leave to start is gone, no worktree folder, launch
 * entry or agent-state event may appear.
 */
#include "desktop/missoes/motor/motor.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "core/maestro/mission_rules.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/test_missoes.hpp"

namespace morvik::missoes {
namespace {

using maestro::EffectKind;
using maestro::MissionEffect;
using maestro::MissionState;
using test::MissionWorld;

// Payloads of other missions are skipped, so a test can count the announcements of one mission
// even when the world holds several.
std::size_t changes_of(const paineis::test::RecordingUi& ui, std::int64_t id) {
  std::size_t n = 0;
  for (const auto& p : ui.payloads("mission-changed")) n += p["id"] == id ? 1 : 0;
  return n;
}

TEST(DispatchMissionEvent, AnswersRefusalsWithoutEmitting) {
  MissionWorld w;
  const auto id = w.add_mission();
  const auto callbacks = mission_callbacks(w.handle());
  // No mission has the number id + 1, so the refusal is the fixed "not open" text and the caller's
  // "nada" is not used.
  const auto closed = dispatch_mission_event(w.st(), callbacks, id + 1, maestro::ev::cancel{}, "nada", false);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().texto, "missão não está aberta");
  // This test gave the mission no plan, so start_execution changes nothing. That is the case in
  // which the caller's own text comes back as the error.
  const auto unchanged =
      dispatch_mission_event(w.st(), callbacks, id, maestro::ev::start_execution{}, "não iniciou", false);
  ASSERT_FALSE(unchanged);
  EXPECT_EQ(unchanged.error().texto, "não iniciou");
  EXPECT_EQ(changes_of(w.ui(), id), 0u);
  EXPECT_EQ(w.stored().front().mission.dados, std::nullopt) << "nothing saved";
}

TEST(DispatchMissionEvent, EmitsBeforeAndAfterTheEffectsWhenAsked) {
  MissionWorld w;
  const auto id = w.add_mission();
  const auto callbacks = mission_callbacks(w.handle());
  const auto view = dispatch_mission_event(w.st(), callbacks, id, maestro::ev::cancel{}, "x", true);
  ASSERT_TRUE(view) << view.error().texto;
  EXPECT_EQ(view->estado, MissionState::cancelada);
  const auto emitted = w.ui().payloads("mission-changed");
  // The last argument, true, asks for an announcement on both sides of the effects, hence two
  // payloads. The growing seq shows the order: first payload, second payload, then the view that
  // is returned.
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_LT(emitted[0]["seq"].get<std::uint64_t>(), emitted[1]["seq"].get<std::uint64_t>());
  EXPECT_LT(emitted[1]["seq"].get<std::uint64_t>(), view->seq) << "the answer is built last";
  EXPECT_EQ(w.stored().size(), 0u) << "a cancelled mission is saved and no longer shown";
}

TEST(ApplyMissionEffects, RunsTheQueueAndEmitsOnce) {
  MissionWorld w;
  const auto id = w.add_mission();
  std::mutex mutex;
  std::vector<std::uint32_t> spawned;
  auto callbacks = mission_callbacks(w.handle());
  // Replacing the callback records the task numbers instead of starting workers, so the order of
  // the two start_task effects can be compared exactly.
  callbacks.spawn_mission_worker = [&](std::int64_t mission, std::uint32_t task) {
    std::lock_guard lock(mutex);
    EXPECT_EQ(mission, id);
    spawned.push_back(task);
  };
  apply_mission_effects(w.st(), callbacks, id,
                        {{EffectKind::save},
                         {EffectKind::start_task, 1},
                         {EffectKind::save},
                         {EffectKind::start_task, 2},
                         {EffectKind::perform_landing}});
  EXPECT_EQ(spawned, (std::vector<std::uint32_t>{1, 2}));
  // Five effects ran and one announcement came out: the UI is told once for the whole list, not
  // once per effect.
  EXPECT_EQ(changes_of(w.ui(), id), 1u);
  EXPECT_EQ(w.stored().front().mission.dados, std::nullopt) << "the save effect itself saves nothing";
  // A landing outside levando is left alone: it neither merged nor failed.
  EXPECT_EQ(w.held(id).merge_commit, std::nullopt);
  EXPECT_EQ(w.held(id).mission.erro, std::nullopt);

  apply_mission_effects(w.st(), callbacks, id, {});
  EXPECT_EQ(changes_of(w.ui(), id), 2u) << "an empty list still tells the UI";
  // Erasing the entry from the map closes the mission without any event, so the count has to stay
  // at the 2 reached above.
  w.st().open_missions.lock()->missions.erase(id);
  apply_mission_effects(w.st(), callbacks, id, {});
  EXPECT_EQ(changes_of(w.ui(), id), 2u) << "a closed mission is not announced";
}

TEST(Missions, ListsViewsInIdOrderWithLivePanes) {
  MissionWorld w;
  EXPECT_TRUE(missions(w.st()).empty());
  const auto a = w.add_mission();
  const auto b = w.add_mission();
  // Both tasks name a pane, but a terminal is started for the first one alone. `vivo` must
  // therefore come from the running terminals and not from the recorded name.
  w.change(a, [&](OpenMission& m) {
    maestro::run_mission_event(m.mission, maestro::ev::plan_ready{{test::planned(1, "x"), test::planned(2, "y")}});
    m.tarefas_vivas[1].painel = "tarefa-live";
    m.tarefas_vivas[2].painel = "tarefa-gone";
  });
  ASSERT_TRUE(w.panes.run_in("tarefa-live", {"sleep", "30"}));
  const auto views = missions(w.st());
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].id, a);
  EXPECT_EQ(views[1].id, b);
  // The sequence number is taken as each view is built, so the second view is exactly one above
  // the first.
  EXPECT_EQ(views[1].seq, views[0].seq + 1);
  EXPECT_TRUE(views[0].tarefas[0].vivo);
  EXPECT_FALSE(views[0].tarefas[1].vivo);
}

// An executing mission whose one task is handed to a worker to start.
std::int64_t mission_about_to_start(MissionWorld& w) {
  const auto id = w.add_mission();
  // The plan goes in through an event, which creates the task, and the two states are then set by
  // hand. The mission looks handed over to a worker although none has been asked to run.
  w.change(id, [](estado::OpenMission& m) {
    maestro::run_mission_event(m.mission, maestro::ev::plan_ready{{test::planned(1, "a")}});
    m.mission.estado = MissionState::executando;
    m.mission.tarefas[0].estado = maestro::TaskState::preparando;
  });
  return id;
}

TEST(MissionWorker, DoesNothingOnceTheStateOrTheMissionIsGone) {
  // The handle's getter returns a null state, and counting its calls shows that the worker asks
  // once and then leaves.
  int asked = 0;
  MissionHandle gone{[&] {
                       ++asked;
                       return std::shared_ptr<estado::AppState>();
                     },
                     nullptr, nullptr};
  // This is passed as the stop flag. It stays false so that the missing state or mission is what
  // ends the worker, not a stop.
  const std::atomic<bool> running{false};
  mission_worker_thread(gone, running, 1, 1);
  EXPECT_EQ(asked, 1);

  // A mission closed after its task was handed to the worker.
  MissionWorld w;
  const auto id = mission_about_to_start(w);
  w.st().open_missions.lock()->missions.erase(id);
  mission_worker_thread(w.handle(), running, id, 1);
  EXPECT_FALSE(std::filesystem::exists(w.repo.path() / ".morvik" / "worktrees"));
  EXPECT_TRUE(w.st().launches.lock()->empty());
  EXPECT_EQ(w.ui().payloads("mission-changed").size(), 0u);
  EXPECT_EQ(w.ui().payloads("agent-state").size(), 0u);
}

// Quitting while a task is about to start: the exit has set the stop flag
// and ended the terminals, so an agent started now would outlive them.
TEST(MissionWorker, StartsNothingOnceTheStopFlagIsSet) {
  MissionWorld w;
  const auto id = mission_about_to_start(w);
  // Three traces of a start are checked: the worktree folder on disk, the list of launches and the
  // agent-state events.
  const auto nothing_started = [&] {
    EXPECT_FALSE(std::filesystem::exists(w.repo.path() / ".morvik" / "worktrees"));
    EXPECT_TRUE(w.st().launches.lock()->empty());
    EXPECT_EQ(w.ui().payloads("agent-state").size(), 0u);
  };
  const std::atomic<bool> stopped{true};
  {
    SCOPED_TRACE("a worker whose turn comes after the stop");
    MissionHandle worker = w.handle();
    // The world's workers are still running here and the handle lets go of them, so the flag given
    // to the thread is the one sign of the stop.
    worker.workers = nullptr;
    mission_worker_thread(worker, stopped, id, 1);
    nothing_started();
  }
  auto on_a_worker = worker_callbacks(w.handle());
  // Effects applied on a worker's own thread learn of the stop through this callback, so it is
  // made to answer true while the real workers still run.
  on_a_worker.stopping = [] { return true; };
  {
    SCOPED_TRACE("a start that follows on the worker's own thread");
    apply_mission_effects(w.st(), on_a_worker, id, {MissionEffect{.kind = EffectKind::start_task, .tarefa = 1}});
    nothing_started();
  }
  // The workers are stopped only now. Done earlier, it could make the two cases above pass for
  // this reason and not for their own.
  w.workers->stop();
  {
    SCOPED_TRACE("a start handed to the stopped workers");
    apply_mission_effects(w.st(), mission_callbacks(w.handle()), id,
                          {MissionEffect{.kind = EffectKind::start_task, .tarefa = 1}});
    nothing_started();
  }
}

}  // namespace
}  // namespace morvik::missoes
