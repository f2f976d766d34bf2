#include "core/atualizador/instalacao.hpp"

#include <fmt/format.h>

#include "core/atualizador/assinatura.hpp"
#include "core/atualizador/download.hpp"

namespace morvik::atualizador {
namespace {

Resultado<std::string> fetch_verified(rede::HttpClient& client, const ConfigDeInstalacao& config,
                                      const ChavePublica& key, const ArquivoDoLancamento& file,
                                      const std::filesystem::path& target, std::string_view versao) {
  auto content = baixar_em_memoria(client, file.url, config.tamanho_maximo);
  if (!content) return falha(fmt::format("{}: {}", file.url, content.error().texto));
  if (auto verified = verificar_assinatura(key, *content, file.assinatura, comentario_confiavel(versao, target));
      !verified) {
    return falha(fmt::format("{}: {}", target.filename().string(), verified.error().texto));
  }
  return content;
}

}  // namespace

std::string comentario_confiavel(std::string_view versao, const std::filesystem::path& alvo) {
  return fmt::format("morvik {} {}", versao, alvo.filename().string());
}

Resultado<void> instalar_pacote(const ConfigDeInstalacao& config, const PacoteLinux& pacote, std::string_view versao) {
  const auto key = ler_chave_publica(config.chave_publica);
  if (!key) return std::unexpected(key.error());
  rede::HttpClient client(std::chrono::seconds(30), config.parada_maxima);
  auto executable = fetch_verified(client, config, *key, pacote.executavel, config.par.executavel, versao);
  if (!executable) return std::unexpected(executable.error());
  auto library = fetch_verified(client, config, *key, pacote.biblioteca, config.par.biblioteca, versao);
  if (!library) return std::unexpected(library.error());
  return substituir_par(config.par, *executable, *library, config.renomear);
}

}  // namespace morvik::atualizador
