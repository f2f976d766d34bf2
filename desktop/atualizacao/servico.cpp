/*
 * Keeps the update status and moves it between its states as checks and installs come and go. A
 * check asks the updater, then records an offer or withdraws one; an install marks the status as
 * downloading, runs the updater and records a failure. Both release the status lock during the
 * slow work and take it again to store the result.
 */
#include "desktop/atualizacao/servico.hpp"

#include <utility>

#include "core/base/log.hpp"

namespace morvik::atualizacao {
namespace {

constexpr std::string_view kLogTarget = "app_lib::atualizacao";

}  // namespace

ServicoAtualizacao::ServicoAtualizacao(std::unique_ptr<Atualizador> atualizador)
    : atualizador_(std::move(atualizador)) {}

StatusAtualizacao estado_atualizacao(ServicoAtualizacao& servico) {
  std::lock_guard lock(servico.trava());
  return servico.estado();
}

std::optional<StatusAtualizacao> checar_atualizacao(ServicoAtualizacao& servico) {
  Atualizador* atualizador = servico.atualizador();
  if (atualizador == nullptr) return std::nullopt;
  if (estado_atualizacao(servico).situacao == SituacaoAtualizacao::baixando) return std::nullopt;
  auto found = atualizador->verificar();
  if (!found) {
    log::warn(kLogTarget, "atualização: {}", "checagem falhou: " + found.error().texto);
    return std::nullopt;
  }
  if (!*found) return tratar_sem_atualizacao(servico);
  std::lock_guard lock(servico.trava());
  auto& estado = servico.estado();
  // The lock was free during the request, so an install may have begun since the first test; its
  // status must not be overwritten.
  if (estado.situacao == SituacaoAtualizacao::baixando) return std::nullopt;
  // An offer already shown is not announced again, and a failed install of the same version keeps
  // its failed status.
  if (estado.versao == (*found)->versao) return std::nullopt;
  estado = {SituacaoAtualizacao::disponivel, std::move((*found)->versao), std::move((*found)->notas), std::nullopt};
  // Adopted while the status lock is held, so the version shown and the release to be installed
  // change together.
  atualizador->tomar_pendente();
  return estado;
}

std::optional<StatusAtualizacao> tratar_sem_atualizacao(ServicoAtualizacao& servico) {
  std::lock_guard lock(servico.trava());
  auto& estado = servico.estado();
  switch (estado.situacao) {
    case SituacaoAtualizacao::nenhuma:
      log::info(kLogTarget, "atualização: {}", "checagem sem novidade");
      return std::nullopt;
    case SituacaoAtualizacao::baixando: return std::nullopt;
    case SituacaoAtualizacao::disponivel:
    case SituacaoAtualizacao::falhou:
      estado = {};
      if (servico.atualizador() != nullptr) servico.atualizador()->descartar_pendente();
      log::info(kLogTarget, "atualização: {}", "oferta retirada: o servidor não oferece mais a versão");
      return estado;
  }
  return std::nullopt;
}

Resultado<void> instalar_atualizacao(ServicoAtualizacao& servico, const Anunciar& anunciar) {
  StatusAtualizacao copia;
  {
    std::lock_guard lock(servico.trava());
    auto& estado = servico.estado();
    if (estado.situacao == SituacaoAtualizacao::nenhuma) return falha(kSemAtualizacao);
    if (estado.situacao == SituacaoAtualizacao::baixando) return falha(kJaInstalando);
    // Tested and set under one lock, so of two simultaneous calls one goes on and the other gets
    // `kJaInstalando`.
    estado.situacao = SituacaoAtualizacao::baixando;
    estado.erro.reset();
    copia = estado;
  }
  // Announced from a copy after unlocking, since a listener that calls `estado_atualizacao` would
  // otherwise block on the same mutex.
  anunciar(copia);
  Atualizador* atualizador = servico.atualizador();
  auto installed = atualizador != nullptr ? atualizador->baixar_e_instalar() : falha("sem atualizador");
  if (installed) return {};
  log::warn(kLogTarget, "atualização: {}", "instalação falhou: " + installed.error().texto);
  {
    std::lock_guard lock(servico.trava());
    auto& estado = servico.estado();
    // The version and notes stay in place, and this state passes both tests above, so the user can
    // try again.
    estado.situacao = SituacaoAtualizacao::falhou;
    estado.erro = kFalhaInstalar;
    copia = estado;
  }
  anunciar(copia);
  return falha(kFalhaInstalar);
}

std::string update_status_to_json(const StatusAtualizacao& status) { return json::to_text(status); }

}  // namespace morvik::atualizacao
