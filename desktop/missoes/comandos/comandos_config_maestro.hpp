#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/agents/models.hpp"
#include "core/base/erro.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/estado/config_maestro.hpp"

// The maestro's preferences: the global agent and task types in the store, a
// project's types, model and effort in its projeto.json. Each command answers
// the whole view, so the screen redraws from any answer; a project id only
// selects which project the view shows, and one that is not open is refused.
namespace morvik::missoes {

struct MaestroConfigView {
  maestro::ConfigGlobal global{};
  std::optional<maestro::ConfigProjeto> projeto{};
  std::optional<AgentKind> maestro_projeto{};
  // What of the project file's types, model and effort did not read, and why.
  std::vector<std::string> problemas_projeto{};
  // By agent name, in ascending order of the name.
  std::map<std::string, std::vector<agents::ModeloConhecido>> catalogo{};
  std::map<std::string, bool> aceita_esforco{};
  std::optional<std::int64_t> catalogo_lido_em{};
};

// Reading a project first resolves the Claude short names of its file
// against the live catalogue; a failed rewrite only goes to standard error.
Resultado<MaestroConfigView> maestro_config_ler(estado::AppState& st, std::optional<std::int64_t> project);
Resultado<MaestroConfigView> maestro_config_salvar_global(estado::AppState& st, const maestro::MaestroAgente& agente,
                                                          const std::vector<maestro::TipoTarefa>& tipos,
                                                          std::optional<std::int64_t> project);
Resultado<MaestroConfigView> maestro_config_salvar_projeto(estado::AppState& st, std::int64_t project,
                                                           const maestro::ConfigProjeto& projeto);
// Puts the built-in task types back; the global agent, model and effort stay.
Resultado<MaestroConfigView> maestro_config_restaurar(estado::AppState& st, std::optional<std::int64_t> project);

void registrar_comandos_de_config_maestro(comandos::Comandos& comandos);

}  // namespace morvik::missoes

template <>
struct morvik::json::Record<morvik::missoes::MaestroConfigView> {
  using T = morvik::missoes::MaestroConfigView;
  static constexpr std::string_view name = "MaestroConfigView";
  static constexpr auto fields = std::tuple{
      required("global", &T::global),
      required("projeto", &T::projeto),
      required("maestro_projeto", &T::maestro_projeto),
      required("problemas_projeto", &T::problemas_projeto),
      required("catalogo", &T::catalogo),
      required("aceita_esforco", &T::aceita_esforco),
      required("catalogo_lido_em", &T::catalogo_lido_em),
  };
};
