#pragma once
// Where the barrier stopped what the user's own git configuration asked for
// (a hook of theirs writing outside the repository, a program it starts that
// is not let in), the task waits and the project's question offers to let
// this repository's git run as the user's own git does, even where the
// repository names nothing. The answer is kept per project
// (`DigestosDosComandos::comoOSeu`); without it the barrier stands.
#include <filesystem>

#include "core/base/erro.hpp"
#include "core/workspace/comandos_do_projeto.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::estado {

// Whether `why`, a git call's failure in the project, is the barrier's and
// the answer would lift it. Runs git: the caller holds no lock.
bool espera_rodar_como_o_seu(const std::filesystem::path& project, const Erro& why);

// Has the project's question offer it. Requires: nothing, or `open_missions`.
void oferecer_rodar_como_o_seu(AppState& st, const std::filesystem::path& project);

// The offer leaves with the answer, whichever it was. Thread: any.
void retirar_oferta_como_o_seu(AppState& st, const std::filesystem::path& project);

// `comandos` with the offer, while it stands and would still change how the
// repository's git runs: the lines the answer covers. Runs git: the caller
// holds no lock.
void com_a_oferta_como_o_seu(AppState& st, const std::filesystem::path& project,
                             workspace::ComandosDoProjeto& comandos);

}  // namespace morvik::estado
