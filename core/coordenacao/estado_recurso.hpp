#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/pasta_guardada.hpp"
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
  // Why the queue folder could not be opened, naming it; its tickets are
  // then left out.
  std::optional<std::string> fila_nao_lida;

  bool operator==(const EstadoRecurso&) const = default;
};

// The live tickets of a queue folder in queue order; links there are never
// tickets and are left alone. With `limpar`, dead tickets older than the
// guard and old leftovers are removed on the way, and a link among the
// queue's files is refused, naming it; without, it never fails.
Resultado<std::vector<Senha>> listar_recurso(const PastaGuardada& fila, const ConfigVez& config, bool limpar);

// `recurso` must be a valid name. Refused when its lock file, holder record
// or queue folder is a link; a queue folder that cannot be opened otherwise
// is only named.
Resultado<EstadoRecurso> estado_do_recurso(const PastaGuardada& recursos, const std::string& recurso,
                                           const ConfigVez& config);
// The same for the application's view, where whatever is refused or missing
// shows as no holder and no queue.
EstadoRecurso estado_do_recurso(const std::filesystem::path& projeto, const std::string& recurso,
                                const ConfigVez& config);

// Every resource that has turn files in the folder, sorted by name.
Resultado<std::vector<EstadoRecurso>> estados_dos_recursos(const PastaGuardada& recursos, const ConfigVez& config);

}  // namespace morvik::coordenacao
