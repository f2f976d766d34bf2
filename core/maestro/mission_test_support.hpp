/*
 * Gives the mission tests short ways to build plans and missions and to turn effects and whole
 * missions into text. Builders feed plans through the real rules, so a started mission has the
 * state those rules produce. Effects become a one-line summary and a mission becomes a JSON dump,
 * which also serves as the output of a failed comparison. Both texts depend on tables or field
 * lists kept by hand, which must follow the types they print.
 */
#pragma once
// Builders and printers shared by the mission tests (header only, so nothing
// of it lands in the library).
#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/maestro/mission.hpp"
#include "core/maestro/mission_event.hpp"
#include "core/maestro/mission_rules.hpp"

namespace morvik::test {}

namespace morvik::maestro::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

// The size is part of the type: an extra name fails to compile, while a missing one leaves an
// empty view at the end.
inline constexpr std::array<std::string_view, 49> kEventNames = {
    "plan_ready",
    "start_execution",
    "cancel",
    "agent_started",
    "preparation_failed",
    "started_in_dependency_merge",
    "dependency_merge_failed",
    "resume_dependency_merge",
    "agent_state_changed",
    "author_notice",
    "deliver_notices",
    "notices_delivered",
    "task_result",
    "result_with_open_merge",
    "exited_without_result",
    "retry_task",
    "paused_for_usage",
    "continue_despite_usage",
    "switch_paused_agent",
    "usage_available",
    "mark_ready",
    "resume",
    "acceptance_result",
    "rerun_acceptance",
    "approve",
    "unapprove",
    "request_changes",
    "discard",
    "consolidate",
    "consolidation_ready",
    "consolidation_blocked",
    "consolidation_without_agent",
    "final_acceptance_result",
    "consolidation_finished",
    "adjust_consolidation",
    "rerun_final_acceptance",
    "task_integrated",
    "integration_conflict",
    "use_consolidation_agent",
    "back_to_review",
    "back_to_review_done",
    "land",
    "landed",
    "landing_conflict",
    "conflict_resolved",
    "abort_conflict",
    "cleanup",
    "cleanup_done",
    "operation_failed",
};

// describe indexes this by the value of EffectKind, so the order must follow that enum. A name
// left out in the middle would give the later kinds the wrong text.
inline constexpr std::array<std::string_view, 17> kEffectNames = {
    "deliver_notice",
    "start_task",
    "send_prompt",
    "stop_task_agent",
    "run_acceptance",
    "send_adjustment",
    "prepare_integration",
    "start_consolidation_agent",
    "send_consolidation_resources",
    "run_final_acceptance",
    "send_consolidation_adjustment",
    "integrate_task",
    "open_conflict_agent",
    "leave_integration",
    "perform_landing",
    "perform_cleanup",
    "save",
};

// The kinds whose `tarefa` names a task.
inline bool effect_names_task(EffectKind kind) {
  // A new kind that carries a task must be listed here; otherwise it falls to the default and
  // describe prints it without its id.
  switch (kind) {
    case EffectKind::deliver_notice:
    case EffectKind::start_task:
    case EffectKind::send_prompt:
    case EffectKind::stop_task_agent:
    case EffectKind::run_acceptance:
    case EffectKind::send_adjustment:
    case EffectKind::integrate_task: return true;
    default: return false;
  }
}

// "start_task 1, run_acceptance 2, save": kinds with their task, texts left out.
inline std::string describe(const std::vector<MissionEffect>& effects) {
  std::string out;
  for (const MissionEffect& effect : effects) {
    // The separator goes before each entry but the first, so no effects at all give an empty
    // string that tests can compare with "".
    if (!out.empty()) out += ", ";
    out += kEffectNames[static_cast<std::size_t>(effect.kind)];
    if (effect_names_task(effect.kind)) out += " " + std::to_string(effect.tarefa);
  }
  return out;
}

inline PlannedTask planned(std::uint32_t id, std::vector<std::uint32_t> depende_de = {},
                           std::optional<std::string> aceite = std::nullopt, std::vector<std::string> recursos = {}) {
  // Title and description come from the id, so planned(2) is "tarefa 2". Fields not set here keep
  // the defaults of PlannedTask.
  return PlannedTask{.id = id,
                     .titulo = "tarefa " + std::to_string(id),
                     .descricao = "faça " + std::to_string(id),
                     .depende_de = std::move(depende_de),
                     .aceite = std::move(aceite),
                     .recursos = std::move(recursos)};
}

// A mission taken through plan_ready and start_execution by the rules.
inline Mission started_mission(std::vector<PlannedTask> tarefas, std::uint32_t paralelo = 3,
                               std::vector<Recurso> recursos = {}) {
  // The id is fixed, so missions built from the same arguments can be compared as text.
  Mission mission{.id = 7, .paralelo = paralelo};
  // The returned effects are dropped. A refused event changes nothing, so the only sign of one
  // would be a mission still in an earlier state.
  run_mission_event(mission, ev::plan_ready{.tarefas = std::move(tarefas), .recursos = std::move(recursos)});
  run_mission_event(mission, ev::start_execution{});
  return mission;
}

namespace detail {

// An empty optional becomes JSON null instead of being left out, which keeps "no value" apart from
// an empty string or a zero. The converter runs only when there is a value.
template <typename T, typename Convert>
nlohmann::json maybe(const std::optional<T>& value, Convert convert) {
  return value ? nlohmann::json(convert(*value)) : nlohmann::json();
}
inline nlohmann::json maybe(const std::optional<std::string>& value) {
  return maybe(value, [](const std::string& text) { return text; });
}
// The converter hands the number back in its own type, so nothing is narrowed on the way to JSON.
template <typename T>
nlohmann::json maybe_number(const std::optional<T>& value) {
  return maybe(value, [](T number) { return number; });
}
inline std::string agent_text(AgentKind kind) { return std::string(agent_kind_name(kind)); }

}  // namespace detail

// Every field of the mission as one JSON text, so tests can ask for "nothing
// changed" byte for byte and show what did change when something did.
inline std::string serialise(const Mission& mission) {
  using detail::maybe;
  using detail::maybe_number;
  // Also passed to maybe as the converter for `anterior`, so the current and the previous state
  // print the same way.
  auto state = [](auto estado) { return nlohmann::json(std::string(mission_state_text(estado))); };
  // Created as an array on purpose: a mission without tasks then prints [] and not null.
  nlohmann::json tarefas = nlohmann::json::array();
  for (const Task& task : mission.tarefas) {
    const PlannedTask& plano = task.plano;
    // Stays null unless the task is paused, so entering or leaving a pause changes the text even
    // if no other field does.
    nlohmann::json pausa;
    if (task.pausa_uso) {
      const PausaUso& p = *task.pausa_uso;
      pausa = {{"provedor", p.provedor},
               {"janela", p.janela},
               {"pct", p.pct},
               {"origem", p.origem},
               {"reinicia_em", maybe_number(p.reinicia_em)},
               {"sugestao", maybe(p.sugestao, detail::agent_text)}};
    }
    // The fields are listed by hand. One added to Task or PlannedTask must be added here as well,
    // or a "nothing changed" test would miss a change in it.
    tarefas.push_back({
        {"id", plano.id},
        {"titulo", plano.titulo},
        {"descricao", plano.descricao},
        {"agente", detail::agent_text(plano.agente)},
        {"depende_de", plano.depende_de},
        {"area", plano.area},
        {"aceite", maybe(plano.aceite)},
        {"anexos", plano.anexos},
        {"tipo", maybe(plano.tipo)},
        {"modelo", maybe(plano.modelo)},
        {"esforco", maybe(plano.esforco, [](Esforco e) { return std::string(esforco_name(e)); })},
        {"recursos", plano.recursos},
        {"ordem", task.ordem},
        {"estado", std::string(task_state_text(task.estado))},
        {"resumo", maybe(task.resumo)},
        {"motivo", maybe(task.motivo)},
        {"base_tarefa", maybe(task.base_tarefa)},
        {"aceite_resultado", maybe(task.aceite_resultado, [](AceiteResultado r) { return static_cast<int>(r); })},
        {"aceite_codigo", maybe_number(task.aceite_codigo)},
        {"ajustes", task.ajustes},
        {"ajustes_automaticos", task.ajustes_automaticos},
        {"aviso", maybe(task.aviso)},
        {"pausa_uso", pausa},
        {"uso_liberado", task.uso_liberado},
        {"conflito_dependencias", task.conflito_dependencias},
        {"merges_pendentes", task.merges_pendentes},
        {"marcadores", task.marcadores},
    });
  }
  // Null when there is no conflict, the same convention as for the pause above.
  nlohmann::json conflito;
  if (mission.conflito) {
    // A two-way choice: a stage other than `final` prints as "integracao", so a third stage would
    // need its own text here.
    conflito = {{"etapa", mission.conflito->etapa == EtapaConflito::final ? "final" : "integracao"},
                {"arquivos", mission.conflito->arquivos},
                {"tarefa", maybe_number(mission.conflito->tarefa)}};
  }
  nlohmann::json consolidacao;
  if (mission.consolidacao) {
    const Consolidacao& c = *mission.consolidacao;
    consolidacao = {{"resumo", maybe(c.resumo)},
                    {"motivo", maybe(c.motivo)},
                    {"aceite_codigo", maybe_number(c.aceite_codigo)},
                    {"aceite_sem_saida", c.aceite_sem_saida},
                    {"sem_agente", c.sem_agente},
                    {"aceite_rodou", c.aceite_rodou}};
  }
  nlohmann::json recursos = nlohmann::json::array();
  for (const Recurso& r : mission.recursos) {
    recursos.push_back({{"nome", r.nome}, {"descricao", r.descricao}, {"simultaneas", r.simultaneas}});
  }
  nlohmann::json avisos = nlohmann::json::array();
  for (const AvisoGeral& a : mission.avisos) {
    avisos.push_back({{"texto", a.texto}, {"em", a.em}, {"entregue", a.entregue}});
  }
  // The default JSON object sorts its keys, so the order of these entries does not affect the text
  // and equal missions give equal strings.
  const nlohmann::json whole = {
      {"id", mission.id},
      {"tarefas", tarefas},
      {"estado", state(mission.estado)},
      {"conflito", conflito},
      {"erro", maybe(mission.erro)},
      {"anterior", maybe(mission.anterior, state)},
      {"consolidacao", consolidacao},
      {"recursos", recursos},
      {"avisos", avisos},
      {"paralelo", mission.paralelo},
  };
  // An indent of one space puts the values on lines of their own, so a failed comparison points at
  // the field. The dump throws if a text is not valid UTF-8.
  return whole.dump(1);
}

// The id must exist, since the pointer is followed without a check. The reference points into the
// mission, so it must not outlive it or be kept across a change to its task list.
inline const Task& task_of(const Mission& mission, std::uint32_t id) { return *mission_task(mission, id); }

}  // namespace morvik::maestro::test

namespace morvik::maestro {

// Lets a failed comparison of missions show their fields.
inline void PrintTo(const Mission& mission, std::ostream* out) { *out << test::serialise(mission); }

}  // namespace morvik::maestro
