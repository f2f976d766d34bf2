#pragma once
// A dictation session's life on the application side: its start and stop,
// the commands that steer it, its events to the page and the recording mark
// that says whether one records. At most one session records in the process;
// each runs on its own threads, which the commands only start, steer and end.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/evento.hpp"
#include "core/voice/evento_ditado.hpp"
#include "core/voice/sessao_ditado.hpp"
#include "core/workspace/ditado_motor.hpp"
#include "desktop/ditado/ditado_state.hpp"

namespace morvik::ditado {

inline constexpr Evento<voice::EventoDitado> kEventoDitado{"ditado://evento"};

// What a start takes from its project: the vocabulary and the engine it asks for.
struct DitadoProjeto {
  std::vector<std::string> vocabulario;
  std::optional<workspace::Motor> motor;
};

// One session's events to the page. "motor" marks whether the session uses
// the model and "fim" clears the mark, both only for the session it belongs
// to, so late events of an ended session change nothing of a newer one.
class EmissorEventos {
 public:
  EmissorEventos(std::weak_ptr<DitadoState> ditado, std::uint64_t id) : ditado_(std::move(ditado)), id_(id) {}
  void operator()(const voice::EventoDitado& evento) const;

 private:
  std::weak_ptr<DitadoState> ditado_;
  std::uint64_t id_;
};

// The capture's receptor: a level at most every 100 ms, and the audio to the
// engine while the session is not stopping.
class ReceptorAudio {
 public:
  ReceptorAudio(voice::Sender<voice::MensagemSessao> trabalhador, std::shared_ptr<voice::SessaoDitado> sessao,
                const Clock& relogio)
      : trabalhador_(std::move(trabalhador)), sessao_(std::move(sessao)), relogio_(&relogio) {}
  void operator()(std::span<const float> samples, std::uint32_t sample_rate, std::uint16_t channels);

 private:
  voice::Sender<voice::MensagemSessao> trabalhador_;
  std::shared_ptr<voice::SessaoDitado> sessao_;
  const Clock* relogio_;
  std::optional<std::chrono::steady_clock::time_point> ultimo_nivel_;
};

// `projeto`: the open project's dictation settings, or why they could not be
// read; a failure starts without them and says so in an "erro" event.
Resultado<workspace::Motor> ditado_iniciar(DitadoState& ditado, std::optional<Resultado<DitadoProjeto>> projeto);
// Returns once the engine has stopped; "fim" follows through the session.
void ditado_parar(DitadoState& ditado);
void ditado_fechar_trecho(DitadoState& ditado);
void ditado_cancelar_trecho(DitadoState& ditado);

void marcar_motor_sessao(DitadoState& ditado, std::uint64_t id, workspace::Motor motor);
// Clears the mark of session `id` and ends it on a thread of its own.
void finalizar_gravacao(DitadoState& ditado, std::uint64_t id);

// The orderly stop: the microphone first, then the last audio closed as a
// segment and transcribed, then "fim" through the session's own path.
void encerrar_sessao_ditado(voice::SessaoDitado& sessao, voice::CapturaDitado& captura);

// "o ditado já está gravando", in the language in force.
std::string ditado_ja_gravando();

}  // namespace morvik::ditado
