// Random event sequences (seeded, bounded) against the guarantees the rules
// give whatever order events arrive in.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <random>

#include "core/maestro/admission.hpp"
#include "core/maestro/mission_rules.hpp"
#include "core/maestro/mission_test_support.hpp"

namespace morvik::maestro {
namespace {

using test::planned;

// Builds missions and events from one seeded generator, so a failing seed can be replayed. The
// order of draws matters: adding a pick or a chance changes what comes after it in the sequence.
class RandomMissions {
 public:
  explicit RandomMissions(unsigned seed) : rng_(seed) {}

  Mission start() {
    const std::uint32_t count = pick(1, 5);
    std::vector<PlannedTask> tarefas;
    for (std::uint32_t id = 1; id <= count; ++id) {
      std::vector<std::uint32_t> deps;
      // Dependencies point to lower ids alone, so the graph has no cycles: task 3 may depend on 1,
      // 2, both or neither, each with a 30 percent chance.
      for (std::uint32_t dep = 1; dep < id; ++dep) {
        if (chance(30)) deps.push_back(dep);
      }
      std::vector<std::string> recursos;
      if (chance(40)) recursos.push_back("db");
      tarefas.push_back(
          planned(id, deps, chance(50) ? std::optional<std::string>("npm test") : std::nullopt, recursos));
    }
    // A shared resource with 1 or 2 places against up to 3 slots lets the resource limit bite
    // before the slot limit.
    const std::vector<Recurso> recursos = {{.nome = "db", .simultaneas = pick(1, 2)}};
    // Four in five missions are already running. The rest have not started, and about half of
    // those receive no plan, so missions without tasks are covered too.
    if (chance(80)) return test::started_mission(std::move(tarefas), pick(1, 3), recursos);
    Mission planning{.paralelo = pick(1, 3)};
    if (chance(50)) run_mission_event(planning, ev::plan_ready{.tarefas = std::move(tarefas), .recursos = recursos});
    return planning;
  }

  // Mostly an event that applies (found by trying some on a copy), leaning
  // to the ones that move a mission on, so sequences reach consolidation,
  // landing and cleanup instead of stalling on refusals.
  MissionEvent next_event(const Mission& mission) {
    MissionEvent event = any_event(mission);
    // Two in five events go out untested, so refusals still get exercised.
    if (!chance(60)) return event;
    for (int attempt = 0; attempt < 24; ++attempt) {
      Mission scratch = mission;
      // Effects, not a save, are the test here, so an event that asks for work without changing
      // the mission also counts. After 24 misses the last candidate is returned without having
      // been tried.
      if (!run_mission_event(scratch, event).empty()) break;
      event = chance(50) ? forward_event(mission) : any_event(mission);
    }
    return event;
  }

  // A finished mission has little left to explore: start another one now and then.
  bool restart(const Mission& mission) {
    return (mission.estado == MissionState::concluida || mission.estado == MissionState::cancelada) && chance(30);
  }

  // 0 to 48 spans the case numbers in event, with 48 reaching its default. A new kind needs a case
  // and a higher bound here.
  MissionEvent any_event(const Mission& mission) { return event(mission, pick(0, 48)); }

  // The kinds on the road from a started task to a landed mission.
  MissionEvent forward_event(const Mission& mission) {
    // These are case numbers from event, for example 3 for agent_started and 42 for landed;
    // renumbering the switch means updating them.
    static constexpr std::array<std::uint32_t, 14> kForward = {3, 12, 22, 24, 28, 29, 31, 32, 33, 36, 41, 42, 44, 47};
    return event(mission, kForward[pick(0, kForward.size() - 1)]);
  }

  // One event of that kind (by its number), for a task that mostly exists.
  MissionEvent event(const Mission& mission, std::uint32_t kind) {
    // One id past the last task is possible: with 3 tasks the range is 1 to 4, and 4 names none.
    // With no tasks the pick is 1, which also names none.
    const auto tarefa = pick(1, static_cast<std::uint32_t>(mission.tarefas.size()) + 1);
    // Rolls 0 to 3 become no code, 0, 2 and 3, so about half of the results are failures.
    const auto code = [&]() -> std::optional<std::int32_t> {
      const auto roll = pick(0, 3);
      if (roll == 0) return std::nullopt;
      return roll == 1 ? 0 : static_cast<std::int32_t>(roll);
    };
    const auto agent = [&] { return static_cast<AgentKind>(pick(0, 3)); };
    const auto state = [&] { return static_cast<TaskState>(pick(0, kTaskStateCount - 1)); };
    switch (kind) {
      case 0: return ev::plan_ready{.tarefas = {planned(1), planned(2, {1})}};
      case 1: return ev::start_execution{};
      // A cancel ends the mission, so it is kept to one in ten of these draws and resume takes the
      // rest.
      case 2: return chance(10) ? MissionEvent(ev::cancel{}) : MissionEvent(ev::resume{});
      case 3: return ev::agent_started{.tarefa = tarefa};
      case 4: return ev::preparation_failed{.motivo = "falhou", .tarefa = tarefa};
      case 5: return ev::started_in_dependency_merge{.merges_pendentes = {"b"}, .tarefa = tarefa};
      case 6: return ev::dependency_merge_failed{.tarefa = tarefa};
      case 7: return ev::resume_dependency_merge{.tarefa = tarefa, .agente = agent()};
      case 8: return ev::agent_state_changed{.tarefa = tarefa, .estado = state()};
      case 9: return ev::author_notice{.texto = chance(50) ? "aviso" : "  ", .em = 1};
      case 10: return ev::deliver_notices{.tarefa = tarefa};
      case 11: return ev::notices_delivered{.tarefa = tarefa};
      case 12:
        return ev::task_result{.resumo = "r", .tarefa = tarefa, .status = static_cast<TaskResultStatus>(pick(0, 2))};
      case 13: return ev::result_with_open_merge{.resumo = "r", .tarefa = tarefa};
      case 14: return ev::exited_without_result{.tarefa = tarefa};
      case 15: return ev::retry_task{.tarefa = tarefa, .agente = chance(50) ? std::optional(agent()) : std::nullopt};
      case 16: return ev::paused_for_usage{.pausa = {.provedor = "p", .pct = 95}, .tarefa = tarefa};
      case 17: return ev::continue_despite_usage{.tarefa = tarefa};
      case 18: return ev::switch_paused_agent{.tarefa = tarefa, .agente = agent()};
      case 19: return ev::usage_available{.tarefa = tarefa};
      case 20: return ev::mark_ready{.tarefa = tarefa};
      case 21: return ev::resume{};
      case 22: return ev::acceptance_result{.codigo = code(), .tarefa = tarefa, .sem_saida = chance(30)};
      case 23: return ev::rerun_acceptance{.tarefa = tarefa};
      case 24: return ev::approve{.tarefa = tarefa, .force = chance(50)};
      case 25: return ev::unapprove{.tarefa = tarefa};
      case 26: return ev::request_changes{.comentario = "c", .tarefa = tarefa};
      case 27: return ev::discard{.tarefa = tarefa, .force = chance(50)};
      case 28: return ev::consolidate{};
      case 29: return ev::consolidation_ready{.resumo = "r"};
      case 30: return ev::consolidation_blocked{.motivo = "m"};
      case 31: return ev::consolidation_without_agent{};
      case 32: return ev::final_acceptance_result{.codigo = code(), .sem_saida = chance(30)};
      case 33: return ev::consolidation_finished{};
      case 34: return ev::adjust_consolidation{.texto = "t"};
      case 35: return ev::rerun_final_acceptance{};
      case 36: return ev::task_integrated{.tarefa = tarefa};
      case 37: return ev::integration_conflict{.arquivos = {"a"}, .tarefa = tarefa};
      case 38: return ev::use_consolidation_agent{};
      case 39: return ev::back_to_review{};
      case 40: return ev::back_to_review_done{};
      case 41: return ev::land{};
      case 42: return ev::landed{};
      case 43: return ev::landing_conflict{.arquivos = {"a"}};
      case 44: return ev::conflict_resolved{};
      case 45: return ev::abort_conflict{};
      case 46: return ev::cleanup{};
      case 47: return ev::cleanup_done{};
      default: return ev::operation_failed{.erro = "e"};
    }
  }

 private:
  std::uint32_t pick(std::uint32_t low, std::uint32_t high) {
    // The distribution is built per call, so rng_ is the whole state of the sequence.
    return std::uniform_int_distribution<std::uint32_t>(low, high)(rng_);
  }
  bool chance(std::uint32_t percent) { return pick(1, 100) <= percent; }

  std::mt19937 rng_;
};

bool one_of(MissionState state, std::initializer_list<MissionState> states) {
  return std::find(states.begin(), states.end(), state) != states.end();
}

void check_invariants(const Mission& mission) {
  using enum MissionState;
  // Comparing two booleans checks both directions: a conflict is present in these states and
  // absent in the others.
  EXPECT_EQ(mission.conflito.has_value(), one_of(mission.estado, {conflito_integracao, conflito_final}));
  EXPECT_EQ(mission.anterior.has_value(), one_of(mission.estado, {voltando, limpando}));
  // Integration is undone whenever the mission goes back to review, and
  // nothing approved is left behind once the integration branch is complete.
  const bool review = mission.estado == executando;
  const bool integrated = one_of(mission.estado, {consolidada, levando, conflito_final, concluida});
  for (const Task& task : mission.tarefas) {
    // finish_task_as replaces pronta before it returns, so it must not be visible between events.
    EXPECT_NE(task.estado, TaskState::pronta) << "task " << task.id();
    // acceptance_result adjusts by itself while the count is at most 2, which makes 3 the highest
    // value.
    EXPECT_LE(task.ajustes_automaticos, 3u);
    if (review) {
      EXPECT_NE(task.estado, TaskState::integrada) << "task " << task.id();
    }
    if (integrated) {
      EXPECT_NE(task.estado, TaskState::aprovada) << "task " << task.id();
    }
  }
}

// Each effect asks for work the event left the mission (and its task) ready for.
void check_effects_agree(const Mission& mission, const std::vector<MissionEffect>& effects) {
  using enum MissionState;
  for (const MissionEffect& effect : effects) {
    SCOPED_TRACE(test::describe({effect}));
    // Null for effects that name no task. The branches that dereference it rely on the test having
    // asserted first that named tasks exist.
    const Task* task = test::effect_names_task(effect.kind) ? mission_task(mission, effect.tarefa) : nullptr;
    switch (effect.kind) {
      // States are compared after the whole event, so an effect must agree with where the task
      // ended up, not with a step on the way.
      case EffectKind::start_task: EXPECT_EQ(task->estado, TaskState::preparando); break;
      case EffectKind::send_prompt:
      case EffectKind::send_adjustment:
      case EffectKind::deliver_notice: EXPECT_EQ(task->estado, TaskState::trabalhando); break;
      case EffectKind::run_acceptance: EXPECT_EQ(task->estado, TaskState::testando); break;
      case EffectKind::integrate_task:
        EXPECT_EQ(mission.estado, consolidando);
        EXPECT_EQ(approved_task_ids(mission).front(), effect.tarefa);
        break;
      case EffectKind::prepare_integration:
      case EffectKind::start_consolidation_agent:
      case EffectKind::run_final_acceptance:
      case EffectKind::send_consolidation_adjustment: EXPECT_EQ(mission.estado, consolidando); break;
      case EffectKind::open_conflict_agent:
        EXPECT_TRUE(one_of(mission.estado, {conflito_integracao, conflito_final}));
        break;
      // voltando when resume repeats the request, executando when abandon_integration has already
      // moved the mission.
      case EffectKind::leave_integration: EXPECT_TRUE(one_of(mission.estado, {voltando, executando})); break;
      case EffectKind::perform_landing: EXPECT_EQ(mission.estado, levando); break;
      case EffectKind::perform_cleanup: EXPECT_EQ(mission.estado, limpando); break;
      // No task state to check: a retried task may be queued or preparando again by the time its
      // old agent is told to stop.
      case EffectKind::stop_task_agent:
      case EffectKind::send_consolidation_resources:
      case EffectKind::save: break;
    }
  }
}

TEST(MissionRulesProperty, RandomSequencesKeepTheRulesGuarantees) {
  int applied = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    RandomMissions random(seed);
    Mission mission = random.start();
    for (int step = 0; step < 300; ++step) {
      if (random.restart(mission)) mission = random.start();
      MissionEvent event = random.next_event(mission);
      const Mission before = mission;
      // Asked before the event runs, because running it can change the state the check looks at.
      const bool refused_by_check = check_mission_event(mission, event).has_value();
      const auto effects = run_mission_event(mission, event);

      // A closing save effect marks an event that changed the mission. Without it the mission must
      // equal the copy, even if other effects were returned, as resume may do.
      const bool saved = !effects.empty() && effects.back().kind == EffectKind::save;
      if (!saved) {
        ASSERT_EQ(mission, before) << "step " << step << ": " << test::describe(effects);
      }
      if (refused_by_check) {
        ASSERT_TRUE(effects.empty()) << "step " << step;
      }
      // Written as i + 1 < size because size - 1 would wrap on an empty list.
      for (std::size_t i = 0; i + 1 < effects.size(); ++i) ASSERT_NE(effects[i].kind, EffectKind::save);
      for (const MissionEffect& effect : effects) {
        if (test::effect_names_task(effect.kind)) {
          // Fatal, so check_effects_agree below does not follow a null task.
          ASSERT_NE(mission_task(mission, effect.tarefa), nullptr) << test::describe(effects);
        }
      }
      check_invariants(mission);
      check_effects_agree(mission, effects);
      if (saved) ++applied;
    }
  }
  // 40 seeds of 300 steps give 12000 events; needing over 2000 applied shows the sequences did not
  // stall on refusals.
  EXPECT_GT(applied, 2000);
}

}  // namespace
}  // namespace morvik::maestro
