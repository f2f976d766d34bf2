/*
 * Drives the engine with synthetic speech and a fake recogniser, and compares the events it sends
 * as JSON text. The main test runs a table of scripts, each a list of audio and control steps with
 * the events expected by the time the engine has stopped. The others cover conversion of device
 * audio, repeated starts and the limit on held audio. Events are read after the engine has stopped
 * or gone, since only then is the list complete.
 */
#include "core/voice/motor_whisper.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/fakes/voice/dictation_fakes.hpp"
#include "tests/support/language.hpp"

namespace morvik::voice {
namespace {

using Events = std::vector<std::string>;

std::string trecho(std::string_view texto) { return evento_ditado_json(evento::Trecho{std::string(texto)}); }
std::string erro(std::string_view mensagem) { return evento_ditado_json(evento::Erro{std::string(mensagem)}); }
const std::string vazio = evento_ditado_json(evento::Vazio{});
// The scripts set no notice channel, so the engine's notices are expected as error events.
const std::string older_dropped = erro("Áudio mais antigo descartado enquanto o modelo baixa");
const std::string still_downloading = erro("Áudio descartado: o modelo do Whisper ainda está baixando");

// Blocks until the channel has no sender left, so the engine must be stopped first or this would
// never return.
Events drain(Receiver<EventoDitado>& events) {
  Events out;
  while (auto evento = events.receive()) out.push_back(evento_ditado_json(*evento));
  return out;
}

// One action on the engine; level and seconds matter only for speak and pause, and the level
// decides which text the fake recogniser gives back.
struct Step {
  enum Kind { speak, pause, close, cancel, model_arrives } kind;
  int level = 0;
  double seconds = 0.0;
};

Step speak(int level, double seconds = 1.0) { return {Step::speak, level, seconds}; }
const Step pause{Step::pause, 0, 0.8};  // longer than the 0.7 s that ends a segment
const Step close{Step::close};
const Step cancel{Step::cancel};
const Step model_arrives{Step::model_arrives};

struct Script {
  const char* name;
  bool model_at_start;
  std::vector<Step> steps;
  Events events;  // everything the engine reports until it has stopped
};

// Runs each script on a fresh slot, recogniser and engine, so no audio or event carries over
// between cases.
TEST(MotorWhisper, TurnsSpeechIntoEventsInOrder) {
  const test::LanguageGuard portuguese(false);
  // Two special levels make the fake recogniser return blank text or an error instead of "fala"
  // and the level.
  const int blank = test::FakeRecognizer::blank_level;
  const int failing = test::FakeRecognizer::failing_level;
  // A pause ends a segment without a request, while a close must always be answered. In the blank
  // case two segments are transcribed but only the closed one reports, so a single "vazio" is
  // expected.
  const Script scripts[] = {
      {"segments ended by a pause are transcribed in order",
       true,
       {speak(1), pause, speak(2), pause, speak(3), close},
       {trecho("fala 1"), trecho("fala 2"), trecho("fala 3")}},
      {"segments held while the model is missing come out in order once it arrives",
       false,
       {speak(1), pause, speak(2), pause, speak(3), close, model_arrives},
       {trecho("fala 1"), trecho("fala 2"), trecho("fala 3")}},
      {"blank text is reported only for a segment closed on request",
       true,
       {speak(blank), pause, speak(blank), close},
       {vazio}},
      {"closing with too little speech still answers once", true, {speak(1, 0.2), close}, {vazio}},
      {"closing twice answers twice", true, {close, close}, {vazio, vazio}},
      {"cancelled audio is never transcribed", true, {speak(1), cancel, pause, speak(2), close}, {trecho("fala 2")}},
      {"a recognition error is reported and the next segment goes on",
       true,
       {speak(failing), pause, speak(2), pause},
       {erro("o reconhecedor falhou"), trecho("fala 2")}},
      {"stopping while the model is missing drops the audio and answers every close",
       false,
       {speak(1), pause, speak(2), close, close},
       {still_downloading, vazio, vazio}},
      {"stopping with only close marks held drops no audio", false, {close}, {vazio}},
      {"nothing spoken, nothing reported", false, {pause}, {}},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.name);
    auto slot = std::make_shared<SlotModelo>();
    const auto recognizer = std::make_shared<test::FakeRecognizer>();
    // Filling the slot before the start means the engine never has to hold audio for want of a
    // model.
    if (script.model_at_start) gravar_slot_modelo(*slot, recognizer);
    auto [sender, events] = make_channel<EventoDitado>();
    MotorWhisper motor("Morvik, API", slot);
    ASSERT_TRUE(motor.iniciar({"Morvik", "API"}, std::move(sender)));
    for (const Step& step : script.steps) {
      switch (step.kind) {
        case Step::speak: motor.audio(test::speech(step.level, step.seconds), 16'000, 1); break;
        case Step::pause: motor.audio(test::silence(step.seconds), 16'000, 1); break;
        case Step::close: motor.fechar_trecho(); break;
        case Step::cancel: motor.cancelar_trecho(); break;
        // The model can arrive before the thread has taken any job or after it has held them all;
        // the expected events are the same.
        case Step::model_arrives: gravar_slot_modelo(*slot, recognizer); break;
      }
    }
    // Waits for the queue to be handled and releases the event sender, which lets drain finish.
    motor.parar();
    EXPECT_EQ(drain(events), script.events);
    // The prompt given to the constructor must reach each transcription unchanged.
    for (const auto& prompt : recognizer->prompts()) EXPECT_EQ(prompt, "Morvik, API");
  }
}

TEST(MotorWhisper, ConvertsDeviceAudioBeforeSegmenting) {
  auto slot = std::make_shared<SlotModelo>();
  gravar_slot_modelo(*slot, std::make_shared<test::FakeRecognizer>());
  auto [sender, events] = make_channel<EventoDitado>();
  MotorWhisper motor("", slot);
  ASSERT_TRUE(motor.iniciar({}, std::move(sender)));
  // One second at 48 kHz stereo: every frame's two channels average to level 4.
  std::vector<float> stereo;
  // Samples are interleaved, so 48,000 frames make 96,000 values; each pair averages to 0.2, which
  // the recogniser reports as "fala 4".
  for (int i = 0; i < 48'000; ++i) stereo.insert(stereo.end(), {0.1f, 0.3f});
  motor.audio(stereo, 48'000, 2);
  motor.fechar_trecho();
  motor.parar();
  EXPECT_EQ(drain(events), (Events{trecho("fala 4")}));
}

// Every start's thread has finished its queue once the engine is gone: what
// each was given is all there, and no one sends anything later.
TEST(MotorWhisper, TheEngineEndsOnlyAfterEveryStartsThread) {
  auto slot = std::make_shared<SlotModelo>();
  gravar_slot_modelo(*slot, std::make_shared<test::FakeRecognizer>());
  auto [first_sender, first] = make_channel<EventoDitado>();
  auto [second_sender, second] = make_channel<EventoDitado>();
  {
    // The engine lives only in this block and is never stopped by hand, so its destructor has to
    // do the waiting.
    MotorWhisper motor("", slot);
    ASSERT_TRUE(motor.iniciar({}, std::move(first_sender)));
    motor.audio(test::speech(1, 1.0), 16'000, 1);
    motor.fechar_trecho();
    // The second start can come while the first thread is still transcribing; that thread keeps
    // its own events sender, so its text can't end up in the second channel.
    ASSERT_TRUE(motor.iniciar({}, std::move(second_sender)));
    motor.fechar_trecho();
  }
  // Collects what is already there without waiting, unlike drain, which would hide a thread that
  // is still running by waiting for it.
  const auto told_now = [](Receiver<EventoDitado>& events) {
    Events out;
    std::optional<EventoDitado> evento;
    Received received;
    while ((received = events.receive_for(evento, std::chrono::milliseconds(0))) == Received::item) {
      out.push_back(evento_ditado_json(*evento));
    }
    // A timeout here instead of a disconnection would mean that some thread still holds a sender.
    EXPECT_EQ(received, Received::disconnected) << "a thread still runs";
    return out;
  };
  EXPECT_EQ(told_now(first), Events{trecho("fala 1")});
  // The first close already took the speech out of the segmenter, so the second start has only an
  // empty close to answer.
  EXPECT_EQ(told_now(second), Events{vazio});
}

// 140 s of speech in closed segments of 10 s arrive before the model: the two
// oldest go, each with its notice, and each still answers its close.
TEST(MotorWhisper, HoldsAtMostTwoMinutesOfAudioForTheModel) {
  const test::LanguageGuard portuguese(false);
  auto slot = std::make_shared<SlotModelo>();
  auto [sender, events] = make_channel<EventoDitado>();
  auto [notices, notices_received] = make_channel<std::string>();
  MotorWhisper motor("", slot);
  // Has to come before iniciar, because the queue receives its copy of the notice sender there.
  motor.trocar_emissor(std::move(notices));
  ASSERT_TRUE(motor.iniciar({}, std::move(sender)));
  // Each segment is 160,000 samples. The 13th brings the total to 2,080,000 and pushes out the
  // first; the 14th does the same to the second. Levels follow segment % 8 + 1, so neighbours
  // differ and a wrong order would show.
  for (int segment = 1; segment <= 14; ++segment) {
    motor.audio(test::speech(segment % 8 + 1, 10.0), 16'000, 1);
    motor.fechar_trecho();
  }

  Events dropped;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The model must stay away until both notices have come, or the queue could be transcribed
  // before it reached the limit. The deadline keeps a failure from hanging the test.
  while (dropped.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::optional<std::string> notice;
    if (notices_received.receive_for(notice, std::chrono::milliseconds(50)) == Received::item) {
      dropped.push_back(*notice);
    }
  }
  EXPECT_EQ(dropped, (Events(2, "Áudio mais antigo descartado enquanto o modelo baixa")));

  gravar_slot_modelo(*slot, std::make_shared<test::FakeRecognizer>());
  motor.parar();
  // The dropped segments became close marks in their old places at the front, so their two answers
  // come before any text.
  Events expected = {vazio, vazio};
  // The first surviving segment is the third, with level 3 % 8 + 1 = 4.
  for (int segment = 3; segment <= 14; ++segment) expected.push_back(trecho(fmt::format("fala {}", segment % 8 + 1)));
  EXPECT_EQ(drain(events), expected);
  std::optional<std::string> late;
  // A third notice would mean that more audio was dropped than the limit requires.
  EXPECT_NE(notices_received.receive_for(late, std::chrono::milliseconds(0)), Received::item);
}

}  // namespace
}  // namespace morvik::voice
