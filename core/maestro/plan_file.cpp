/*
 * Gives the JSON reader the field tables of the raw plan types and hands it the plan text.
 * json::from_text starts from the Record of RawPlan, whose list members lead on to those of
 * RawTask and RawRecurso, so these specialisations must stand above read_raw_plan.
 */
#include "core/maestro/plan_file.hpp"

#include "core/base/json.hpp"

using morvik::maestro::RawPlan;
using morvik::maestro::RawRecurso;
using morvik::maestro::RawTask;

// Every field but the required first one may be left out, in the object form
// and at the end of the array form; the optional texts also take null.
template <>
struct morvik::json::Record<RawTask> {
  // The reader quotes this name in its faults, as in "expected struct RawTask".
  static constexpr std::string_view name = "RawTask";
  // The order of the entries is also the position in the array form: [4, "só título"] sets id to 4
  // and titulo to the text. An entry inserted in the middle would shift the meaning of plans
  // written as arrays.
  static constexpr auto fields = std::tuple{
      json::required("id", &RawTask::id),
      json::defaulted("titulo", &RawTask::titulo),
      json::defaulted("descricao", &RawTask::descricao),
      json::defaulted("agente", &RawTask::agente),
      json::defaulted("tipo", &RawTask::tipo),
      json::defaulted("depende_de", &RawTask::depende_de),
      json::defaulted("area", &RawTask::area),
      json::defaulted("aceite", &RawTask::aceite),
      json::defaulted("anexos", &RawTask::anexos),
      json::defaulted("recursos", &RawTask::recursos),
  };
};

template <>
struct morvik::json::Record<RawRecurso> {
  static constexpr std::string_view name = "RawRecurso";
  static constexpr auto fields = std::tuple{
      json::required("nome", &RawRecurso::nome),
      json::defaulted("descricao", &RawRecurso::descricao),
      json::defaulted("simultaneas", &RawRecurso::simultaneas),
  };
};

template <>
struct morvik::json::Record<RawPlan> {
  static constexpr std::string_view name = "RawPlan";
  static constexpr auto fields = std::tuple{
      json::required("tarefas", &RawPlan::tarefas),
      json::defaulted("aceite_final", &RawPlan::aceite_final),
      json::defaulted("recursos", &RawPlan::recursos),
  };
};

namespace morvik::maestro {

Resultado<RawPlan> read_raw_plan(std::string_view text) { return json::from_text<RawPlan>(text); }

}  // namespace morvik::maestro
