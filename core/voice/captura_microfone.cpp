/*
 * Offers the microphone capture as a dictation source. abrir_microfone first makes a trial
 * opening, so a missing, blocked or failing device is reported as text in the user's language
 * before any capture object exists. On success it returns a CapturaMicrofone, which opens the
 * device again when it is started.
 */
#include <string>

#include "core/base/idioma.hpp"
#include "core/voice/microphone.hpp"
#include "core/voice/resampler.hpp"
#include "core/voice/sessao_ditado.hpp"

namespace morvik::voice {

namespace {

// The microphone layer already delivers 16 kHz mono.
class CapturaMicrofone final : public CapturaDitado {
 public:
  explicit CapturaMicrofone(AudioHost& host) : capture_(host) {}

 protected:
  Resultado<void> start(ReceptorAudio receptor) override {
    return start_microphone_capture(capture_, [receptor = std::move(receptor)](std::span<const float> samples) {
      // The rate and channel count are constants because the resampling happened before this call.
      receptor(samples, speech_sample_rate, 1);
    });
  }
  void stop() override { stop_microphone_capture(capture_); }

 private:
  MicrophoneCapture capture_;
};

}  // namespace

Resultado<AberturaMicrofone> abrir_microfone(AudioHost& host) {
  const MicrophoneStatus status = check_microphone(host);
  switch (status.kind) {
    case MicrophoneStatus::Kind::available:
      // The trial stream was released when the check returned, so nothing is being captured yet.
      return AberturaMicrofone{std::make_shared<CapturaMicrofone>(host), false, {}};
    case MicrophoneStatus::Kind::no_microphone: return falha(tr("nenhum microfone encontrado", "no microphone found"));
    case MicrophoneStatus::Kind::blocked: return falha(microphone_blocked_text());
    case MicrophoneStatus::Kind::other: break;
  }
  // Only `other` carries the layer's text, hence the prefix just here.
  return falha(std::string(tr("não foi possível abrir o microfone: ", "couldn’t open the microphone: ")) + status.text);
}

}  // namespace morvik::voice
