#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include <date/tz.h>

#include "core/usage/limites.hpp"

namespace morvik::usage {

// The windows of Claude Code's "/usage" screen, in screen order: the session
// window "5h", the weekly "semanal" and the per-model weekly ones. A screen
// asking to log in gives `deslogada`; one that shows the session's cost and
// no limits (an account billed by API usage) gives `sem_limites`; one still
// loading, with no window or without the "5h" window gives `falhou` with the
// CLI version when shown.
// Reset times name their own zone; an unknown one means `zona_padrao`.
LeituraProvedor ler_tela_uso_claude(std::string_view tela, std::int64_t agora, const date::time_zone* zona_padrao);

// The instant (Unix seconds) a "Resets ..." line names, the next one after
// `agora` for a bare time of day; none when the line or its local time does
// not make one instant (a time inside a daylight-saving change).
std::optional<std::int64_t> instante_renovacao(std::string_view linha, std::int64_t agora,
                                               const date::time_zone* zona_padrao);

// "Jan" to "Dec" in any letter case: 1 to 12.
std::optional<unsigned> numero_mes(std::string_view nome);

}  // namespace morvik::usage
