#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/voice/motor_ditado.hpp"
#include "core/voice/segmenter.hpp"
#include "core/voice/slot_modelo.hpp"

namespace morvik::voice {

// One item of an engine's job queue.
struct TrabalhoTranscricao {
  struct Segmento {
    std::vector<float> samples;  // 16 kHz mono
    bool fechar = false;         // closed on request rather than by silence or length
  };
  struct Fechamento {};  // a close request that found no audio worth a segment
  std::variant<Segmento, Fechamento> conteudo;
};

// Audio held while the model is missing is capped at 120 s; beyond it the
// oldest segments go.
inline constexpr std::size_t max_held_samples = 1'920'000;

// The local engine: segments the audio by loudness and transcribes each
// segment in order on its own thread, holding them while the model slot is
// empty.
class MotorWhisper final : public MotorDitado {
 public:
  MotorWhisper(std::string prompt, std::shared_ptr<SlotModelo> slot)
      : prompt_(std::move(prompt)), slot_(std::move(slot)) {}
  // Closes the job queue and waits for the threads to finish what they hold.
  ~MotorWhisper() override;

  workspace::Motor motor() const override { return workspace::Motor::whisper; }
  Resultado<void> iniciar(std::vector<std::string> vocabulario, Sender<EventoDitado> eventos) override;
  void audio(std::span<const float> samples, std::uint32_t sample_rate, std::uint16_t channels) override;
  void fechar_trecho() override;
  void cancelar_trecho() override;
  void parar() override;
  void trocar_emissor(Sender<std::string> avisos) override { avisos_ = std::move(avisos); }

 private:
  Sender<std::string> avisos_;
  Sender<TrabalhoTranscricao> trabalhos_;
  std::string prompt_;
  EnergySegmenter segmenter_;
  std::shared_ptr<SlotModelo> slot_;
  std::jthread thread_;
  // Earlier starts' threads, still finishing their own queues.
  std::vector<std::jthread> anteriores_;
};

// Builds the session's one fallback engine.
struct FabricaMotor {
  std::string prompt;
  std::shared_ptr<SlotModelo> slot;

  std::unique_ptr<MotorDitado> criar() const { return std::make_unique<MotorWhisper>(prompt, slot); }
};

}  // namespace morvik::voice
