/*
 * Turns incoming audio into dictation events without making the caller wait for recognition.
 * MotorWhisper converts the audio to 16 kHz mono, cuts it into segments and queues them as jobs;
 * FilaTranscricao takes the jobs on its own thread, holds them until the slot has a recogniser,
 * and sends the events in job order. The two sides meet only in the job channel and the shared
 * slot. Notices must be routed with trocar_emissor before iniciar, which hands the queue its own
 * copy of the sender. Dropping the job sender is what ends the thread.
 */
#include "core/voice/motor_whisper.hpp"

#include <algorithm>
#include <chrono>
#include <deque>

#include "core/base/idioma.hpp"
#include "core/base/thread_body.hpp"
#include "core/base/utf8.hpp"
#include "core/voice/resampler.hpp"

namespace morvik::voice {

namespace {

using namespace std::chrono_literals;

std::size_t samples_of(const TrabalhoTranscricao& job) {
  const auto* segment = std::get_if<TrabalhoTranscricao::Segmento>(&job.conteudo);
  return segment ? segment->samples.size() : 0;
}

// True for a job that answers a close request, and so owes the session an event even when there is
// no text.
bool closes(const TrabalhoTranscricao& job) {
  const auto* segment = std::get_if<TrabalhoTranscricao::Segmento>(&job.conteudo);
  return segment == nullptr || segment->fechar;
}

// The transcription thread of one started engine.
class FilaTranscricao {
 public:
  FilaTranscricao(Receiver<TrabalhoTranscricao> jobs, Sender<EventoDitado> eventos, Sender<std::string> avisos,
                  std::string prompt, std::shared_ptr<SlotModelo> slot)
      : jobs_(std::move(jobs)),
        eventos_(std::move(eventos)),
        avisos_(std::move(avisos)),
        prompt_(std::move(prompt)),
        slot_(std::move(slot)) {}

  void run() {
    bool open = true;
    while (open) {
      std::optional<TrabalhoTranscricao> job;
      // The timeout wakes the loop without new jobs, so a model that arrives during silence is
      // noticed within about 50 ms.
      if (jobs_.receive_for(job, 50ms) == Received::disconnected) open = false;
      if (job) {
        held_samples_ += samples_of(*job);
        held_.push_back(std::move(*job));
      }
      drop_oldest_beyond_cap();
      // The slot is looked at even on the last pass, so audio held at the stop is still
      // transcribed if the model is there; otherwise it is discarded.
      if (auto reconhecedor = ler_slot_modelo(*slot_)) {
        transcribe_held(*reconhecedor);
      } else if (!open) {
        discard_held();
      }
    }
  }

 private:
  void drop_oldest_beyond_cap() {
    // Exactly 120 s may stay. With 13 segments of 10 s, 2,080,000 samples are held, and dropping
    // one brings the count back to 1,920,000.
    while (held_samples_ > max_held_samples) {
      auto oldest = std::ranges::find_if(
          held_, [](const auto& job) { return std::holds_alternative<TrabalhoTranscricao::Segmento>(job.conteudo); });
      if (oldest == held_.end()) return;
      // Must come before the job is changed or erased, since afterwards its samples can no longer
      // be counted.
      held_samples_ -= samples_of(*oldest);
      // A segment closed on request still owes its "vazio".
      if (closes(*oldest)) {
        // Replaced in place rather than re-queued, so its answer keeps its position among the
        // other events.
        oldest->conteudo = TrabalhoTranscricao::Fechamento{};
      } else {
        held_.erase(oldest);
      }
      notice(tr("Áudio mais antigo descartado enquanto o modelo baixa",
                "Older audio discarded while the model downloads"));
    }
  }

  void transcribe_held(Reconhecedor& reconhecedor) {
    while (!held_.empty()) {
      TrabalhoTranscricao job = std::move(held_.front());
      held_.pop_front();
      // Keeps the count equal to the audio in held_. Jobs that arrive during a transcription wait
      // in the channel and aren't counted yet.
      held_samples_ -= samples_of(job);
      const auto* segment = std::get_if<TrabalhoTranscricao::Segmento>(&job.conteudo);
      if (segment == nullptr) {
        eventos_.send(evento::Vazio{});
        continue;
      }
      const auto text = reconhecedor.transcrever(segment->samples, prompt_);
      // The error takes the place of the segment's answer, also for a close request, and the next
      // job goes on.
      if (!text) {
        eventos_.send(evento::Erro{text.error().texto});
        continue;
      }
      const std::string_view trimmed = trim_unicode_whitespace(*text);
      if (!trimmed.empty()) {
        // Text from a segment closed on request is itself the answer, so no "vazio" follows it.
        eventos_.send(evento::Trecho{std::string(trimmed)});
      } else if (segment->fechar) {
        eventos_.send(evento::Vazio{});
      }
    }
  }

  void discard_held() {
    // Close marks carry no samples, so a queue with nothing else gives no notice of lost audio.
    const bool audio_held = std::ranges::any_of(held_, [](const auto& job) { return samples_of(job) > 0; });
    if (audio_held) {
      notice(tr("Áudio descartado: o modelo do Whisper ainda está baixando",
                "Audio discarded: the Whisper model is still downloading"));
    }
    for (const auto& job : held_) {
      if (closes(job)) eventos_.send(evento::Vazio{});
    }
    held_.clear();
    held_samples_ = 0;
  }

  void notice(std::string_view text) {
    // Without a notice channel the text goes out as an error event, so it still reaches the
    // session.
    if (avisos_) {
      avisos_.send(std::string(text));
    } else {
      eventos_.send(evento::Erro{std::string(text)});
    }
  }

  Receiver<TrabalhoTranscricao> jobs_;
  Sender<EventoDitado> eventos_;
  Sender<std::string> avisos_;
  std::string prompt_;
  std::shared_ptr<SlotModelo> slot_;
  std::deque<TrabalhoTranscricao> held_;
  std::size_t held_samples_ = 0;
};

}  // namespace

// The explicit stop is needed: members are destroyed in reverse order, so thread_ would be joined
// while trabalhos_ was still open, and run() would never see the disconnection.
MotorWhisper::~MotorWhisper() { parar(); }

// The vocabulary is not read: the prompt already carries it.
Resultado<void> MotorWhisper::iniciar(std::vector<std::string>, Sender<EventoDitado> eventos) {
  auto [jobs, received] = make_channel<TrabalhoTranscricao>();
  auto fila = std::make_shared<FilaTranscricao>(std::move(received), std::move(eventos), avisos_, prompt_, slot_);
  // An earlier start's thread finishes its own queue once its sender goes;
  // it is joined with the last one.
  if (thread_.joinable()) anteriores_.push_back(std::move(thread_));
  trabalhos_ = std::move(jobs);
  // The thread shares ownership of the queue and uses nothing of the engine itself.
  thread_ = std::jthread([fila] { run_thread_body("app_lib::ditado", "de transcrição", [&] { fila->run(); }); });
  return {};
}

void MotorWhisper::audio(std::span<const float> samples, std::uint32_t sample_rate, std::uint16_t channels) {
  const std::vector<float> mono = to_mono_16k(samples, sample_rate, channels);
  for (auto& segment : energy_segmenter_push(segmenter_, mono)) {
    // Segments cut by the segmenter are marked as not requested, so blank text from them stays
    // silent.
    trabalhos_.send({TrabalhoTranscricao::Segmento{std::move(segment), false}});
  }
}

void MotorWhisper::fechar_trecho() {
  if (auto segment = energy_segmenter_flush(segmenter_)) {
    trabalhos_.send({TrabalhoTranscricao::Segmento{std::move(*segment), true}});
  } else {
    // Too little speech for a segment still queues a mark, so each close request gets its answer
    // in turn.
    trabalhos_.send({TrabalhoTranscricao::Fechamento{}});
  }
}

// Reaches only audio not yet cut into a segment; jobs already queued are still transcribed.
void MotorWhisper::cancelar_trecho() { energy_segmenter_reset(segmenter_); }

void MotorWhisper::parar() {
  // The sender goes before the join, or the thread would wait for jobs forever. A second call
  // finds nothing left to join.
  trabalhos_.reset();
  if (thread_.joinable()) thread_.join();
  // Destroying the earlier threads joins them.
  anteriores_.clear();
}

}  // namespace morvik::voice
