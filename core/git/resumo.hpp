#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/erro.hpp"
#include "core/git/runner.hpp"

namespace morvik::git {

// What the status bar shows of a repository.
struct GitResumo {
  std::optional<std::string> branch;      // absent when HEAD is detached
  bool alteracoes = false;                // changes outside the program's own folders
  std::optional<std::uint32_t> a_frente;  // absent without an upstream
  std::optional<std::uint32_t> atras;

  bool operator==(const GitResumo&) const = default;
};

// What the status bar shows of a folder: its repository's summary, or why git
// may not read it there.
struct GitNaBarra {
  std::optional<GitResumo> resumo;    // none outside a repository or when refused
  std::optional<std::string> recusa;  // the refusal's text
  bool pergunta = false;              // allowing the project's commands lifts it

  bool operator==(const GitNaBarra&) const = default;
};

// Five read-only git calls that take no optional lock and write no index, so
// asking often never competes with the user's own git commands.
Resultado<GitResumo> git_status_summary(const std::filesystem::path& folder);

}  // namespace morvik::git
