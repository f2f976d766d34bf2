/*
 * Runs the real session worker and relay threads against a fake microphone and fake or real
 * engines, and compares everything emitted as JSON text. `SessionRun` wires a session together,
 * plays the microphone and carries out the orderly stop. A test sends audio or engine reports,
 * stops the session or lets it end itself, and then calls `finish()`, which joins the worker and
 * returns the list. Since the threads run on their own, tests wait for a state they depend on and
 * take the session's lock to look at it.
 */
#include "core/voice/sessao_ditado.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "tests/fakes/voice/dictation_fakes.hpp"
#include "tests/support/language.hpp"
#include "tests/support/process.hpp"

namespace morvik::voice {
namespace {

using Events = std::vector<std::string>;

std::string json(const EventoDitado& evento) { return evento_ditado_json(evento); }
const std::string vazio_json = json(evento::Vazio{});
const std::string fim = json(evento::Fim{});
// The text is the Portuguese one, so tests that expect this event set that language first.
const std::string fallback = json(evento::Motor{workspace::Motor::whisper, "Usando Whisper local"});

// A session as the dictation command builds it, with its worker running and
// the emitter collecting what would reach the user interface.
class SessionRun {
 public:
  // The relay is attached before the engine starts, and the worker starts last. The session's
  // fields can therefore be filled in without the lock: no other thread uses them yet.
  SessionRun(std::unique_ptr<MotorDitado> motor, std::shared_ptr<SlotModelo> slot)
      : sessao_(std::make_shared<SessaoDitado>()), captura_(std::make_shared<test::FakeCapture>()) {
    auto [trabalhador, fila] = make_channel<MensagemSessao>();
    trabalhador_ = trabalhador;
    auto eventos = ligar_repassador(false, *motor, trabalhador);
    EXPECT_TRUE(motor->iniciar({"Morvik"}, eventos));
    sessao_->eventos = std::move(eventos);
    sessao_->vocabulario = {"Morvik"};
    sessao_->motor = std::move(motor);
    sessao_->fabrica = FabricaMotor{"Morvik", std::move(slot)};
    worker_ = std::thread(trabalhador_sessao, std::move(fila), sessao_, captura_,
                          [this](const EventoDitado& evento) { emitted(evento); });
  }
  ~SessionRun() {
    // The worker's callback uses `lock_` and `emitted_`, so it has to end before the members are
    // destroyed.
    if (worker_.joinable()) worker_.join();
  }

  SessaoDitado& sessao() { return *sessao_; }
  const test::FakeCapture& captura() const { return *captura_; }
  Sender<MensagemSessao>& trabalhador() { return trabalhador_; }

  // What the microphone's receiver does with a chunk.
  void audio(const std::vector<float>& samples) {
    std::lock_guard guard(sessao_->lock);
    // The check and the hand-over share one lock, so no chunk reaches an engine after a stop has
    // begun.
    if (!sessao_->parando && !sessao_->encerrada) sessao_->motor->audio(samples, 16'000, 1);
  }

  // The orderly stop: the last audio becomes a segment, the engine drains,
  // and "fim" follows the engine's events along the same path.
  void stop() {
    {
      std::lock_guard guard(sessao_->lock);
      if (sessao_->parando || sessao_->encerrada) return;
      // From here on audio is refused, a second stop does nothing and an engine failure no longer
      // starts the fallback.
      sessao_->parando = true;
    }
    captura_->parar();
    std::unique_ptr<MotorDitado> motor;
    Sender<EventoDitado> eventos;
    {
      std::lock_guard guard(sessao_->lock);
      // The session may have ended through an error while the lock was free; its end has then been
      // announced already.
      if (sessao_->encerrada) return;
      motor = std::exchange(sessao_->motor, std::make_unique<MotorNulo>());
      // Taken under the same lock as the engine, so the end event passes through that engine's
      // relay and carries the tag the worker expects.
      eventos = sessao_->eventos;
    }
    motor->fechar_trecho();
    motor->parar();
    eventos.send(evento::Fim{});
  }

  // Everything emitted once the worker has ended.
  Events finish() {
    // Call this once: it gives up the run's own sender, so the worker's queue does not stay open
    // on its account, and joins the thread.
    trabalhador_.reset();
    worker_.join();
    std::lock_guard guard(lock_);
    return emitted_;
  }

 private:
  // Called on the worker thread, hence the lock around the list.
  void emitted(const EventoDitado& evento) {
    std::lock_guard guard(lock_);
    emitted_.push_back(evento_ditado_json(evento));
  }

  std::shared_ptr<SessaoDitado> sessao_;
  std::shared_ptr<test::FakeCapture> captura_;
  Sender<MensagemSessao> trabalhador_;
  std::thread worker_;
  std::mutex lock_;
  Events emitted_;
};

TEST(TrabalhadorSessao, StopWhileTheModelIsMissingDropsTheAudioThenEnds) {
  const test::LanguageGuard portuguese(false);
  auto slot = std::make_shared<SlotModelo>();
  SessionRun run(std::make_unique<MotorWhisper>("Morvik", slot), slot);
  // JSON has no NaN, so the level is expected as null. It goes straight to the worker's queue
  // ahead of any audio, which makes it the first event.
  run.trabalhador().send({MensagemSessao::Nivel{std::nanf("")}, false});
  // The slot stays empty for the whole test. Two stretches of speech are lost, yet one notice and
  // one empty segment are expected, not one for each.
  run.audio(test::speech(1, 1.0));
  run.audio(test::silence(0.8));
  run.audio(test::speech(2, 1.0));
  run.stop();
  EXPECT_EQ(run.finish(),
            (Events{R"({"tipo":"nivel","rms":null})",
                    json(evento::Erro{"Áudio descartado: o modelo do Whisper ainda está baixando"}), vazio_json, fim}));
}

TEST(TrabalhadorSessao, FallsBackOnceWhenTheFirstEngineFails) {
  struct Case {
    const char* name;
    int level_after_fallback;
    Events tail;  // after the switch to the fallback engine
    bool stops_itself;
  };
  const Case cases[] = {
      {"the fallback engine serves the rest of the session",
       3,
       {json(evento::Trecho{"fala 3"}), vazio_json, fim},
       false},
      {"a second failure ends the session",
       test::FakeRecognizer::failing_level,
       {json(evento::Erro{"o reconhecedor falhou"}), fim},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::LanguageGuard portuguese(false);
    auto slot = std::make_shared<SlotModelo>();
    // The model is in place beforehand, so the fallback engine can transcribe as soon as it takes
    // over.
    gravar_slot_modelo(*slot, std::make_shared<test::FakeRecognizer>());
    // The handle stays with the test after the engine has moved into the session, and events are
    // reported through it.
    auto native = std::make_shared<test::FakeMotor::Remote>();
    SessionRun run(std::make_unique<test::FakeMotor>(native), slot);
    native->report(evento::Erro{"o motor nativo caiu"});
    native->report(evento::Trecho{"atrasado"});  // relayed after the failure: dropped
    // The switch happens on the worker thread. Audio sent before it would go to the failed engine.
    ASSERT_TRUE(test::wait_until([&] {
      std::lock_guard guard(run.sessao().lock);
      return run.sessao().usa_reserva;
    }));
    EXPECT_TRUE(native->stopped());
    run.audio(test::speech(c.level_after_fallback, 1.0));
    run.audio(test::silence(0.8));
    if (c.stops_itself) {
      // Here the worker ends the session by itself, and the stopped microphone is the sign of it;
      // no orderly stop is made.
      ASSERT_TRUE(test::wait_until([&] { return run.captura().stopped(); }));
    } else {
      run.stop();
    }
    // The list starts with the switch: neither the first engine's error text nor its late segment
    // is emitted.
    Events expected = {fallback};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(run.finish(), expected);
    // The factory was used up, so a second fallback was impossible.
    EXPECT_FALSE(run.sessao().fabrica.has_value());
  }
}

TEST(TrabalhadorSessao, AFailureAfterStopWasRequestedOnlyClosesTheSegment) {
  auto slot = std::make_shared<SlotModelo>();
  auto native = std::make_shared<test::FakeMotor::Remote>();
  SessionRun run(std::make_unique<test::FakeMotor>(native), slot);
  {
    std::lock_guard guard(run.sessao().lock);
    // The flag is set by hand instead of through `stop()`, which leaves the engine in the session
    // and lets the test place the failure after the request.
    run.sessao().parando = true;
  }
  native->report(evento::Erro{"o motor nativo caiu"});
  // The failure does not end the worker in this state; the end event does.
  native->report(evento::Fim{});
  EXPECT_EQ(run.finish(), (Events{vazio_json, fim}));
  EXPECT_FALSE(run.sessao().usa_reserva);
  // With a stop under way the factory is not even taken.
  EXPECT_TRUE(run.sessao().fabrica.has_value());
}

TEST(TrabalhadorSessao, NoticesReachTheInterfaceBeforeLaterEvents) {
  const test::LanguageGuard english(true);
  auto slot = std::make_shared<SlotModelo>();
  SessionRun run(std::make_unique<MotorWhisper>("", slot), slot);
  // 140 s held for the model: the oldest 20 s go with a notice each.
  for (int segment = 0; segment < 14; ++segment) {
    run.audio(test::speech(1, 10.0));
    // Taken after `audio()`, which locks the same non-recursive mutex and would otherwise block on
    // it.
    std::lock_guard guard(run.sessao().lock);
    run.sessao().motor->fechar_trecho();
  }
  run.stop();
  const std::string older = json(evento::Erro{"Older audio discarded while the model downloads"});
  const std::string discarded = json(evento::Erro{"Audio discarded: the Whisper model is still downloading"});
  // 14 segments of 10 s make 140 s. Two go while audio is still arriving, and the rest share one
  // notice at the stop.
  Events expected = {older, older, discarded};
  expected.insert(expected.end(), 15, vazio_json);  // 14 closed segments and the stop's own close
  expected.push_back(fim);
  EXPECT_EQ(run.finish(), expected);
}

}  // namespace
}  // namespace morvik::voice
