#pragma once
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/json.hpp"

namespace morvik::estado {

// A notice, held while another project is shared, that an agent is waiting
// for the user.
struct EstadoCompartilhamento {
  std::int64_t projeto = 0;
  std::string projeto_nome;  // empty when the project is not among the open tabs
  std::string pane;
  std::string agente;       // the agent's display name, or "Agente" / "Agent"
  std::uint64_t em_ms = 0;  // Unix milliseconds

  bool operator==(const EstadoCompartilhamento&) const = default;
};

// The project shown in the sharing window and the notices held meanwhile.
struct Compartilhamento {
  std::vector<EstadoCompartilhamento> avisos;
  std::int64_t projeto = 0;
};

}  // namespace morvik::estado

template <>
struct morvik::json::Record<morvik::estado::EstadoCompartilhamento> {
  using T = morvik::estado::EstadoCompartilhamento;
  static constexpr std::string_view name = "EstadoCompartilhamento";
  static constexpr auto fields = std::tuple{
      json::required("projeto", &T::projeto), json::required("projeto_nome", &T::projeto_nome),
      json::required("pane", &T::pane),       json::required("agente", &T::agente),
      json::required("em_ms", &T::em_ms),
  };
};
