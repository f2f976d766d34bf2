#pragma once
// The dictation commands: a project's dictation settings, the session's four
// and the model's three, all on the task pool.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/json_record.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/ditado/sessao.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::ditado {

// The vocabulary and engine in the project file of the open project `id`.
Resultado<DitadoProjeto> projeto_ditado_ler(estado::AppState& st, std::int64_t id);
// Writes both; no engine removes it from the file.
Resultado<void> projeto_ditado_salvar(estado::AppState& st, std::int64_t id,
                                      const std::vector<std::string>& vocabulario,
                                      std::optional<workspace::Motor> motor);

void registrar_comandos_de_ditado(comandos::Comandos& comandos);

// Builds the state for the running application, its events to every window.
std::shared_ptr<DitadoState> criar_estado_ditado(janela::App& app, ConfigDitado config = {});

// The exit: a running session ends, and nothing more reaches the application.
void liberar_ditado(janela::App& app);

}  // namespace morvik::ditado

template <>
struct morvik::json::Record<morvik::ditado::DitadoProjeto> {
  using T = morvik::ditado::DitadoProjeto;
  static constexpr std::string_view name = "DitadoProjeto";
  static constexpr auto fields = std::tuple{required("vocabulario", &T::vocabulario), optional("motor", &T::motor)};
};
