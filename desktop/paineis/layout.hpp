#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/erro.hpp"
#include "core/base/json_record.hpp"
#include "core/store/layout_node.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/paineis/ui.hpp"

// The commands that change a project's pane layout. Each changes a copy of
// the tree, puts it in the project's place, saves it and answers the whole
// new tree; a failed save still leaves the new tree in place.
namespace morvik::paineis {

Resultado<store::Node> layout_split(estado::AppState& st, const std::string& target, store::Dir dir);
Resultado<store::Node> layout_novo_bloco(estado::AppState& st, const std::string& target);
// On the active project; a path that reaches no split leaves the tree as it was.
Resultado<store::Node> layout_set_ratio(estado::AppState& st, const std::vector<std::uint8_t>& path, float ratio);
// The closed pane loses its terminal, its browser files, its saved output and
// its saved agent session; the terminal ends even when the save fails.
Resultado<store::Node> layout_close(estado::AppState& st, const std::string& target);
// As closing, but the pane stays with the new agent (or none), and the UI
// hears that it has no agent state.
Resultado<store::Node> pane_set_agent(estado::AppState& st, Ui& ui, const std::string& pane,
                                      std::optional<AgentKind> agent);

// The pane goes on running what it runs, shown without an agent; with
// `beside`, a new pane with that agent splits it. Nothing ends.
Resultado<store::Node> pane_keep_as_shell(estado::AppState& st, const std::string& pane,
                                          std::optional<AgentKind> beside);

// The tree as the layout text the UI and the store read.
Resultado<std::string> layout_text(const store::Node& tree);

}  // namespace morvik::paineis

template <>
struct morvik::json::Enum<morvik::store::Dir> {
  static constexpr std::string_view name = "Dir";
  static constexpr std::array<EnumName<morvik::store::Dir>, 2> names{{
      {"row", morvik::store::Dir::row},
      {"column", morvik::store::Dir::column},
  }};
};
