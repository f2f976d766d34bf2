#pragma once
// The coordination folders of a project: the turn files under
// .morvik/recursos and each mission's folder under .morvik/missoes. The
// project is a repository someone else may have written, so these folders
// are reached from the project's root without following links; a link on
// the way is refused with a text naming it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/base/erro.hpp"
#include "core/base/pasta_guardada.hpp"

namespace morvik::coordenacao {

// The largest record, ticket request or board line read back.
inline constexpr std::size_t kLimiteDeRegistro = 64 * 1024;

// A folder beneath `pasta`; none when it is missing and `criar` is false.
Resultado<std::optional<PastaGuardada>> abrir_subpasta(const PastaGuardada& pasta, const std::filesystem::path& nome,
                                                       bool criar);

// A folder beneath the project; none when it, or the project, is missing and
// `criar` is false.
Resultado<std::optional<PastaGuardada>> abrir_sob_o_projeto(const std::filesystem::path& projeto,
                                                            const std::filesystem::path& dentro, bool criar);

// <projeto>/.morvik/recursos
Resultado<std::optional<PastaGuardada>> abrir_recursos(const std::filesystem::path& projeto, bool criar);

// <projeto>/.morvik/missoes/<missao>
Resultado<std::optional<PastaGuardada>> abrir_pasta_da_missao(const std::filesystem::path& projeto, std::int64_t missao,
                                                              bool criar);

// Fails with the refusal when a link lies on the way to `nome` (relative to
// `pasta`, the name itself included), which tells a refused file from one
// merely unreadable. A folder on the way that cannot be opened ends the
// check there: nothing beyond it can be reached, link or not.
Resultado<void> sem_link(const PastaGuardada& pasta, const std::filesystem::path& nome);

}  // namespace morvik::coordenacao
