/*
 * Exercises the model's real download, check and load against a loopback server that hands out a
 * small synthetic model. The fixture points the download at that server through the environment
 * and sets the expected digest to the synthetic file's. `serve` can be replaced by a test to
 * delay, corrupt or hold back an answer. The work runs on the state's own threads, so tests wait
 * on the slot, the flags or an event before they check the outcome.
 */
#include "desktop/ditado/modelo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "core/voice/model_files.hpp"
#include "desktop/ditado/test_ditado.hpp"
#include "tests/fakes/voice/synthetic_model.hpp"
#include "tests/support/env.hpp"
#include "tests/support/http_server.hpp"

namespace morvik::ditado {
namespace {

namespace fs = std::filesystem;
using morvik::test::HttpReply;
using morvik::test::HttpRequest;
using nlohmann::json;

constexpr std::string_view kPath = "/modelos/ggml-large-v3-turbo-q5_0.bin";

struct Model {
  std::string bytes;
  std::string digest;
};

// The synthetic model's bytes and their digest, made once for the suite.
const Model& synthetic_model() {
  // Built on first use. The temporary folder is gone when the lambda returns, so the bytes are
  // kept in memory.
  static const Model model = [] {
    morvik::test::TempDir dir;
    morvik::test::write_synthetic_whisper_model(dir / "tiny.bin");
    return Model{morvik::test::read_file(dir / "tiny.bin"), *voice::sha256_file_hex(dir / "tiny.bin")};
  }();
  return model;
}

HttpReply whole(std::string body, std::chrono::milliseconds pause = {}) {
  HttpReply reply;
  // The length is read before the body is moved away on the next line; the other way round it
  // could announce a wrong size.
  reply.headers = {{"Content-Length", std::to_string(body.size())}};
  reply.body = std::move(body);
  reply.pause_before_body = pause;
  return reply;
}

// A state whose download goes to a loopback server that serves the
// synthetic model; `serve` decides each answer.
struct DictationModel : ::testing::Test {
  // The second argument is the number of requests served before this one, so 0 is the first. The
  // server calls `serve` through `this`, which is why `serve` and `served` are declared ahead of
  // it and destroyed after it.
  std::function<HttpReply(const HttpRequest&, int)> serve = [](const HttpRequest&, int) {
    return whole(synthetic_model().bytes);
  };
  std::atomic<int> served{0};
  morvik::test::LoopbackHttpServer server{[this](const HttpRequest& request) { return serve(request, served++); }};
  morvik::test::EnvGuard env;
  test::DitadoFixture fx{ConfigDitado{.digest = synthetic_model().digest}};
  DitadoState& ditado = *fx.ditado;

  // The blanks around the address are deliberate: the downloads below have to work with them.
  DictationModel() { env.set("MORVIK_MODELO_URL", "  " + server.url(kPath) + " "); }

  bool loaded() const { return voice::ler_slot_modelo(*fx.ditado->modelo) != nullptr; }
  // Idle alone does not prove a load took place: between the end of the download and the claim of
  // the load both conditions hold for a moment. Tests that expect a model wait for `loaded()`
  // first, then for this, because the slot is filled before `carregando` is cleared.
  bool wait_until_idle() const {
    return morvik::test::wait_until([&] { return !ditado.carregando && !ditado.baixando.lock()->has_value(); },
                                    std::chrono::seconds(60));
  }
};

TEST_F(DictationModel, DownloadsOnceReportsItsStartAndEndThenLoadsTheModel) {
  EXPECT_EQ(model_state_to_json(ditado_modelo(ditado)), R"({"pronto":false,"baixando":null,"bytes":0,"erro":null})");
  // The pause keeps the download unfinished while the second request and the deletion are tried.
  serve = [](const HttpRequest&, int) { return whole(synthetic_model().bytes, std::chrono::milliseconds(300)); };

  ditado_modelo_baixar(ditado);
  ditado_modelo_baixar(ditado);
  // Started and not yet installed: the partial file belongs to the download.
  EXPECT_EQ(ditado_modelo_apagar(ditado).error().texto, "o modelo está em uso");
  ASSERT_TRUE(morvik::test::wait_until([this] { return loaded(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(wait_until_idle());

  EXPECT_EQ(server.requests().size(), 1u);
  const auto states = fx.payloads(kEventoModelo);
  ASSERT_GE(states.size(), 2u);
  // The first event goes out before the server has answered, so its total is the built-in model
  // size; later ones carry the size the server announced.
  EXPECT_EQ(states.front(), json::parse(R"({"pronto":false,"baixando":[0,574041195],"bytes":0,"erro":null})"));
  const std::uint64_t size = synthetic_model().bytes.size();
  EXPECT_EQ(states.back(), (json{{"pronto", true}, {"baixando", nullptr}, {"bytes", size}, {"erro", nullptr}}));
  // Skips the first event, with its built-in total, and the last, where `baixando` is null.
  for (std::size_t i = 1; i + 1 < states.size(); ++i) EXPECT_EQ(states[i]["baixando"][1], size);

  // Installed and loaded: nothing more to do, nothing said.
  ditado_modelo_baixar(ditado);
  EXPECT_EQ(fx.payloads(kEventoModelo).size(), states.size());
  EXPECT_TRUE(ditado.download_iniciado);

  // Deletion empties the slot, removes the file and clears `download_iniciado`, so a later request
  // could download again.
  ASSERT_TRUE(ditado_modelo_apagar(ditado));
  EXPECT_FALSE(loaded());
  EXPECT_FALSE(ditado.download_iniciado);
  EXPECT_FALSE(fs::exists(voice::whisper_model_path(ditado.local_modelo)));
  EXPECT_EQ(fx.payloads(kEventoModelo).back(),
            json::parse(R"({"pronto":false,"baixando":null,"bytes":0,"erro":null})"));
}

// No thread is started; the flag is set by hand to hold the short interval in which a download is
// claimed but `baixando` is still empty. The refusal must come from the flag alone, with the
// partial file untouched and no event sent.
TEST_F(DictationModel, ADeleteBeforeTheDownloadThreadRunsLeavesItsPartialFile) {
  fs::create_directories(ditado.local_modelo.folder);
  morvik::test::write_file(voice::whisper_model_partial_path(ditado.local_modelo), "half");
  ditado.download_iniciado = true;  // as `ditado_modelo_baixar` leaves it before its thread starts

  EXPECT_EQ(ditado_modelo_apagar(ditado).error().texto, "o modelo está em uso");
  EXPECT_EQ(morvik::test::read_file(voice::whisper_model_partial_path(ditado.local_modelo)), "half");
  EXPECT_TRUE(ditado.download_iniciado);
  EXPECT_TRUE(fx.payloads(kEventoModelo).empty());
}

TEST_F(DictationModel, AFileThatDoesNotMatchItsDigestIsReportedAndTheNextCallStartsAgain) {
  serve = [](const HttpRequest&, int n) {
    std::string bytes = synthetic_model().bytes;
    // Changes one byte in the middle of the first answer only. The length stays right, so it is
    // the digest that has to catch it, and the second request gets the intact file.
    if (n == 0) bytes[bytes.size() / 2] ^= 0x55;
    return whole(std::move(bytes));
  };
  ditado_modelo_baixar(ditado);
  ASSERT_TRUE(fx.wait_for_payload(kEventoModelo, [](const json& s) { return s["erro"].is_string(); }));
  ASSERT_TRUE(morvik::test::wait_until([&] { return !ditado.download_iniciado; }));
  const json failed = fx.payloads(kEventoModelo).back();
  EXPECT_TRUE(failed["baixando"].is_null());
  EXPECT_FALSE(failed["pronto"].get<bool>());
  EXPECT_TRUE(failed["erro"].get<std::string>().starts_with("modelo corrompido: ")) << failed;
  EXPECT_EQ(ditado_modelo(ditado).erro, failed["erro"].get<std::string>());
  EXPECT_FALSE(loaded());

  // The failure cleared `download_iniciado`, so this call makes a second request; the new download
  // drops the old error as it starts.
  ditado_modelo_baixar(ditado);
  ASSERT_TRUE(morvik::test::wait_until([this] { return loaded(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_TRUE(fx.payloads(kEventoModelo).back()["erro"].is_null());
  EXPECT_TRUE(fx.payloads(kEventoModelo).back()["pronto"].get<bool>());
}

// Holds the server's answer until the exit is about to begin, so the exit meets a download in
// progress. The checks accept either outcome, stopped or completed, and require only that no work
// is left afterwards.
TEST_F(DictationModel, TheExitWaitsForTheModelsThreadAndStartsNoOther) {
  std::atomic<bool> asked{false};
  std::atomic<bool> answer{false};
  std::atomic<bool> answered{false};
  serve = [&](const HttpRequest&, int) {
    asked = true;
    EXPECT_TRUE(morvik::test::wait_until([&] { return answer.load(); }));
    answered = true;
    return whole(synthetic_model().bytes);
  };
  ditado_modelo_baixar(ditado);
  ASSERT_TRUE(morvik::test::wait_until([&] { return asked.load(); }));

  // The answer comes as the exit starts: stopped or finished, the download
  // and any load after it are over once the exit returns.
  answer = true;
  ditado.liberar();
  EXPECT_FALSE(ditado.baixando.lock()->has_value());
  EXPECT_FALSE(ditado.carregando);

  // Whether the model got installed decides if this call tries a load or a download. Neither may
  // start now, so the flags stay clear and the server still counts one request.
  ditado_modelo_baixar(ditado);
  EXPECT_FALSE(ditado.carregando) << "no load starts after the exit";
  EXPECT_FALSE(ditado.baixando.lock()->has_value());
  EXPECT_EQ(server.requests().size(), 1u);
  // The exit no longer waits for the server's answer: the server's thread
  // is let go of this test's state before it ends.
  EXPECT_TRUE(morvik::test::wait_until([&] { return answered.load(); }));
}

TEST_F(DictationModel, ProgressIsSentOnlyWhenTheWholePercentageChanges) {
  struct Case {
    const char* name;
    // Pairs of bytes received and total, reported in order; `events` is how many of them must send
    // the state.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    std::size_t events;
  };
  const Case cases[] = {
      {"200 bytes at 1, 2 and 3: only 2 reaches one per cent", {{1, 200}, {2, 200}, {3, 200}}, 1},
      {"an unknown total stays at 0 per cent", {{5, 0}, {900, 0}}, 0},
      {"every per cent once, up to the end", {{50, 100}, {50, 100}, {99, 100}, {100, 100}}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = fx.payloads(kEventoModelo).size();
    // A new object per case starts again from 0 per cent. In the last case the reports 50, 50, 99
    // and 100 send three events, as the repeated 50 changes nothing.
    ProgressoModelo progresso(ditado);
    for (const auto& [done, total] : c.reports) progresso(done, total);
    EXPECT_EQ(fx.payloads(kEventoModelo).size() - before, c.events);
    // The stored progress follows every report, sent or not: the first case ends at 3 of 200
    // though its only event came at 2.
    EXPECT_EQ(*ditado.baixando.lock(), c.reports.back());
  }
}

}  // namespace
}  // namespace morvik::ditado
