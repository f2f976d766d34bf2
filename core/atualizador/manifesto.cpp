/*
 * Turns release manifest JSON into a Manifesto, either from text in hand or from an endpoint. The
 * Record specializations pair each JSON key with a struct member, and both entry points parse
 * through them. A fetch downloads the text into memory under a size cap, hands it to the same
 * reader, then checks the package's addresses before the caller gets the manifest. The first step
 * that fails ends the fetch with its own error.
 */
#include "core/atualizador/manifesto.hpp"

#include "core/atualizador/download.hpp"
#include "core/base/json.hpp"

template <>
struct morvik::json::Record<morvik::atualizador::ArquivoDoLancamento> {
  using T = morvik::atualizador::ArquivoDoLancamento;
  static constexpr std::string_view name = "ArquivoDoLancamento";
  static constexpr auto fields =
      std::tuple{json::required("url", &T::url), json::required("assinatura", &T::assinatura)};
};

template <>
struct morvik::json::Record<morvik::atualizador::PacoteLinux> {
  using T = morvik::atualizador::PacoteLinux;
  static constexpr std::string_view name = "PacoteLinux";
  static constexpr auto fields =
      std::tuple{json::required("executavel", &T::executavel), json::required("biblioteca", &T::biblioteca)};
};

template <>
struct morvik::json::Record<morvik::atualizador::Manifesto> {
  using T = morvik::atualizador::Manifesto;
  static constexpr std::string_view name = "Manifesto";
  // The key holds a hyphen, which a C++ member name cannot, so key and member differ here.
  static constexpr auto fields = std::tuple{json::required("versao", &T::versao), json::optional("notas", &T::notas),
                                            json::optional("linux-x86_64", &T::linux_x86_64)};
};

namespace morvik::atualizador {

namespace {

// A manifest is a few kilobytes; anything near this is not one.
constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;

}  // namespace

Resultado<Manifesto> ler_manifesto(std::string_view texto) { return json::from_text<Manifesto>(texto); }

Resultado<Manifesto> buscar_manifesto(const std::string& endpoint, std::chrono::milliseconds limite) {
  // Rounds up so that a short limit never becomes zero seconds: 300 ms gives 1 and 1500 ms gives
  // 2, while the exact limit still goes in as the third argument.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(limite);
  rede::HttpClient client(seconds, seconds, limite);
  auto text = baixar_em_memoria(client, endpoint, kMaxManifestBytes);
  if (!text) return std::unexpected(text.error());
  auto manifest = ler_manifesto(*text);
  if (!manifest) return std::unexpected(manifest.error());
  // A manifest without this package has no address to check and is still returned.
  if (manifest->linux_x86_64) {
    for (const auto* file : {&manifest->linux_x86_64->executavel, &manifest->linux_x86_64->biblioteca}) {
      if (auto allowed = exigir_endereco_permitido(file->url); !allowed) return std::unexpected(allowed.error());
    }
  }
  return manifest;
}

}  // namespace morvik::atualizador
