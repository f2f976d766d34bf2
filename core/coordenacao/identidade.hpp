#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

namespace morvik::coordenacao {

// Who a coordination process runs for, from the environment the application
// gives every mission agent.
struct IdentidadeTarefa {
  std::filesystem::path projeto;  // MORVIK_PROJETO
  std::int64_t missao = 0;        // MORVIK_MISSAO, never negative
  std::uint32_t tarefa = 0;       // MORVIK_TAREFA; 0 is the consolidation agent

  bool operator==(const IdentidadeTarefa&) const = default;
};

// None outside a mission agent's environment: MORVIK_PROJETO unset or empty,
// or MORVIK_MISSAO missing or not a non-negative 64-bit number. A task number
// that cannot be read counts as 0.
std::optional<IdentidadeTarefa> identidade_da_tarefa();

// Sets the process language: English when MORVIK_IDIOMA, trimmed, is "en".
void idioma_do_ambiente();

}  // namespace morvik::coordenacao
