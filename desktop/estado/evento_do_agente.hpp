#pragma once
#include <optional>
#include <string>
#include <tuple>

#include "core/agents/tracker.hpp"
#include "core/base/evento.hpp"
#include "core/base/json_record.hpp"

namespace morvik::estado {

// A pane's agent state changed; none says the pane has no agent.
struct EstadoDoAgente {
  std::string pane;
  std::optional<agents::AgentState> state;
};

inline constexpr Evento<EstadoDoAgente> kEstadoDoAgente{"agent-state"};

}  // namespace morvik::estado

template <>
struct morvik::json::Record<morvik::estado::EstadoDoAgente> {
  using T = morvik::estado::EstadoDoAgente;
  static constexpr std::string_view name = "EstadoDoAgente";
  static constexpr auto fields = std::tuple{json::required("pane", &T::pane), json::required("state", &T::state)};
};
