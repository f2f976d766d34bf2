#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/coordenacao/identidade.hpp"
#include "core/coordenacao/tomar_vez.hpp"
#include "core/coordenacao/vez_arquivos.hpp"

namespace morvik::coordenacao {

// `morvik vez <recurso> -- <argumentos...>`: checks the name and the command,
// takes the turn when the caller is a mission task that does not hold it yet,
// runs the command, releases the turn and gives the command's exit code
// (2 usage, 127 not found, 126 cannot run, 1 when waiting failed). A turn
// that cannot be taken never stops the command: it runs without it; only a
// link on the way to the turn files ends with 1 and the command not run.
int conduzir_vez(const std::optional<IdentidadeTarefa>& identidade, const std::string& recurso,
                 const std::vector<std::string>& argumentos, const ConfigVez& config);

// A held turn and the resource it belongs to.
struct VezEmUso {
  VezObtida& vez;
  const std::string& recurso;
};

// Runs the command with the caller's streams, folder and environment. With a
// turn, the command leads a session job that dies with this process, sees
// MORVIK_VEZ extended by the resource, and the ticket is refreshed while it runs.
int executar_com_vez(const std::vector<std::string>& argumentos, std::optional<VezEmUso> vez, const ConfigVez& config);

// The names of MORVIK_VEZ: split at commas, trimmed, empty pieces dropped.
std::vector<std::string> recursos_em_uso();

}  // namespace morvik::coordenacao
