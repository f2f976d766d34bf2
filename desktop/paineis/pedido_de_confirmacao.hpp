#pragma once
#include <cstdint>
#include <filesystem>

#include "core/workspace/comandos_do_projeto.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/paineis/ui.hpp"

// Asking the user to allow a project's own commands before they first run.
namespace morvik::paineis {

// The parts of the project's commands the user has not allowed as they are
// now; a store that cannot be read allows nothing. Takes the store lock.
workspace::DigestosDosComandos pending_project_commands(estado::AppState& st, const std::filesystem::path& project,
                                                        const workspace::ProjectConfig& config);

// A project's own commands wait for the user's answer.
struct ComandosAguardando {
  std::int64_t projeto = 0;
};
inline constexpr Evento<ComandosAguardando> kComandosDoProjeto{"comandos-do-projeto"};

// "comandos-do-projeto" {projeto: id} to every window, while the project is
// open; the window reads what to show with `comandos_do_projeto_ler`.
void ask_project_commands(Ui& ui, estado::AppState& st, const std::filesystem::path& project);

// Asks when the project turns browser tools on that the user has not allowed.
void ask_if_browser_tools_pending(Ui& ui, estado::AppState& st, const std::filesystem::path& project);

}  // namespace morvik::paineis

template <>
struct morvik::json::Record<morvik::paineis::ComandosAguardando> {
  using T = morvik::paineis::ComandosAguardando;
  static constexpr std::string_view name = "ComandosAguardando";
  static constexpr auto fields = std::tuple{json::required("projeto", &T::projeto)};
};
