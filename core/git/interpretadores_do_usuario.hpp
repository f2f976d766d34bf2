#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/erro.hpp"

// The shells and interpreters the barrier lets start because the user's own
// configuration needs them, each with the setting that does: sh for a driver
// git hands to sh, the "#!" interpreter of a driver, a hook or a signing
// program of theirs that is a script. What the user is told of the domain.
namespace morvik::git {

struct InterpretadorDoUsuario {
  std::filesystem::path interpretador;
  std::string ajuste;  // the key as git lists it ("filter.lfs.clean", "core.hookspath")
  bool operator==(const InterpretadorDoUsuario&) const = default;
};

// From the global and system scopes as git lists them in `pasta`: the
// drivers in git's order, then the hooks folder, then the signing program.
// Thread: any.
Resultado<std::vector<InterpretadorDoUsuario>> interpretadores_do_usuario(const std::filesystem::path& pasta);

}  // namespace morvik::git
