/*
 * Fetches the release manifest, remembers a newer release, and later installs it and replaces this
 * process with the new executable. A check fills `encontrada_`, `tomar_pendente` moves it to
 * `pendente_`, and `baixar_e_instalar` works from a copy of that. The mutex guards just these two
 * slots, so the manifest request and the install run without it.
 */
#include "desktop/atualizacao/atualizador_real.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include "core/base/erro_texto.hpp"

namespace morvik::atualizacao {
namespace {

bool has_text(const std::string& notes) {
  // Taking each byte as unsigned char matters for UTF-8 notes: a negative value passed to isspace
  // is undefined behaviour.
  return std::ranges::any_of(notes, [](unsigned char c) { return !std::isspace(c); });
}

}  // namespace

AtualizadorReal::AtualizadorReal(ConfigAtualizadorReal config) : config_(std::move(config)) {}

Resultado<std::optional<Oferta>> AtualizadorReal::verificar() {
  auto manifest = atualizador::buscar_manifesto(config_.endpoint, config_.limite_checagem);
  if (!manifest) return std::unexpected(manifest.error());
  const auto newer = config_.mais_nova(manifest->versao);
  if (!newer) return std::unexpected(newer.error());
  if (!*newer || !manifest->linux_x86_64) return std::nullopt;
  // The version is copied here because the manifest's own string is moved into `encontrada_`
  // below.
  Oferta oferta{manifest->versao, std::nullopt};
  if (manifest->notas && has_text(*manifest->notas)) oferta.notas = std::move(manifest->notas);
  std::lock_guard lock(mutex_);
  encontrada_ = Lancamento{std::move(manifest->versao), std::move(*manifest->linux_x86_64)};
  return oferta;
}

void AtualizadorReal::tomar_pendente() {
  std::lock_guard lock(mutex_);
  if (!encontrada_) return;
  pendente_ = std::move(encontrada_);
  encontrada_.reset();
}

void AtualizadorReal::descartar_pendente() {
  std::lock_guard lock(mutex_);
  encontrada_.reset();
  pendente_.reset();
}

Resultado<void> AtualizadorReal::baixar_e_instalar() {
  std::optional<Lancamento> release;
  {
    std::lock_guard lock(mutex_);
    // A copy, not a move: after a failed install `pendente_` still holds the release for another
    // try.
    release = pendente_;
  }
  if (!release) return falha("sem atualização pendente");
  if (auto installed = atualizador::instalar_pacote(config_.instalacao, release->pacote, release->versao); !installed) {
    return installed;
  }
  if (config_.preparar_saida) config_.preparar_saida();
  if (config_.liberar_instancia) config_.liberar_instancia();
  std::vector<char*> argv;
  for (const auto& arg : config_.argumentos) argv.push_back(const_cast<char*>(arg.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(config_.instalacao.par.executavel.c_str()));
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  execv(config_.instalacao.par.executavel.c_str(), argv.data());
  return falha(erro_do_sistema(errno));
}

}  // namespace morvik::atualizacao
