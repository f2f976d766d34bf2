#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/voice/audio_input.hpp"
#include "core/voice/motor_whisper.hpp"

namespace morvik::voice {

// An item on a session's worker queue. `reserva` tells that it came from the
// fallback engine.
struct MensagemSessao {
  struct Aviso {
    std::string texto;
  };
  struct Nivel {
    float rms = 0.0f;
  };
  std::variant<EventoDitado, Aviso, Nivel> conteudo;
  bool reserva = false;
};

// Receives each chunk of captured audio.
using ReceptorAudio =
    std::function<void(std::span<const float> samples, std::uint32_t sample_rate, std::uint16_t channels)>;

// An opened microphone held by a session; its two operations are serialised.
class CapturaDitado {
 public:
  virtual ~CapturaDitado() = default;
  Resultado<void> iniciar(ReceptorAudio receptor) {
    std::lock_guard guard(lock_);
    return start(std::move(receptor));
  }
  void parar() {
    std::lock_guard guard(lock_);
    stop();
  }

 protected:
  virtual Resultado<void> start(ReceptorAudio receptor) = 0;
  virtual void stop() = 0;

 private:
  std::mutex lock_;
};

struct AberturaMicrofone {
  std::shared_ptr<CapturaDitado> captura;
  // This platform has no native engine of its own.
  bool prefere_nativo = false;
  std::function<std::unique_ptr<MotorDitado>()> fabrica_nativa;
};

// Opens the default microphone, not yet capturing, or says why it cannot.
Resultado<AberturaMicrofone> abrir_microfone(AudioHost& host = default_audio_host());

// One dictation session; every field under `lock`.
struct SessaoDitado {
  std::mutex lock;
  Sender<EventoDitado> eventos;
  std::vector<std::string> vocabulario;
  std::unique_ptr<MotorDitado> motor;
  std::optional<FabricaMotor> fabrica;
  bool usa_reserva = false;
  bool parando = false;
  bool encerrada = false;
};

// Delivers an event to the user interface.
using EmissorEventos = std::function<void(const EventoDitado&)>;

// Starts the relay thread of a started engine: its events, with its notices
// interleaved in order, reach the worker tagged with `reserva`. Returns the
// sender the engine's events go to.
Sender<EventoDitado> ligar_repassador(bool reserva, MotorDitado& motor, const Sender<MensagemSessao>& trabalhador);

struct MotorIniciado {
  std::unique_ptr<MotorDitado> motor;
  Sender<EventoDitado> eventos;
};

// Builds and starts the fallback engine, relayed with `reserva` set.
Resultado<MotorIniciado> iniciar_motor_reserva(const FabricaMotor& fabrica, std::vector<std::string> vocabulario,
                                               const Sender<MensagemSessao>& trabalhador);

// The session worker: runs for the life of one session, delivering events in
// order, falling back once to a fresh local engine when the first engine
// fails, and ending the session after a fatal error or its "fim".
void trabalhador_sessao(Receiver<MensagemSessao> fila, std::shared_ptr<SessaoDitado> sessao,
                        std::shared_ptr<CapturaDitado> captura, EmissorEventos emissor);

// Ends the session at once: the microphone stops, the engine is stopped and
// "fim" is emitted. The current segment's audio is lost.
void encerrar_por_erro(SessaoDitado& sessao, CapturaDitado& captura, const EmissorEventos& emissor);

}  // namespace morvik::voice
