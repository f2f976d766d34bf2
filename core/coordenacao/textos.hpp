#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/erro.hpp"

#include "core/coordenacao/vez_arquivos.hpp"

namespace morvik::coordenacao {

// "42 s", "5 min", "2 h", "2 h 5 min"; negative counts as 0.
std::string duracao_curta(std::int64_t segundos);

// A queue position in the process language: "2ª", "2nd".
std::string ordinal(std::uint64_t n);

// "tarefa #3", "consolidação" for task 0, with "missão #4, " in front when the
// task belongs to another mission than the reader's.
std::string rotulo_da_tarefa(std::int64_t missao_do_leitor, std::int64_t missao, std::uint32_t tarefa);

// Now as the board's texts count it: whole seconds since the epoch, never
// negative.
std::int64_t agora_em_segundos();

// What `morvik quadro` prints: each task with its state, board line and
// resource turns, then the author's notices. `tarefa_do_chamador` marks the
// caller's own task. A missing or unreadable board is told in words, and a
// folder that cannot be opened is named on a line of its own while the rest
// is read; only a link on the way to the board, a line or the turn files
// fails, naming it.
Resultado<std::string> texto_do_quadro(const std::filesystem::path& projeto, std::int64_t missao,
                                       std::optional<std::uint32_t> tarefa_do_chamador, std::int64_t agora,
                                       const ConfigVez& config);

// Each resource with its holder and queue, and how to ask for a turn; fails
// as texto_do_quadro does.
Resultado<std::string> texto_dos_recursos(const std::filesystem::path& projeto, std::int64_t missao, std::int64_t agora,
                                          const ConfigVez& config);

// The advice that ends the resources text; also part of a tool description.
std::string conselho_de_shell();

}  // namespace morvik::coordenacao
