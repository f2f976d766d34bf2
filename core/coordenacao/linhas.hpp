#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/erro.hpp"
#include "core/base/pasta_guardada.hpp"

namespace morvik::coordenacao {

// What a task wrote on the board, with the file's modification time in whole
// seconds since the epoch (0 when unknown).
struct LinhaTarefa {
  std::string texto;
  std::int64_t modificada_em = 0;

  bool operator==(const LinhaTarefa&) const = default;
};

// Longest board line, in characters.
inline constexpr std::size_t kMaxCaracteresDaLinha = 200;

// "notas/<tarefa>.txt", in the mission's folder.
std::filesystem::path nome_da_linha(std::uint32_t tarefa);

// Stores the line cleaned to one line, trimmed and cut to 200 characters, and
// returns it as stored; a text that cleans to nothing removes the line and
// returns "". The error is the system's text of the failed write, or the
// refusal of a link on the way.
Resultado<std::string> gravar_linha_da_tarefa(const PastaGuardada& pasta_da_missao, std::uint32_t tarefa,
                                              std::string_view texto);
// The same in the mission's folder, created when missing.
Resultado<std::string> gravar_linha_da_tarefa(const std::filesystem::path& projeto, std::int64_t missao,
                                              std::uint32_t tarefa, std::string_view texto);

// None when the file is missing, unreadable, not UTF-8 or cleans to nothing;
// the refusal when a link lies on the way.
Resultado<std::optional<LinhaTarefa>> ler_linha_da_tarefa(const PastaGuardada& pasta_da_missao, std::uint32_t tarefa);
// The same for the application's view, where a refused line is no line.
std::optional<LinhaTarefa> ler_linha_da_tarefa(const std::filesystem::path& projeto, std::int64_t missao,
                                               std::uint32_t tarefa);

Resultado<void> apagar_linha_da_tarefa(const PastaGuardada& pasta_da_missao, std::uint32_t tarefa);

}  // namespace morvik::coordenacao
