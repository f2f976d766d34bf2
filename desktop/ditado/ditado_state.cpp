/*
 * Carries out the shutdown of dictation and the handover of events and model threads. On exit
 * `liberar` ends the session first, then cuts the events, then joins the threads. Once `encerrar`
 * has run, `iniciar` refuses new work.
 */
#include "desktop/ditado/ditado_state.hpp"

#include "core/base/thread_body.hpp"
#include "desktop/ditado/sessao.hpp"

namespace morvik::ditado {

SessaoAtiva::~SessaoAtiva() {
  if (sessao && captura) encerrar_sessao_ditado(*sessao, *captura);
}

void SaidaDitado::ligar(Emitir emitir) {
  std::lock_guard guard(lock_);
  emitir_ = std::move(emitir);
}

void SaidaDitado::desligar() {
  // Declared before the guard, so the old function is destroyed after the lock is released.
  Emitir anterior;
  std::lock_guard guard(lock_);
  anterior = std::exchange(emitir_, nullptr);
}

void SaidaDitado::operator()(std::string_view evento, std::string payload_json) const {
  std::lock_guard guard(lock_);
  if (emitir_) emitir_(evento, std::move(payload_json));
}

DitadoState::DitadoState(ConfigDitado config)
    : local_modelo(std::move(config.local_modelo)),
      digest(std::move(config.digest)),
      abrir_microfone(std::move(config.abrir_microfone)),
      relogio(*config.relogio) {}

DitadoState::~DitadoState() = default;

void DitadoState::liberar() {
  // Taken out under the lock and destroyed after it, so stopping the session does not hold
  // `sessao_ativa`.
  std::unique_ptr<SessaoAtiva> ativa;
  {
    auto guard = sessao_ativa.lock();
    ativa = std::move(*guard);
  }
  ativa.reset();
  emitir.desligar();
  trabalhos_modelo.encerrar();
}

bool TrabalhosModelo::iniciar(std::function<void(std::stop_token)> corpo) {
  std::lock_guard guard(lock_);
  if (encerrado_) return false;
  threads_.emplace_back([corpo = std::move(corpo)](std::stop_token parar) {
    run_thread_body(kLogDitado, "do modelo", [&] { corpo(std::move(parar)); });
  });
  return true;
}

void TrabalhosModelo::encerrar() {
  std::vector<std::jthread> threads;
  {
    std::lock_guard guard(lock_);
    encerrado_ = true;
    threads = std::move(threads_);
  }
  // Every thread is asked before `clear` joins the first, so their stops overlap.
  for (auto& thread : threads) thread.request_stop();
  threads.clear();
}

}  // namespace morvik::ditado
