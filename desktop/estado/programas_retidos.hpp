#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/workspace/comandos_do_projeto.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::estado {

// Hands git the user's answer for the project's repository programs, so
// every git call in its folders holds them back until they are allowed as
// they are now. Thread: any.
void lembrar_resposta_dos_programas(const std::filesystem::path& project,
                                    const workspace::DigestosDosComandos& permitidos);

// The programs the project's repository names (`git::programas_configurados`)
// while the user has not allowed them as they are now, as they are shown;
// none once allowed. Runs git, then takes the store lock: the caller holds no
// lock.
Resultado<std::vector<std::string>> programas_retidos(AppState& st, const std::filesystem::path& project);

}  // namespace morvik::estado
