#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json_record.hpp"
#include "core/workspace/agent_kind.hpp"

namespace morvik::workspace {

// A named kind of task with the agent, model and effort that should run it.
// The record neither trims nor checks its texts; lists of types deal with
// unnamed and duplicate entries.
struct TipoTarefa {
  std::string nome{};
  std::string descricao{};
  AgentKind agente = AgentKind::claude;
  std::optional<std::string> modelo{};
  std::optional<Esforco> esforco{};

  bool operator==(const TipoTarefa&) const = default;
};

// Whether the type bears that name: both trimmed of Unicode white space and
// lower-cased with the full Unicode mapping, then compared byte for byte.
bool task_type_name_matches(const TipoTarefa& tipo, std::string_view name);

}  // namespace morvik::workspace

// Written with its keys in declaration order, `modelo` and `esforco` only when
// present (an empty model is present). Read from an object or from an array of
// the fields in order; `nome` and `agente` are required.
template <>
struct morvik::json::Record<morvik::workspace::TipoTarefa> {
  using T = morvik::workspace::TipoTarefa;
  static constexpr std::string_view name = "TipoTarefa";
  static constexpr auto fields = std::tuple{
      required("nome", &T::nome),
      defaulted("descricao", &T::descricao),
      required("agente", &T::agente),
      defaulted("modelo", &T::modelo).left_out_when_empty(),
      defaulted("esforco", &T::esforco).left_out_when_empty(),
  };
};
