#pragma once
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "core/base/erro.hpp"
#include "core/voice/recognition.hpp"

namespace morvik::voice {

// A loaded speech model.
class Reconhecedor {
 public:
  virtual ~Reconhecedor() = default;
  // 16 kHz mono samples to text; an empty prompt primes nothing.
  virtual Resultado<std::string> transcrever(std::span<const float> samples, const std::string& prompt) = 0;
};

class ReconhecedorWhisper final : public Reconhecedor {
 public:
  explicit ReconhecedorWhisper(std::shared_ptr<WhisperContext> context) : context_(std::move(context)) {}
  Resultado<std::string> transcrever(std::span<const float> samples, const std::string& prompt) override {
    return transcribe(*context_, samples, prompt);
  }

 private:
  std::shared_ptr<WhisperContext> context_;
};

// The process's one place for the loaded model. A reader gets a shared handle,
// so a model replaced or removed meanwhile lives until its last user lets go.
struct SlotModelo {
  std::mutex lock;
  std::shared_ptr<Reconhecedor> reconhecedor;
};

inline std::shared_ptr<Reconhecedor> ler_slot_modelo(SlotModelo& slot) {
  std::lock_guard guard(slot.lock);
  return slot.reconhecedor;
}

inline void gravar_slot_modelo(SlotModelo& slot, std::shared_ptr<Reconhecedor> reconhecedor) {
  std::shared_ptr<Reconhecedor> previous;
  std::lock_guard guard(slot.lock);
  previous = std::exchange(slot.reconhecedor, std::move(reconhecedor));
}

}  // namespace morvik::voice
