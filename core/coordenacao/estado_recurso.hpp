#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/coordenacao/vez_arquivos.hpp"

namespace morvik::coordenacao {

// One waiting ticket with the command it waits to run ("" when unknown).
struct EntradaFila {
  Senha senha;
  std::string comando;

  bool operator==(const EntradaFila&) const = default;
};

// A resource's turn state, read from its files alone.
struct EstadoRecurso {
  std::string nome;
  std::vector<EntradaFila> fila;  // queue order, without the holder's own ticket
  std::optional<Uso> uso;         // only a holder whose ticket is live

  bool operator==(const EstadoRecurso&) const = default;
};

// The live tickets of a queue folder in queue order. With `limpar`, dead
// tickets older than the guard and old leftovers are removed on the way.
std::vector<Senha> listar_recurso(const std::filesystem::path& pasta_fila, const ConfigVez& config, bool limpar);

// `recurso` must be a valid name.
EstadoRecurso estado_do_recurso(const std::filesystem::path& projeto, const std::string& recurso,
                                const ConfigVez& config);

// Every resource that has turn files in the project, sorted by name.
std::vector<EstadoRecurso> estados_dos_recursos(const std::filesystem::path& projeto, const ConfigVez& config);

}  // namespace morvik::coordenacao
