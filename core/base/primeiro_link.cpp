/*
 * Walks a path name by name below a folder's root, asking the folder about each growing prefix
 * until one settles the answer.
 */
#include "core/base/primeiro_link.hpp"

namespace morvik {

std::optional<std::filesystem::path> primeiro_link(const PastaGuardada& pasta, const std::filesystem::path& dentro) {
  const auto inside = pasta.caminho(dentro).lexically_relative(pasta.raiz());
  // The comparison is lexical: a leading ".." lies outside the root, so no entry is looked up.
  if (inside.empty() || *inside.begin() == "..") return std::nullopt;
  std::filesystem::path prefix;
  for (const auto& part : inside) {
    if (part == ".") continue;
    prefix /= part;
    const auto entry = pasta.entrada(prefix);
    if (!entry || !*entry) return std::nullopt;
    if ((*entry)->tipo == TipoDeEntrada::link) return prefix;
    if ((*entry)->tipo != TipoDeEntrada::pasta) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace morvik
