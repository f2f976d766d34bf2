#pragma once
// The dictation state: the application's managed object for dictation, built
// at set-up and kept for the life of the process. It holds the running
// session, the speech-model slot and where the model lives, the recording
// mark, the model's download and load, and the shortcut's key state.
//
// Locks: each guarded field has its own. Where two are held at once,
// `sessao_ativa` comes before `gravacao` and before a session's own lock;
// `baixando` comes before `erro`. No lock of this state is held while an
// engine or a capture is stopped, nor while an event is emitted.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/clock.hpp"
#include "core/base/erro.hpp"
#include "core/voice/model_download.hpp"
#include "core/voice/model_files.hpp"
#include "core/voice/sessao_ditado.hpp"
#include "core/voice/slot_modelo.hpp"
#include "desktop/estado/guarded.hpp"

namespace morvik::ditado {

inline constexpr std::string_view kLogDitado = "app_lib::ditado";

// The recording mark: whether a session records, its number, the last number
// handed out, and whether it runs on the local model.
struct Gravacao {
  bool ativa = false;
  std::uint64_t id = 0;
  std::uint64_t contador = 0;
  bool usa_whisper = false;
};

// The running session; releasing it stops it in order.
struct SessaoAtiva {
  std::shared_ptr<voice::SessaoDitado> sessao;
  std::shared_ptr<voice::CapturaDitado> captura;

  SessaoAtiva(std::shared_ptr<voice::SessaoDitado> s, std::shared_ptr<voice::CapturaDitado> c)
      : sessao(std::move(s)), captura(std::move(c)) {}
  ~SessaoAtiva();
  SessaoAtiva(const SessaoAtiva&) = delete;
  SessaoAtiva& operator=(const SessaoAtiva&) = delete;
};

// The dictation shortcut's key state.
struct EstadoAtalho {
  enum class Fase { ocioso, segurado, travado, encerrando };
  Fase fase = Fase::ocioso;
  std::chrono::steady_clock::time_point pressionado{};  // for `segurado`
};

// Where the state's events go. Cut at exit, so a thread still running then
// (a session's stop, a download ending) emits nothing into it.
class SaidaDitado {
 public:
  using Emitir = std::function<void(std::string_view evento, std::string payload_json)>;
  void ligar(Emitir emitir);
  void desligar();
  // The application's emit only queues the event, so holding this lock
  // across it keeps the application alive without blocking anyone.
  void operator()(std::string_view evento, std::string payload_json) const;

 private:
  mutable std::mutex lock_;
  Emitir emitir_;
};

// The model's download and load threads. Stopped and joined by `liberar`,
// and at the latest when the state ends, so none outlives the application.
class TrabalhosModelo {
 public:
  TrabalhosModelo() = default;
  ~TrabalhosModelo() { encerrar(); }
  TrabalhosModelo(const TrabalhosModelo&) = delete;
  TrabalhosModelo& operator=(const TrabalhosModelo&) = delete;

  // Runs `corpo` on a thread of its own; false, and nothing started, once
  // `encerrar` ran.
  bool iniciar(std::function<void(std::stop_token)> corpo);
  // Asks every thread to stop, then waits for each.
  void encerrar();

 private:
  std::mutex lock_;
  bool encerrado_ = false;
  std::vector<std::jthread> threads_;
};

// What the state reaches outside itself; tests give their own.
struct ConfigDitado {
  voice::ModelLocation local_modelo = voice::whisper_model_dir();
  // The SHA-256 the downloaded model must have.
  std::string digest{voice::builtin_model_digest()};
  std::function<Resultado<voice::AberturaMicrofone>()> abrir_microfone = [] { return voice::abrir_microfone(); };
  const Clock* relogio = &system_clock();
};

class DitadoState : public std::enable_shared_from_this<DitadoState> {
 public:
  explicit DitadoState(ConfigDitado config = {});
  ~DitadoState();
  DitadoState(const DitadoState&) = delete;
  DitadoState& operator=(const DitadoState&) = delete;

  estado::Guarded<std::unique_ptr<SessaoAtiva>> sessao_ativa;
  const std::shared_ptr<voice::SlotModelo> modelo = std::make_shared<voice::SlotModelo>();
  const voice::ModelLocation local_modelo;
  estado::Guarded<Gravacao> gravacao;
  estado::Guarded<std::optional<std::pair<std::uint64_t, std::uint64_t>>> baixando;
  estado::Guarded<std::optional<std::string>> erro;
  estado::Guarded<EstadoAtalho> atalho;
  std::atomic<bool> carregando{false};
  std::atomic<bool> download_iniciado{false};

  const std::string digest;
  const std::function<Resultado<voice::AberturaMicrofone>()> abrir_microfone;
  const Clock& relogio;
  SaidaDitado emitir;

  // The exit: ends a running session, cuts the events off, then stops the
  // model's threads and waits for them.
  void liberar();

  // Last, so its threads end before anything they use.
  TrabalhosModelo trabalhos_modelo;
};

}  // namespace morvik::ditado
