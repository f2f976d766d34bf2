/*
 * Runs periodic update checks on a thread of its own until the owner is destroyed. The loop gets
 * its waiting as a function, so its timing can be driven without real time; the class supplies one
 * built on a condition variable, which the destructor interrupts.
 */
#include "desktop/atualizacao/checagem.hpp"

#include <utility>

#include "core/base/log.hpp"
#include "core/base/thread_body.hpp"

namespace morvik::atualizacao {
namespace {

constexpr std::string_view kAlvo = "app_lib::atualizacao";

}  // namespace

void update_check_loop(const std::shared_ptr<ServicoAtualizacao>& servico, const Anunciar& anunciar,
                       const Dormir& dormir) {
  if (!dormir(kPrimeiraChecagem)) return;
  do {
    run_round(kAlvo, "da checagem de atualização", [&] {
      if (auto status = checar_atualizacao(*servico)) {
        if (status->versao) log::info(kAlvo, "atualização: versão nova: {}", *status->versao);
        anunciar(*status);
      }
    });
  } while (dormir(kIntervaloChecagem));
}

ChecagemAtualizacao::ChecagemAtualizacao(std::shared_ptr<ServicoAtualizacao> servico, Anunciar anunciar) {
  log::info(kAlvo, "atualização: {}", "checagem ligada");
  thread_ = std::thread([this, servico = std::move(servico), anunciar = std::move(anunciar)]() mutable {
    run_thread_body(kAlvo, "da checagem de atualização", [&] {
      update_check_loop(servico, anunciar, [this](std::chrono::seconds tempo) { return dormir(tempo); });
    });
    // What the thread holds goes with it, before the join returns.
    servico.reset();
    anunciar = nullptr;
  });
}

ChecagemAtualizacao::~ChecagemAtualizacao() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that the change cannot fall between the waiter's test of the flag and
    // its sleep, where the notification would be lost.
    parado_ = true;
  }
  acordar_.notify_all();
  thread_.join();
}

bool ChecagemAtualizacao::dormir(std::chrono::seconds tempo) {
  std::unique_lock lock(mutex_);
  // A full wait ends with the flag still false and gives true, so the loop goes on.
  return !acordar_.wait_for(lock, tempo, [this] { return parado_; });
}

}  // namespace morvik::atualizacao
