#pragma once
// The speech model as the page sees it, and getting it ready: the state
// record and its event, the three model commands, the download thread with
// its progress and the load thread that fills the model slot.
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/evento.hpp"
#include "core/base/json_record.hpp"
#include "desktop/ditado/ditado_state.hpp"

namespace morvik::ditado {

// "pronto": the file and its marker exist (loaded or not); "baixando": [done,
// total] while a download runs; "bytes": the file's size; "erro": the last
// failed download.
struct EstadoModelo {
  bool pronto = false;
  std::optional<std::vector<std::uint64_t>> baixando;
  std::uint64_t bytes = 0;
  std::optional<std::string> erro;
};
inline constexpr Evento<EstadoModelo> kEventoModelo{"ditado://modelo"};

EstadoModelo ditado_modelo(DitadoState& ditado);
std::string model_state_to_json(const EstadoModelo& estado);
void emitir_estado_modelo(DitadoState& ditado);

// Loads an installed model, else starts the one download; returns at once.
void ditado_modelo_baixar(DitadoState& ditado);
// Starts the one load thread when the model is installed and not loaded.
void carregar_modelo_ditado(DitadoState& ditado);
// Refused while a download was started for a model not yet installed, a
// download runs, a recording uses the model or a load runs.
Resultado<void> ditado_modelo_apagar(DitadoState& ditado);

// The download's progress callback: keeps the progress current and sends the
// state only when the whole percentage changes.
class ProgressoModelo {
 public:
  explicit ProgressoModelo(DitadoState& ditado) : ditado_(ditado) {}
  void operator()(std::uint64_t recebidos, std::uint64_t total);

 private:
  DitadoState& ditado_;
  std::uint64_t ultimo_percentual_ = 0;
};

// The bodies of the two threads, run on the thread that calls them. The
// download loads the model once it is installed, unless told to stop.
void thread_baixar_modelo(DitadoState& ditado, std::stop_token parar);
void thread_carregar_modelo(DitadoState& ditado);

}  // namespace morvik::ditado

template <>
struct morvik::json::Record<morvik::ditado::EstadoModelo> {
  using T = morvik::ditado::EstadoModelo;
  static constexpr std::string_view name = "EstadoModelo";
  static constexpr auto fields = std::tuple{required("pronto", &T::pronto), optional("baixando", &T::baixando),
                                            required("bytes", &T::bytes), optional("erro", &T::erro)};
};
