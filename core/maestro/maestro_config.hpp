#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/json_record.hpp"
#include "core/workspace/task_type.hpp"

// The maestro's settings as they travel between the store, the project file
// and the UI: which agent, model and effort plan a mission, and the task types
// the plan may assign.
namespace morvik::maestro {

using workspace::TipoTarefa;

// The agent that plans. A null model or effort means none was chosen; the
// model may be a short Claude name that a migration turns into a full id.
struct MaestroAgente {
  AgentKind agente = AgentKind::claude;
  std::optional<std::string> modelo{};
  std::optional<Esforco> esforco{};

  bool operator==(const MaestroAgente&) const = default;
};

// A project's own task types and the model and effort it asks of its maestro.
struct ConfigProjeto {
  std::vector<TipoTarefa> tipos{};
  std::optional<std::string> modelo{};
  std::optional<Esforco> esforco{};

  bool operator==(const ConfigProjeto&) const = default;
};

// The global layer as one record.
struct ConfigGlobal {
  MaestroAgente agente{};
  std::vector<TipoTarefa> tipos{};

  bool operator==(const ConfigGlobal&) const = default;
};

}  // namespace morvik::maestro

// Optional members are written as null; a missing or null one reads as none.
template <>
struct morvik::json::Record<morvik::maestro::MaestroAgente> {
  using T = morvik::maestro::MaestroAgente;
  static constexpr std::string_view name = "MaestroAgente";
  static constexpr auto fields = std::tuple{
      required("agente", &T::agente),
      defaulted("modelo", &T::modelo),
      defaulted("esforco", &T::esforco),
  };
};

template <>
struct morvik::json::Record<morvik::maestro::ConfigProjeto> {
  using T = morvik::maestro::ConfigProjeto;
  static constexpr std::string_view name = "ConfigProjeto";
  static constexpr auto fields = std::tuple{
      required("tipos", &T::tipos),
      defaulted("modelo", &T::modelo),
      defaulted("esforco", &T::esforco),
  };
};

template <>
struct morvik::json::Record<morvik::maestro::ConfigGlobal> {
  using T = morvik::maestro::ConfigGlobal;
  static constexpr std::string_view name = "ConfigGlobal";
  static constexpr auto fields = std::tuple{
      required("agente", &T::agente),
      required("tipos", &T::tipos),
  };
};
