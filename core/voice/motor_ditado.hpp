#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/voice/channel.hpp"
#include "core/voice/evento_ditado.hpp"

namespace morvik::voice {

// A speech engine serving one dictation session. Owned by one holder and used
// under its session's lock; `audio`, `fechar_trecho` and `cancelar_trecho`
// only queue work and return.
class MotorDitado {
 public:
  virtual ~MotorDitado() = default;

  virtual workspace::Motor motor() const = 0;
  virtual Resultado<void> iniciar(std::vector<std::string> vocabulario, Sender<EventoDitado> eventos) = 0;
  virtual void audio(std::span<const float> samples, std::uint32_t sample_rate, std::uint16_t channels) = 0;
  // Ends the current segment now, spoken or not.
  virtual void fechar_trecho() = 0;
  // Throws the current segment's audio away.
  virtual void cancelar_trecho() = 0;
  // Returns once every queued segment has been handled.
  virtual void parar() = 0;
  // Where notices (texts that inform without ending the session) go.
  virtual void trocar_emissor(Sender<std::string> avisos) = 0;
};

// An inert engine: what a session holds while its real engine is stopped
// outside the session's lock.
class MotorNulo final : public MotorDitado {
 public:
  workspace::Motor motor() const override { return workspace::Motor::mac; }
  Resultado<void> iniciar(std::vector<std::string>, Sender<EventoDitado>) override { return {}; }
  void audio(std::span<const float>, std::uint32_t, std::uint16_t) override {}
  void fechar_trecho() override {}
  void cancelar_trecho() override {}
  void parar() override {}
  void trocar_emissor(Sender<std::string>) override {}
};

}  // namespace morvik::voice
