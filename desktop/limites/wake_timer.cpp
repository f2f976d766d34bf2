/*
 * Blocks a caller until a full interval of the injected clock has passed, while other threads may
 * restart or end the wait. The waiter and the setters share one mutex and a generation number: a
 * change raises the number and notifies, and the waiter then drops its countdown and begins a new
 * one. Once stopped, it never waits again.
 */
#include "desktop/limites/wake_timer.hpp"

namespace morvik::limites {

WakeTimer::WakeTimer(std::chrono::nanoseconds intervalo, const Clock& relogio)
    : relogio_(relogio), intervalo_(intervalo) {}

bool WakeTimer::esperar() {
  std::unique_lock lock(mutex_);
  while (!parado_) {
    if (!enabled_) {
      acordar_.wait(lock);
      continue;
    }
    const std::uint64_t geracao = geracao_;
    const auto prazo = relogio_.steady_now() + intervalo_;
    ++contagens_;
    while (!parado_ && geracao == geracao_) {
      const auto agora = relogio_.steady_now();
      if (agora >= prazo) return true;
      // The timeout runs in real time but agora comes from relogio_, so a wake proves nothing by
      // itself and the loop compares the deadline again.
      acordar_.wait_for(lock, prazo - agora);
    }
  }
  return false;
}

void WakeTimer::restart_locked() {
  ++geracao_;
  acordar_.notify_all();
}

void WakeTimer::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  restart_locked();
}

bool WakeTimer::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

std::chrono::nanoseconds WakeTimer::intervalo() const {
  std::lock_guard lock(mutex_);
  return intervalo_;
}

void WakeTimer::set_intervalo(std::chrono::nanoseconds intervalo) {
  std::lock_guard lock(mutex_);
  intervalo_ = intervalo;
  restart_locked();
}

void WakeTimer::parar() {
  std::lock_guard lock(mutex_);
  parado_ = true;
  restart_locked();
}

std::uint64_t WakeTimer::contagens() const {
  std::lock_guard lock(mutex_);
  return contagens_;
}

void WakeTimer::relogio_mudou() {
  std::lock_guard lock(mutex_);
  acordar_.notify_all();
}

}  // namespace morvik::limites
