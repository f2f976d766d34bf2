#pragma once
#include <filesystem>
#include <memory>

#include "core/base/erro.hpp"
#include "core/git/programas_configurados.hpp"

namespace morvik::git {

// `ler_programas` of the folder, kept from an earlier call while every file
// it read is as it was (`nada_mudou`), so a call in the common case starts
// no git of its own. Thread: any; no lock is held while git runs.
Resultado<std::shared_ptr<const ProgramasDoRepositorio>> programas_guardados(const std::filesystem::path& folder);

}  // namespace morvik::git
