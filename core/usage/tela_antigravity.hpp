#pragma once
#include <cstdint>
#include <string_view>

#include "core/usage/limites.hpp"

namespace morvik::usage {

// One weekly window per model group of the Antigravity CLI's quota screen
// that shows a percentage, in screen order; the bar shows what is left, so the
// used share is 100 minus it. No such group gives `falhou` without a version.
LeituraProvedor ler_tela_cota_antigravity(std::string_view tela, std::int64_t agora);

}  // namespace morvik::usage
