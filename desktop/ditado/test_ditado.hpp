#pragma once
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/idioma.hpp"
#include "core/voice/model_files.hpp"
#include "desktop/ditado/ditado_state.hpp"
#include "tests/fakes/voice/dictation_fakes.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::ditado::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

// A dictation state over a model folder of its own, its events written down.
struct DitadoFixture {
  morvik::test::TempDir dir;
  std::shared_ptr<DitadoState> ditado;
  mutable std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  // An event payload the emitting thread stops at until `release`.
  std::optional<std::string> held_payload;
  bool held = false;
  std::condition_variable changed;

  explicit DitadoFixture(ConfigDitado config = {}) {
    set_global_language(false);
    config.local_modelo = voice::ModelLocation{dir / "Morvik" / "modelos"};
    ditado = std::make_shared<DitadoState>(std::move(config));
    ditado->emitir.ligar([this](std::string_view name, std::string payload) {
      std::unique_lock lock(mutex);
      if (held_payload && payload == *held_payload) {
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !held_payload; });
      }
      events.emplace_back(std::string(name), nlohmann::json::parse(payload));
    });
  }
  ~DitadoFixture() {
    release();
    ditado->liberar();
  }

  // The dictation events but the levels, as "tipo" or "tipo texto".
  std::vector<std::string> said() const {
    std::vector<std::string> out;
    for (const auto& event : payloads("ditado://evento")) {
      const std::string tipo = event["tipo"];
      if (tipo == "nivel") continue;
      out.push_back(event.contains("texto")      ? tipo + " " + event["texto"].get<std::string>()
                    : event.contains("mensagem") ? tipo + " " + event["mensagem"].get<std::string>()
                                                 : tipo);
    }
    return out;
  }
  std::size_t ended() const {
    std::size_t n = 0;
    for (const auto& event : payloads("ditado://evento")) n += event["tipo"] == "fim";
    return n;
  }
  bool wait_for_end(std::size_t n = 1) const {
    return morvik::test::wait_until([&] { return ended() >= n; });
  }

  void hold_on(std::string payload) {
    std::lock_guard lock(mutex);
    held_payload = std::move(payload);
  }
  bool wait_until_held() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return held; });
  }
  void release() {
    std::lock_guard lock(mutex);
    held_payload.reset();
    changed.notify_all();
  }

  // The payloads of one event, in order.
  std::vector<nlohmann::json> payloads(std::string_view name) const {
    std::lock_guard lock(mutex);
    std::vector<nlohmann::json> out;
    for (const auto& [event, payload] : events) {
      if (event == name) out.push_back(payload);
    }
    return out;
  }
  bool wait_for_payload(std::string_view name, const std::function<bool(const nlohmann::json&)>& matches) const {
    return morvik::test::wait_until([&] { return std::ranges::any_of(payloads(name), matches); },
                                    std::chrono::seconds(60));
  }
};

// Hands out a fresh fake capture at each opening, or the error it is told to.
struct FakeMicrophone {
  std::mutex mutex;
  std::vector<std::shared_ptr<morvik::test::FakeCapture>> captures;
  std::optional<std::string> open_error, start_error;

  std::function<Resultado<voice::AberturaMicrofone>()> opener() {
    return [this]() -> Resultado<voice::AberturaMicrofone> {
      std::lock_guard lock(mutex);
      if (open_error) return falha(*open_error);
      auto capture = std::make_shared<morvik::test::FakeCapture>();
      capture->start_error = start_error;
      captures.push_back(capture);
      return voice::AberturaMicrofone{capture, false, {}};
    };
  }
  morvik::test::FakeCapture& last() {
    std::lock_guard lock(mutex);
    return *captures.back();
  }
};

// The model's files in place and the fake recogniser loaded.
inline std::shared_ptr<morvik::test::FakeRecognizer> install_fake_model(DitadoState& ditado) {
  std::filesystem::create_directories(ditado.local_modelo.folder);
  morvik::test::write_file(voice::whisper_model_path(ditado.local_modelo), "model");
  morvik::test::write_file(voice::whisper_model_ok_path(ditado.local_modelo), "digest");
  auto recognizer = std::make_shared<morvik::test::FakeRecognizer>();
  voice::gravar_slot_modelo(*ditado.modelo, recognizer);
  return recognizer;
}

}  // namespace morvik::ditado::test
