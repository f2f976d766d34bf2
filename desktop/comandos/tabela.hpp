#pragma once
#include <span>
#include <string_view>

namespace morvik::comandos {

// Where a command's body runs: on the UI thread within the call, as a task on
// the worker pool, or as a task on the pool kept for long blocking work.
enum class Execucao { ui, tarefa, bloqueante };

struct ComandoDaTabela {
  std::string_view nome;
  Execucao execucao;
};

// Every command the UI may call, fixed at build time; grouped by name length.
std::span<const ComandoDaTabela> tabela_de_comandos();

// Exact, case-sensitive lookup. Compares only with names of the same length
// and allocates nothing; a name of any other length is unknown at once.
const ComandoDaTabela* procurar_comando(std::string_view nome);

}  // namespace morvik::comandos
