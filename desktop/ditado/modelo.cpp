/*
 * Reports the speech model's state and moves it from download to loaded slot to deletion. Two
 * atomic flags, `download_iniciado` and `carregando`, are claimed by exchange before a thread
 * starts, so concurrent requests yield one download and one load. Whoever claims a flag must see
 * it cleared again when the work fails or cannot start. State events are built afresh from the
 * shared fields, so those are updated before an event is sent.
 */
#include "desktop/ditado/modelo.hpp"

#include <stop_token>

#include "core/base/idioma.hpp"
#include "core/base/json.hpp"
#include "core/base/log.hpp"
#include "core/voice/model_download.hpp"
#include "core/voice/recognition.hpp"

namespace morvik::ditado {

EstadoModelo ditado_modelo(DitadoState& ditado) {
  EstadoModelo estado;
  estado.pronto = voice::whisper_model_installed(ditado.local_modelo);
  // This lock is held to the end, also while `erro` is taken, which fixes the order of the two; a
  // caller must hold neither.
  auto baixando = ditado.baixando.lock();
  if (*baixando) estado.baixando = std::vector<std::uint64_t>{(*baixando)->first, (*baixando)->second};
  estado.bytes = voice::whisper_model_size(ditado.local_modelo);
  estado.erro = *ditado.erro.lock();
  return estado;
}

std::string model_state_to_json(const EstadoModelo& estado) { return json::to_text(estado); }

void emitir_estado_modelo(DitadoState& ditado) {
  ditado.emitir(kEventoModelo, model_state_to_json(ditado_modelo(ditado)));
}

void ProgressoModelo::operator()(std::uint64_t recebidos, std::uint64_t total) {
  // Whole per cent, rounded down: 1 of 200 gives 0, equal to the starting value, so nothing is
  // sent; 2 of 200 gives 1 and is. An unknown total of 0 counts as 0 instead of dividing by it.
  const std::uint64_t percentual = total == 0 ? 0 : recebidos * 100 / total;
  *ditado_.baixando.lock() = std::pair{recebidos, total};
  if (percentual == ultimo_percentual_) return;
  ultimo_percentual_ = percentual;
  emitir_estado_modelo(ditado_);
}

namespace {

// Takes the one load for an installed model not loaded yet.
bool reservar_carga(DitadoState& ditado) {
  if (voice::ler_slot_modelo(*ditado.modelo)) return false;
  if (!voice::whisper_model_installed(ditado.local_modelo)) return false;
  // The exchange returns the old value, so only the caller that found it false gets the load, and
  // with it the duty to have the flag cleared.
  return !ditado.carregando.exchange(true);
}

}  // namespace

void thread_baixar_modelo(DitadoState& ditado, std::stop_token parar) {
  ditado.erro.lock()->reset();
  *ditado.baixando.lock() = std::pair<std::uint64_t, std::uint64_t>{0, voice::builtin_model_size};
  emitir_estado_modelo(ditado);
  ProgressoModelo progresso(ditado);
  const auto baixado = voice::fetch_whisper_model(
      ditado.local_modelo, voice::whisper_model_url(), ditado.digest,
      [&progresso](std::uint64_t recebidos, std::uint64_t total) { progresso(recebidos, total); }, parar);
  ditado.baixando.lock()->reset();
  if (!baixado) {
    log::warn(kLogDitado, "download do modelo falhou: {}", baixado.error().texto);
    *ditado.erro.lock() = baixado.error().texto;
    // Cleared only on failure, so a new request can try again. After a success it stays set until
    // the model is deleted.
    ditado.download_iniciado = false;
  }
  emitir_estado_modelo(ditado);
  // Loaded on this thread: a thread started from here could start after the
  // threads were stopped.
  if (baixado && !parar.stop_requested() && reservar_carga(ditado)) thread_carregar_modelo(ditado);
}

void thread_carregar_modelo(DitadoState& ditado) {
  auto contexto = voice::load_whisper(voice::whisper_model_path(ditado.local_modelo).string());
  if (contexto) {
    voice::gravar_slot_modelo(*ditado.modelo, std::make_shared<voice::ReconhecedorWhisper>(std::move(*contexto)));
  } else {
    log::warn(kLogDitado, "modelo do Whisper não carregou: {}", contexto.error().texto);
  }
  // Cleared last, after the slot is filled, so a load is never reported over before its result is
  // in place.
  ditado.carregando = false;
}

void carregar_modelo_ditado(DitadoState& ditado) {
  if (!reservar_carga(ditado)) return;
  // Refused once the exit has closed the threads; the claim is then given back, since no load will
  // clear it.
  if (!ditado.trabalhos_modelo.iniciar([&ditado](std::stop_token) { thread_carregar_modelo(ditado); })) {
    ditado.carregando = false;
  }
}

void ditado_modelo_baixar(DitadoState& ditado) {
  if (voice::whisper_model_installed(ditado.local_modelo)) {
    carregar_modelo_ditado(ditado);
    return;
  }
  if (ditado.download_iniciado.exchange(true)) return;
  if (!ditado.trabalhos_modelo.iniciar([&ditado](std::stop_token parar) { thread_baixar_modelo(ditado, parar); })) {
    ditado.download_iniciado = false;
  }
}

Resultado<void> ditado_modelo_apagar(DitadoState& ditado) {
  const bool usa_whisper = ditado.gravacao.lock()->usa_whisper;
  const bool baixando = ditado.baixando.lock()->has_value();
  // The download thread marks `baixando` only once it runs; a model started
  // but not yet installed is as busy as one downloading.
  const bool download_pendente = ditado.download_iniciado && !voice::whisper_model_installed(ditado.local_modelo);
  if (baixando || download_pendente || usa_whisper || ditado.carregando) {
    return falha(tr("o modelo está em uso", "the model is in use"));
  }
  // The file goes first: if that fails, the loaded model and the flags stay as they were.
  if (auto apagado = voice::delete_whisper_model(ditado.local_modelo); !apagado) return apagado;
  voice::gravar_slot_modelo(*ditado.modelo, nullptr);
  ditado.download_iniciado = false;
  emitir_estado_modelo(ditado);
  return {};
}

}  // namespace morvik::ditado
