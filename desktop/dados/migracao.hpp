#pragma once
#include <filesystem>

namespace morvik::dados {

// Moves what earlier releases kept under the former product name to the
// current names, under the roaming application data folder. Safe on every
// start: once everything has moved it does nothing. Never fails; entries that
// cannot move stay where they are with a warning (target app_lib::migracao).
void migrar_dados_antigos(const std::filesystem::path& roaming);

}  // namespace morvik::dados
