/*
 * Reaches the folders beneath a project through an open handle on the project root, naming what
 * lies below it by relative path. A result has three outcomes: an error, an empty optional for a
 * folder that is missing and was not to be created, or the open folder. sem_link is the companion
 * for failures: it walks the same relative path again to tell whether a link was the cause.
 */
#include "core/coordenacao/pastas.hpp"

#include <string>

namespace morvik::coordenacao {

Resultado<std::optional<PastaGuardada>> abrir_subpasta(const PastaGuardada& pasta, const std::filesystem::path& nome,
                                                       bool criar) {
  using Talvez = std::optional<PastaGuardada>;
  // Looking the entry up first is what turns a missing folder into an empty optional instead of an
  // error from subpasta.
  if (!criar) {
    const auto entrada = pasta.entrada(nome);
    if (!entrada) return std::unexpected(entrada.error());
    if (!*entrada) return Talvez{};
  }
  auto aberta = pasta.subpasta(nome, criar);
  if (!aberta) return std::unexpected(aberta.error());
  return Talvez(std::move(*aberta));
}

Resultado<std::optional<PastaGuardada>> abrir_sob_o_projeto(const std::filesystem::path& projeto,
                                                            const std::filesystem::path& dentro, bool criar) {
  auto raiz = PastaGuardada::abrir(projeto);
  if (!raiz) {
    std::error_code error;
    // With `criar` set, a root that cannot be opened is an error even when it is missing: creation
    // covers only the folders beneath it.
    if (!criar && !std::filesystem::exists(projeto, error)) return std::optional<PastaGuardada>{};
    return std::unexpected(raiz.error());
  }
  return abrir_subpasta(*raiz, dentro, criar);
}

Resultado<std::optional<PastaGuardada>> abrir_recursos(const std::filesystem::path& projeto, bool criar) {
  return abrir_sob_o_projeto(projeto, std::filesystem::path(".morvik") / "recursos", criar);
}

Resultado<std::optional<PastaGuardada>> abrir_pasta_da_missao(const std::filesystem::path& projeto, std::int64_t missao,
                                                              bool criar) {
  return abrir_sob_o_projeto(projeto, std::filesystem::path(".morvik") / "missoes" / std::to_string(missao), criar);
}

Resultado<void> sem_link(const PastaGuardada& pasta, const std::filesystem::path& nome) {
  std::filesystem::path ate;
  for (const auto& parte : nome) {
    // For a/b/c this looks at a, then a/b, then a/b/c, so the refusal names the first link met.
    ate /= parte;
    const auto entrada = pasta.entrada(ate);
    if (!entrada || !*entrada) return {};
    if ((*entrada)->tipo == TipoDeEntrada::link) return falha(texto_de_link_recusado(pasta.caminho(ate)));
    if ((*entrada)->tipo != TipoDeEntrada::pasta) return {};
  }
  return {};
}

}  // namespace morvik::coordenacao
