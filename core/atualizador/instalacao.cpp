/*
 * Installs a release: reads the key, then downloads and verifies the executable and after it the
 * library, and hands both contents to the replacement step. Each stage returns on its first error,
 * and both files stay in memory until verified, so up to there the installed pair is not touched.
 * A separate check runs an installed executable to see whether it starts; its signature suits the
 * start-check setting passed on to the replacement.
 */
#include "core/atualizador/instalacao.hpp"

#include <fmt/format.h>

#include "core/atualizador/assinatura.hpp"
#include "core/atualizador/download.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/plataforma/executar.hpp"

namespace morvik::atualizador {
namespace {

Resultado<std::string> fetch_verified(rede::HttpClient& client, const ConfigDeInstalacao& config,
                                      const ChavePublica& key, const ArquivoDoLancamento& file,
                                      const std::filesystem::path& target, std::string_view versao) {
  auto content = baixar_em_memoria(client, file.url, config.tamanho_maximo);
  if (!content) return falha(fmt::format("{}: {}", file.url, content.error().texto));
  // The expected comment is built from the installed file's name and the offered version, not from
  // the release's own data. A valid signature for the other file or for an older version is
  // therefore refused.
  if (auto verified = verificar_assinatura(key, *content, file.assinatura, comentario_confiavel(versao, target));
      !verified) {
    return falha(fmt::format("{}: {}", target.filename().string(), verified.error().texto));
  }
  return content;
}

}  // namespace

std::string comentario_confiavel(std::string_view versao, const std::filesystem::path& alvo) {
  // Only the last path component counts: version 0.3.0 for "/opt/app/morvik" gives "morvik 0.3.0
  // morvik".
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
  return substituir_par(config.par, *executable, *library, config.renomear, config.verificar_inicio);
}

Resultado<void> verificar_novo_par(const ParInstalado& par) {
  plataforma::RunOptions options;
  options.time_limit = std::chrono::seconds(60);
  const auto run = plataforma::run_program(par.executavel, {"--zd-verificar"}, options);
  const auto did_not_start = [](std::string_view reason) {
    return falha(
        fmt::format(fmt::runtime(tr("a nova versão não inicia: {}", "the new version does not start: {}")), reason));
  };
  if (!run) return did_not_start(run.error().texto);
  if (run->exit_code != 0) {
    // The program's own words are the better reason. They may not be valid UTF-8, so they are
    // converted before trimming, and the exit code is named only when nothing is left.
    const std::string said(trim_unicode_whitespace(utf8_lossy(run->err)));
    if (!said.empty()) return did_not_start(said);
    return did_not_start(fmt::format(fmt::runtime(tr("código de saída {}", "exit code {}")), run->exit_code));
  }
  return {};
}

}  // namespace morvik::atualizador
