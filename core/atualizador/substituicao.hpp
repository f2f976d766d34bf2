#pragma once
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/base/erro.hpp"

namespace morvik::atualizador {

// The installed pair: the executable and the desktop library beside it.
struct ParInstalado {
  std::filesystem::path executavel;
  std::filesystem::path biblioteca;
};

// rename(2) as the replacement calls it; tests put a failing one in its place.
using Renomear = std::function<int(const char* de, const char* para)>;

// Whether the pair now installed can start; its error says why not.
using VerificarInicio = std::function<Resultado<void>(const ParInstalado& par)>;

// Replaces both files with the new contents. Each is written beside its
// target as a unique temporary (exclusive create, fsync; the executable mode
// 0755, the library keeping its mode), the old pair is kept as hard links,
// then the library and the executable are renamed over and, when given,
// `verificar` runs the new pair. Any failure, a new pair that does not start
// included, puts the old pair back and removes every temporary; success
// leaves no extra file.
Resultado<void> substituir_par(const ParInstalado& par, std::string_view executavel, std::string_view biblioteca,
                               const Renomear& renomear = ::rename, const VerificarInicio& verificar = {});

}  // namespace morvik::atualizador
