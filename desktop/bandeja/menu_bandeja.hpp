#pragma once
// The tray meter's menu and tooltip, built from the limits list: pure
// functions of the list, the time and the UI language in force.
#include <cstdint>
#include <string>
#include <vector>

#include "core/usage/exibicao.hpp"
#include "desktop/janela/window_system.hpp"

namespace morvik::bandeja {

inline constexpr const char* kAtualizar = "bandeja-atualizar";
inline constexpr const char* kAbrir = "bandeja-abrir";
inline constexpr const char* kPreferencias = "bandeja-preferencias";
inline constexpr const char* kSair = "bandeja-sair";

// Each measured provider's header, status and window lines, the age of the
// newest reading, then the actions. Information lines are "texto-<position>".
std::vector<janela::TrayMenuItem> tray_usage_menu(const std::vector<usage::LimiteProvedor>& lista, std::int64_t agora);

// "Morvik · Claude Code 60% · ..." with each provider's highest used
// percentage, cut to 127 characters.
std::string texto_dica_bandeja(const std::vector<usage::LimiteProvedor>& lista);

}  // namespace morvik::bandeja
