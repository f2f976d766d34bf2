/*
 * Keeps at most one dictation recording. A start takes the recording mark, opens the microphone,
 * starts an engine, the capture and a worker thread, then keeps the session for later commands.
 * Captured audio passes through ReceptorAudio to the engine; levels and engine events reach the
 * worker, and EmissorEventos updates the mark before it emits to the page. A stop only releases
 * the session: the mark stays set until "fim" comes through, so a start asked for in between is
 * refused.
 */
#include "desktop/ditado/sessao.hpp"

#include <fmt/format.h>

#include <cmath>
#include <thread>

#include "core/base/idioma.hpp"
#include "core/base/thread_body.hpp"
#include "core/voice/motor_whisper.hpp"
#include "core/voice/vocabulary.hpp"
#include "desktop/ditado/modelo.hpp"

namespace morvik::ditado {
namespace {

using namespace std::chrono_literals;

std::string usando_whisper_local() { return tr("Usando Whisper local", "Using local Whisper"); }

void emitir_evento(DitadoState& ditado, const voice::EventoDitado& evento) {
  ditado.emitir(kEventoDitado, voice::evento_ditado_json(evento));
}

// Steps after the recording mark: the microphone, the engine (the local one
// always: this platform has no engine of its own, so a "mac" project records
// on Whisper too), the worker and the capture; then the session is kept
// unless it ended or was superseded meanwhile.
Resultado<workspace::Motor> iniciar_sessao(DitadoState& ditado, std::uint64_t id,
                                           const std::vector<std::string>& vocabulario) {
  auto abertura = ditado.abrir_microfone();
  if (!abertura) return std::unexpected(abertura.error());
  ditado_modelo_baixar(ditado);

  const std::string prompt = voice::build_initial_prompt(vocabulario);
  std::unique_ptr<voice::MotorDitado> motor = std::make_unique<voice::MotorWhisper>(prompt, ditado.modelo);
  auto [trabalhador, fila] = voice::make_channel<voice::MensagemSessao>();
  const auto emissor = std::make_shared<EmissorEventos>(ditado.weak_from_this(), id);
  const auto termos = voice::unique_vocabulary_terms(vocabulario);
  voice::FabricaMotor fabrica{prompt, ditado.modelo};

  auto sessao = std::make_shared<voice::SessaoDitado>();
  sessao->eventos = voice::ligar_repassador(false, *motor, trabalhador);
  // An engine that refuses to start is released before a second is built from the same prompt and
  // model. Calling the emitter there also sets usa_whisper, through marcar_motor_sessao.
  if (auto iniciado = motor->iniciar(termos, sessao->eventos); !iniciado) {
    motor.reset();
    auto reserva = voice::iniciar_motor_reserva(fabrica, termos, trabalhador);
    if (!reserva) return std::unexpected(reserva.error());
    (*emissor)(voice::evento::Motor{workspace::Motor::whisper, usando_whisper_local()});
    motor = std::move(reserva->motor);
    sessao->eventos = std::move(reserva->eventos);
    sessao->usa_reserva = true;
  } else {
    sessao->fabrica = std::move(fabrica);
  }
  sessao->vocabulario = termos;
  sessao->motor = std::move(motor);

  const auto captura = abertura->captura;
  // Audio may arrive before the thread below exists; its messages wait in the channel. On failure
  // no worker was started, and ditado_iniciar clears the mark.
  if (auto capturando = captura->iniciar(ReceptorAudio(trabalhador, sessao, ditado.relogio)); !capturando) {
    return std::unexpected(capturando.error());
  }
  std::thread([fila = std::move(fila), sessao, captura, emissor]() mutable {
    run_thread_body(kLogDitado, "da sessão de ditado", [&] {
      voice::trabalhador_sessao(std::move(fila), sessao, captura,
                                [emissor](const voice::EventoDitado& evento) { (*emissor)(evento); });
    });
  }).detach();

  workspace::Motor em_uso;
  {
    std::lock_guard guard(sessao->lock);
    em_uso = sessao->motor->motor();
  }
  if (em_uso == workspace::Motor::whisper) marcar_motor_sessao(ditado, id, em_uso);

  auto nova = std::make_unique<SessaoAtiva>(sessao, captura);
  std::unique_ptr<SessaoAtiva> encerrar;
  {
    auto ativa = ditado.sessao_ativa.lock();
    auto gravacao = ditado.gravacao.lock();
    // Both locks are held from check to store. finalizar_gravacao clears the mark before it takes
    // the session: if it cleared first, the check fails and the new session is ended here; if
    // later, it finds the session stored and ends it.
    encerrar = gravacao->ativa && gravacao->id == id ? std::exchange(*ativa, std::move(nova)) : std::move(nova);
  }
  // Released outside the locks: releasing one stops its engine.
  if (encerrar) {
    std::thread([encerrar = std::move(encerrar)]() mutable {
      run_thread_body(kLogDitado, "de fim de sessão", [&] { encerrar.reset(); });
    }).detach();
  }
  return em_uso;
}

// Holds the session's lock during the action, so a stop can't swap the engine midway. With no
// session, or one stopping, the command is silently dropped.
template <class Acao>
void no_motor_da_sessao(DitadoState& ditado, Acao acao) {
  auto ativa = ditado.sessao_ativa.lock();
  if (!*ativa) return;
  auto& sessao = *(*ativa)->sessao;
  std::lock_guard guard(sessao.lock);
  if (!sessao.encerrada && !sessao.parando) acao(*sessao.motor);
}

}  // namespace

std::string ditado_ja_gravando() { return tr("o ditado já está gravando", "dictation is already recording"); }

// Marks first, emits last, so a page that answers "fim" with a new start finds the mark clear. An
// old session's event is still emitted; only the mark ignores it.
void EmissorEventos::operator()(const voice::EventoDitado& evento) const {
  const auto ditado = ditado_.lock();
  if (!ditado) return;
  if (const auto* motor = std::get_if<voice::evento::Motor>(&evento)) marcar_motor_sessao(*ditado, id_, motor->motor);
  if (std::holds_alternative<voice::evento::Fim>(evento)) finalizar_gravacao(*ditado, id_);
  emitir_evento(*ditado, evento);
}

void ReceptorAudio::operator()(std::span<const float> samples, std::uint32_t sample_rate, std::uint16_t channels) {
  const auto agora = relogio_->steady_now();
  // The first non-empty buffer sends a level at once: with buffers at 0, 40, 80 and 120 ms, those
  // at 0 and 120 send one. Skipping empty buffers also keeps the mean from dividing by zero.
  if (!samples.empty() && (!ultimo_nivel_ || agora - *ultimo_nivel_ >= 100ms)) {
    ultimo_nivel_ = agora;
    float soma = 0.0f;
    for (const float sample : samples) soma += sample * sample;
    const float rms = std::sqrt(soma / static_cast<float>(samples.size()));
    (void)trabalhador_.send({voice::MensagemSessao::Nivel{rms}, false});
  }
  std::lock_guard guard(sessao_->lock);
  if (!sessao_->encerrada && !sessao_->parando) sessao_->motor->audio(samples, sample_rate, channels);
}

Resultado<workspace::Motor> ditado_iniciar(DitadoState& ditado, std::optional<Resultado<DitadoProjeto>> projeto) {
  DitadoProjeto configuracao;
  std::optional<std::string> aviso;
  if (projeto && *projeto) {
    configuracao = std::move(**projeto);
  } else if (projeto) {
    aviso = fmt::format(fmt::runtime(tr("Vocabulário do projeto ignorado: {}", "Project vocabulary ignored: {}")),
                        projeto->error().texto);
  }
  std::uint64_t id = 0;
  {
    auto gravacao = ditado.gravacao.lock();
    // Check and claim share one lock, so of two simultaneous starts one is refused. Failed starts
    // use up an id too, so ids don't repeat.
    if (gravacao->ativa) return falha(ditado_ja_gravando());
    id = ++gravacao->contador;
    gravacao->ativa = true;
    gravacao->id = id;
    gravacao->usa_whisper = false;
  }
  auto iniciado = iniciar_sessao(ditado, id, configuracao.vocabulario);
  if (!iniciado) {
    finalizar_gravacao(ditado, id);
    return iniciado;
  }
  if (aviso) emitir_evento(ditado, voice::evento::Erro{*aviso});
  return iniciado;
}

void ditado_parar(DitadoState& ditado) {
  std::unique_ptr<SessaoAtiva> ativa;
  {
    auto guard = ditado.sessao_ativa.lock();
    ativa = std::move(*guard);
  }
  // Released after the lock is dropped, since finalizar_gravacao and the segment commands need it
  // while the engine stops. A second stop finds nothing.
  ativa.reset();
}

void ditado_fechar_trecho(DitadoState& ditado) {
  no_motor_da_sessao(ditado, [](voice::MotorDitado& motor) { motor.fechar_trecho(); });
}

void ditado_cancelar_trecho(DitadoState& ditado) {
  no_motor_da_sessao(ditado, [](voice::MotorDitado& motor) { motor.cancelar_trecho(); });
}

void marcar_motor_sessao(DitadoState& ditado, std::uint64_t id, workspace::Motor motor) {
  auto gravacao = ditado.gravacao.lock();
  if (gravacao->ativa && gravacao->id == id) gravacao->usa_whisper = motor == workspace::Motor::whisper;
}

void finalizar_gravacao(DitadoState& ditado, std::uint64_t id) {
  {
    auto gravacao = ditado.gravacao.lock();
    // An older session's "fim", or a repeated one, leaves here before it can touch the session or
    // shortcut.
    if (!gravacao->ativa || gravacao->id != id) return;
    gravacao->ativa = false;
    gravacao->usa_whisper = false;
  }
  std::unique_ptr<SessaoAtiva> ativa;
  {
    auto guard = ditado.sessao_ativa.lock();
    ativa = std::move(*guard);
  }
  *ditado.atalho.lock() = EstadoAtalho{};
  if (ativa) {
    // The caller can be the session's own worker delivering "fim", so the engine's stop is left to
    // another thread.
    std::thread([ativa = std::move(ativa)]() mutable {
      run_thread_body(kLogDitado, "de fim de sessão", [&] { ativa.reset(); });
    }).detach();
  }
}

void encerrar_sessao_ditado(voice::SessaoDitado& sessao, voice::CapturaDitado& captura) {
  {
    std::lock_guard guard(sessao.lock);
    if (sessao.encerrada || sessao.parando) return;
    sessao.parando = true;
  }
  // Called without the lock, which ReceptorAudio takes for each buffer: a capture that waits for
  // its last callback would otherwise deadlock.
  captura.parar();
  std::unique_ptr<voice::MotorDitado> motor;
  voice::Sender<voice::EventoDitado> eventos;
  {
    std::lock_guard guard(sessao.lock);
    if (sessao.encerrada) return;
    // The null engine leaves sessao.motor pointing at an object while the real one is stopped
    // outside the lock.
    motor = std::exchange(sessao.motor, std::make_unique<voice::MotorNulo>());
    eventos = sessao.eventos;
  }
  motor->fechar_trecho();
  motor->parar();
  eventos.send(voice::evento::Fim{});
}

}  // namespace morvik::ditado
