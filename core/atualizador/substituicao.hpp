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

// Replaces both files with the new contents. Each is written beside its
// target as a unique temporary (exclusive create, fsync; the executable mode
// 0755, the library keeping its mode), the old pair is kept as hard links,
// then the library and the executable are renamed over. Any failure puts the
// old pair back and removes every temporary; success leaves no extra file.
Resultado<void> substituir_par(const ParInstalado& par, std::string_view executavel, std::string_view biblioteca,
                               const Renomear& renomear = ::rename);

}  // namespace morvik::atualizador
