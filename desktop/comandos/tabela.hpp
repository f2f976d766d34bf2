#pragma once
#include <span>
#include <string_view>

#include "desktop/estado/janelas.hpp"

namespace morvik::comandos {

// Where a command's body runs: on the UI thread within the call, as a task on
// the worker pool, or as a task on the pool kept for long blocking work.
enum class Execucao { ui, tarefa, bloqueante };

// The feature whose back end a command belongs to; `nucleo` for what every
// build has. A feature is present when each of its commands has a body.
enum class Recurso { nucleo, maestro, medidor, uso, anexos, ditado, navegador, atualizacao, diagnostico };

struct ComandoDaTabela {
  std::string_view nome;
  Execucao execucao;
  Recurso recurso = Recurso::nucleo;
  estado::Janelas janelas = estado::Janelas::principal;
};

// Every command the UI may call, fixed at build time; grouped by name length.
std::span<const ComandoDaTabela> tabela_de_comandos();

// Exact, case-sensitive lookup. Compares only with names of the same length
// and allocates nothing; a name of any other length is unknown at once.
const ComandoDaTabela* procurar_comando(std::string_view nome);

}  // namespace morvik::comandos
