#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/coordenacao/vez_arquivos.hpp"
#include "desktop/estado/app_state.hpp"

// The shared-resource turns and board lines of running missions, read back
// from their files into each mission at most every 2 s, and the board kept
// rewritten at least every 60 s.
namespace morvik::missoes {

// What reading one mission's coordination files needs, copied out of it.
struct CoordinationRequest {
  std::filesystem::path project{};
  std::vector<maestro::Recurso> recursos{};
  std::vector<std::uint32_t> tarefas{};
  std::int64_t mission = 0;
};

// None unless the mission executes or consolidates and was last read at
// least 2 whole seconds before `instant`; rewrites the board first when it
// was written 60 s or more before `now`. The caller holds the missions lock.
std::optional<CoordinationRequest> atualizar_quadro_se_preciso(estado::OpenMission& mission,
                                                               std::chrono::steady_clock::time_point instant,
                                                               std::int64_t now);

// One view per declared resource, in order; a name that breaks the resource
// name rule shows no holder and no queue, and no file is read for it.
std::vector<estado::ResourceView> ler_estado_dos_recursos(const std::filesystem::path& project,
                                                          const std::vector<maestro::Recurso>& recursos,
                                                          const coordenacao::ConfigVez& config);

// Keeps the new reading and answers whether what the UI shows of it changed.
bool atualizar_recursos_da_missao(estado::OpenMission& mission, estado::CoordinationSnapshot snapshot);

// Reads every mission due for it and adds the ones whose visible
// coordination changed to `changed`.
void refresh_coordination(estado::AppState& st, std::int64_t now, std::chrono::steady_clock::time_point instant,
                          std::vector<std::int64_t>& changed);

}  // namespace morvik::missoes
