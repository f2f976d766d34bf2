#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/workspace/comandos_do_projeto.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::estado {

// Has every git call find the user's answers for the repository programs,
// and those letting its git run as the user's own, in the store at `db`, so a call holds them back until they are
// allowed as they are now, from the first call after a start, whichever screen asked. git runs with the state's locks
// held in places, so it reads the store through a connection of its own. Thread: any.
Resultado<void> buscar_respostas_dos_programas(const std::filesystem::path& db);

// The programs the project's repository names (`git::programas_configurados`)
// while the user has not allowed them as they are now, as they are shown;
// none once allowed, nor where the barrier is in force and each is a setting
// Morvik does not know. Runs git, then takes the store lock: the caller holds no
// lock.
Resultado<std::vector<std::string>> programas_retidos(AppState& st, const std::filesystem::path& project);

// The repository part's contents an "Allow" of `digesto` keeps
// (`workspace::conteudos_mantidos`): what the project shows now, when that
// is what `digesto` allowed, then each content allowed before that a
// worktree of the repository still holds. None when the project shows
// something else now: the answer then keeps what was kept. Runs git, then
// takes the store lock: the caller holds no lock.
std::vector<std::vector<std::string>> conteudos_a_manter(AppState& st, const std::filesystem::path& project,
                                                         const std::string& digesto);

}  // namespace morvik::estado
