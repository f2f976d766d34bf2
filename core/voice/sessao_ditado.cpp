/*
 * Runs the engine side of a dictation session on a worker thread. A relay thread per engine merges
 * its events and notices into the worker's queue, tagged with whether they come from the fallback
 * engine, and the worker passes them to the emitter or acts on them. The first engine's failure
 * swaps in the fallback; a later one ends the session. Shared state is read and changed under the
 * session's lock, which is released before engines are started or stopped, the microphone is
 * stopped or events are emitted.
 */
#include "core/voice/sessao_ditado.hpp"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "core/base/idioma.hpp"
#include "core/base/thread_body.hpp"

namespace morvik::voice {

namespace {

using namespace std::chrono_literals;

// Forwards an engine's events to the session worker. Notices waiting when an
// event arrives go first, so a notice never trails an event the engine
// produced after it.
void repassador_eventos(Receiver<EventoDitado> eventos, Receiver<std::string> avisos,
                        Sender<MensagemSessao> trabalhador, bool reserva) {
  // Returns false once the worker's queue refuses a message, which ends the relay.
  const auto forward_notices = [&] {
    std::optional<std::string> aviso;
    while (avisos.receive_for(aviso, 0ms) == Received::item) {
      if (!trabalhador.send({MensagemSessao::Aviso{std::move(*aviso)}, reserva})) return false;
      aviso.reset();
    }
    return true;
  };
  for (;;) {
    std::optional<EventoDitado> evento;
    // The time limit lets waiting notices through even while the engine produces no event.
    const Received received = eventos.receive_for(evento, 20ms);
    // This stands between receiving an event and sending it on, which keeps the order. It also
    // runs after a disconnect, so the last notices are delivered before the relay ends.
    if (!forward_notices()) return;
    if (received == Received::disconnected) return;
    if (evento && !trabalhador.send({std::move(*evento), reserva})) return;
  }
}

std::string usando_whisper_local() { return tr("Usando Whisper local", "Using local Whisper"); }

// The first engine failed with `erro`: switch to the fallback engine once.
// False when the session ended.
bool recorrer_a_reserva(const std::string& erro, const Receiver<MensagemSessao>& fila, SessaoDitado& sessao,
                        CapturaDitado& captura, const EmissorEventos& emissor) {
  std::optional<FabricaMotor> fabrica;
  std::vector<std::string> vocabulario;
  {
    std::lock_guard guard(sessao.lock);
    if (!sessao.parando) {
      // Taking the factory out of the session is what limits the fallback to one attempt.
      fabrica = std::exchange(sessao.fabrica, std::nullopt);
      vocabulario = sessao.vocabulario;
    }
  }
  // The session is stopping or the factory is used up. The failure then counts as an empty
  // segment, and the worker goes on waiting for the end event.
  if (!fabrica) {
    emissor(evento::Vazio{});
    return true;
  }
  auto reserva = iniciar_motor_reserva(*fabrica, std::move(vocabulario), fila.make_sender());
  if (!reserva) {
    // Both reasons are shown, the first engine's and then the fallback's.
    emissor(evento::Erro{fmt::format("{}; {}", erro, reserva.error().texto)});
    encerrar_por_erro(sessao, captura, emissor);
    return false;
  }
  std::unique_ptr<MotorDitado> anterior;
  {
    std::lock_guard guard(sessao.lock);
    // A stop may have come while the fallback engine was starting without the lock, so the flag is
    // checked again before the swap.
    if (!sessao.parando) {
      sessao.eventos = std::move(reserva->eventos);
      // Set together with the new engine and its sender: from here on the worker drops the old
      // engine's messages, and a stop sends its end event through the new relay.
      sessao.usa_reserva = true;
      anterior = std::exchange(sessao.motor, std::move(reserva->motor));
    }
  }
  if (!anterior) {
    reserva->motor->parar();
    emissor(evento::Vazio{});
    return true;
  }
  anterior->parar();
  emissor(evento::Motor{workspace::Motor::whisper, usando_whisper_local()});
  return true;
}

}  // namespace

// Attach the relay before starting the engine, so that its first notices already have somewhere to
// go. The relay ends when the last sender of events is gone or the worker's queue refuses a
// message.
Sender<EventoDitado> ligar_repassador(bool reserva, MotorDitado& motor, const Sender<MensagemSessao>& trabalhador) {
  auto [eventos, eventos_recebidos] = make_channel<EventoDitado>();
  auto [avisos, avisos_recebidos] = make_channel<std::string>();
  motor.trocar_emissor(std::move(avisos));
  std::thread([eventos_recebidos = std::move(eventos_recebidos), avisos_recebidos = std::move(avisos_recebidos),
               trabalhador, reserva]() mutable {
    run_thread_body("app_lib::ditado", "repassadora do ditado", [&] {
      repassador_eventos(std::move(eventos_recebidos), std::move(avisos_recebidos), trabalhador, reserva);
    });
  }).detach();
  return eventos;
}

Resultado<MotorIniciado> iniciar_motor_reserva(const FabricaMotor& fabrica, std::vector<std::string> vocabulario,
                                               const Sender<MensagemSessao>& trabalhador) {
  MotorIniciado iniciado{fabrica.criar(), {}};
  iniciado.eventos = ligar_repassador(true, *iniciado.motor, trabalhador);
  if (auto started = iniciado.motor->iniciar(std::move(vocabulario), iniciado.eventos); !started) {
    return std::unexpected(started.error());
  }
  return iniciado;
}

void trabalhador_sessao(Receiver<MensagemSessao> fila, std::shared_ptr<SessaoDitado> sessao,
                        std::shared_ptr<CapturaDitado> captura, EmissorEventos emissor) {
  while (auto mensagem = fila.receive()) {
    // Levels are handled before the engine check, so they pass whatever their `reserva` says.
    if (const auto* nivel = std::get_if<MensagemSessao::Nivel>(&mensagem->conteudo)) {
      emissor(evento::Nivel{nivel->rms});
      continue;
    }
    bool usa_reserva = false;
    {
      std::lock_guard guard(sessao->lock);
      usa_reserva = sessao->usa_reserva;
    }
    // Late messages of an engine the session replaced.
    if (mensagem->reserva != usa_reserva) continue;
    if (const auto* aviso = std::get_if<MensagemSessao::Aviso>(&mensagem->conteudo)) {
      // A notice is shown as an error but neither triggers the fallback nor ends the session.
      emissor(evento::Erro{aviso->texto});
      continue;
    }
    const auto& evento = std::get<EventoDitado>(mensagem->conteudo);
    if (const auto* erro = std::get_if<evento::Erro>(&evento)) {
      if (!usa_reserva) {
        if (!recorrer_a_reserva(erro->mensagem, fila, *sessao, *captura, emissor)) return;
        continue;
      }
      emissor(evento);
      encerrar_por_erro(*sessao, *captura, emissor);
      return;
    }
    if (std::holds_alternative<evento::Fim>(evento)) {
      {
        std::lock_guard guard(sessao->lock);
        // Marked before emitting, so that a later `encerrar_por_erro` returns early and the end is
        // not announced twice.
        sessao->encerrada = true;
      }
      emissor(evento);
      return;
    }
    emissor(evento);
  }
}

void encerrar_por_erro(SessaoDitado& sessao, CapturaDitado& captura, const EmissorEventos& emissor) {
  {
    std::lock_guard guard(sessao.lock);
    if (sessao.encerrada) return;
    sessao.encerrada = true;
  }
  // The lock is free here because the microphone's receiver may need it to finish a chunk while
  // the stop waits for that chunk.
  captura.parar();
  std::unique_ptr<MotorDitado> motor;
  {
    std::lock_guard guard(sessao.lock);
    // The null engine takes the place of the real one, so later calls through `sessao.motor` still
    // find an object.
    motor = std::exchange(sessao.motor, std::make_unique<MotorNulo>());
  }
  if (motor) motor->parar();
  emissor(evento::Fim{});
}

}  // namespace morvik::voice
