/*
 * Checks a session from start to end: the order of its events, when the recording mark clears, and
 * what failed starts, late events and exit leave behind. The tests drive the commands, feed speech
 * through the fake microphone and read the events the fixture collected. "fim" arrives from
 * another thread, so they wait for it before checking what it changes.
 */
#include "desktop/ditado/sessao.hpp"

#include <gtest/gtest.h>

#include <condition_variable>

#include "desktop/ditado/modelo.hpp"
#include "desktop/ditado/test_ditado.hpp"

namespace morvik::ditado {
namespace {

using nlohmann::json;

// Sessions on the real engine over a fake microphone, with the fake
// recogniser in the model slot and the model's files in place.
struct DictationSession : ::testing::Test {
  test::FakeMicrophone microphone;
  std::optional<std::string>& open_error = microphone.open_error;
  std::optional<std::string>& start_error = microphone.start_error;
  // Declared after the microphone because opener() keeps a pointer to it; the fixture is also
  // destroyed first.
  test::DitadoFixture fx{ConfigDitado{.abrir_microfone = microphone.opener()}};
  DitadoState& ditado = *fx.ditado;
  std::shared_ptr<morvik::test::FakeRecognizer> recognizer = test::install_fake_model(ditado);

  morvik::test::FakeCapture& capture() { return microphone.last(); }
  // The silence lets the engine close the segment, and the recognised text carries the level:
  // say(3) yields "fala 3".
  void say(int level) {
    ASSERT_TRUE(capture().deliver(morvik::test::speech(level, 1.0)));
    ASSERT_TRUE(capture().deliver(morvik::test::silence(0.8)));
  }
};

TEST_F(DictationSession, RecordsLevelsAndSegmentsInOrderAndStopsWithTheLastOne) {
  ASSERT_EQ(ditado_iniciar(ditado, std::nullopt), workspace::Motor::whisper);
  EXPECT_TRUE(ditado.gravacao.lock()->usa_whisper);
  ditado.atalho.lock()->fase = EstadoAtalho::Fase::travado;
  EXPECT_EQ(ditado_iniciar(ditado, std::nullopt).error().texto, "o ditado já está gravando");
  // A refused start returns before finalizar_gravacao, which would have set the phase to ocioso.
  EXPECT_EQ(ditado.atalho.lock()->fase, EstadoAtalho::Fase::travado);

  say(3);
  ASSERT_TRUE(fx.wait_for_payload(kEventoDitado, [](const json& e) { return e["tipo"] == "trecho"; }));
  // Speech still open when the stop comes is the last segment; the worker is
  // held on it, so "fim" has not passed yet and a start is still refused.
  fx.hold_on(R"({"tipo":"trecho","texto":"fala 5"})");
  ASSERT_TRUE(capture().deliver(morvik::test::speech(5, 1.0)));
  ditado_parar(ditado);
  EXPECT_TRUE(capture().stopped());
  ASSERT_TRUE(fx.wait_until_held());
  EXPECT_EQ(ditado_iniciar(ditado, std::nullopt).error().texto, "o ditado já está gravando");
  EXPECT_EQ(ditado_modelo_apagar(ditado).error().texto, "o modelo está em uso");
  fx.release();
  ASSERT_TRUE(fx.wait_for_end());

  EXPECT_EQ(fx.said(), (std::vector<std::string>{"trecho fala 3", "trecho fala 5", "fim"}));
  const auto levels = fx.payloads(kEventoDitado);
  // ReceptorAudio sends a level for the first buffer before the engine gets it.
  ASSERT_EQ(levels.front()["tipo"], "nivel");
  EXPECT_NEAR(levels.front()["rms"].get<double>(), 0.15, 1e-4);
  EXPECT_FALSE(ditado.gravacao.lock()->ativa);
  EXPECT_EQ(ditado.atalho.lock()->fase, EstadoAtalho::Fase::ocioso);
  ditado_fechar_trecho(ditado);
  ditado_cancelar_trecho(ditado);
  EXPECT_EQ(fx.said().size(), 3u);
  EXPECT_TRUE(ditado_modelo_apagar(ditado));
}

TEST_F(DictationSession, LateEventsOfAnEndedSessionLeaveTheNextOneAlone) {
  ASSERT_TRUE(ditado_iniciar(ditado, std::nullopt));
  ditado_parar(ditado);
  ASSERT_TRUE(fx.wait_for_end());
  ASSERT_TRUE(ditado_iniciar(ditado, std::nullopt));
  const std::uint64_t second = ditado.gravacao.lock()->id;

  // Ids grow by one per start, so second - 1 is the first session's: 1 when second is 2.
  const EmissorEventos first(fx.ditado, second - 1);
  first(voice::evento::Motor{workspace::Motor::mac, std::nullopt});
  first(voice::evento::Fim{});
  {
    auto gravacao = ditado.gravacao.lock();
    EXPECT_TRUE(gravacao->ativa);
    EXPECT_EQ(gravacao->id, second);
    EXPECT_TRUE(gravacao->usa_whisper);
  }
  EXPECT_TRUE(*ditado.sessao_ativa.lock());

  say(4);
  ditado_parar(ditado);
  ASSERT_TRUE(fx.wait_for_end(3));
  // The middle "motor" and "fim" are the two sent by hand: they reach the page though the mark
  // ignored them. Both stops give "vazio" because no speech was open; the silence in say(4) had
  // already closed its segment.
  EXPECT_EQ(fx.said(), (std::vector<std::string>{"vazio", "fim", "motor", "fim", "trecho fala 4", "vazio", "fim"}));
}

TEST_F(DictationSession, AFailedStartClearsTheMarkAndTheShortcut) {
  struct Case {
    const char* name;
    std::optional<std::string> open_error, start_error;
  };
  // The second case fails after the engine has started, so it covers a later exit than the first.
  const Case cases[] = {
      {"no microphone", "nenhum microfone encontrado", std::nullopt},
      {"the capture does not start", std::nullopt, "o microfone não abriu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_error = c.open_error;
    start_error = c.start_error;
    ditado.atalho.lock()->fase = EstadoAtalho::Fase::segurado;
    EXPECT_EQ(ditado_iniciar(ditado, std::nullopt).error().texto, c.open_error ? *c.open_error : *c.start_error);
    EXPECT_FALSE(ditado.gravacao.lock()->ativa);
    EXPECT_FALSE(*ditado.sessao_ativa.lock());
    EXPECT_EQ(ditado.atalho.lock()->fase, EstadoAtalho::Fase::ocioso);
  }
  open_error.reset();
  start_error.reset();
  EXPECT_TRUE(ditado_iniciar(ditado, std::nullopt));
  // The two failed starts used ids 1 and 2.
  EXPECT_EQ(ditado.gravacao.lock()->id, 3u);
}

TEST_F(DictationSession, ReleasingTheStateAtExitEndsTheSession) {
  ASSERT_TRUE(ditado_iniciar(ditado, std::nullopt));
  // Nothing waits here: the capture must be stopped and the session gone when this returns. The
  // fixture's destructor calls it again, so a second call has to be harmless.
  ditado.liberar();
  EXPECT_TRUE(capture().stopped());
  EXPECT_FALSE(*ditado.sessao_ativa.lock());
}

}  // namespace
}  // namespace morvik::ditado
