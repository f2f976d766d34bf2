/*
 * Turns presses, releases and focus changes into "iniciar" and "parar" with a small state machine
 * kept in DitadoState. A press leads to segurado; its release goes back to ocioso after a hold or
 * on to travado after a tap. From travado the next press says "parar" and waits in encerrando for
 * its own release. The word is chosen under the shortcut's lock and emitted once that lock is
 * released.
 */
#include "desktop/ditado/atalho.hpp"

#include "core/base/json.hpp"
#include "core/base/log.hpp"

namespace morvik::ditado {
namespace {

using Fase = EstadoAtalho::Fase;
constexpr const char* kMain = "main";

void emitir_atalho(DitadoState& ditado, std::optional<std::string_view> palavra) {
  if (palavra) ditado.emitir(kEventoAtalho, json::to_text(std::string(*palavra)));
}

}  // namespace

std::optional<std::string_view> soltura_atalho(EstadoAtalho& atalho, std::chrono::steady_clock::time_point agora) {
  switch (atalho.fase) {
    // "parar" already went out with the press that led here, so this release only resets the
    // phase.
    case Fase::encerrando: atalho.fase = Fase::ocioso; return std::nullopt;
    case Fase::segurado:
      if (agora - atalho.pressionado >= kSegurarAtalho) {
        atalho.fase = Fase::ocioso;
        return "parar";
      }
      atalho.fase = Fase::travado;
      return std::nullopt;
    case Fase::ocioso:
    case Fase::travado: return std::nullopt;
  }
  return std::nullopt;
}

void atalho_ditado(janela::App& app, bool focado) {
  const auto ditado = app.managed().get<DitadoState>();
  if (!ditado) return;
  std::optional<std::string_view> palavra;
  if (!focado) palavra = soltura_atalho(*ditado->atalho.lock(), ditado->relogio.steady_now());
  // A failed capture is only logged, so a "parar" caused by losing the focus still goes out.
  if (auto capturado = app.windows().capture_shortcut(kMain, janela::kAtalhoDitado, focado); !capturado) {
    log::warn(kLogDitado, "atalho do ditado ({}): {}", "Ctrl+Shift+Espaço", capturado.error().texto);
  }
  emitir_atalho(*ditado, palavra);
}

void alternar_ditado_janela(janela::App& app, bool pressionado) {
  const auto ditado = app.managed().get<DitadoState>();
  if (!ditado) return;
  const auto janela = app.windows().state(kMain);
  const bool focada = janela && janela->focused;
  // This lock is released before the shortcut's is taken, so the two are never held together here.
  const bool gravando = ditado->gravacao.lock()->ativa;
  std::optional<std::string_view> palavra;
  {
    auto atalho = ditado->atalho.lock();
    const auto agora = ditado->relogio.steady_now();
    if (!pressionado) {
      palavra = soltura_atalho(*atalho, agora);
    } else if (focada && (!gravando || atalho->fase == Fase::ocioso)) {
      *atalho = EstadoAtalho{Fase::segurado, agora};
      // From ocioso a press starts even while the page's own recording runs. With nothing
      // recording, any phase restarts, so one left over from an ended recording cannot block the
      // key.
      palavra = "iniciar";
    } else if (focada && atalho->fase == Fase::travado) {
      atalho->fase = Fase::encerrando;
      palavra = "parar";
    }
    // A press while held (the key's repeat) or while stopping changes nothing.
  }
  emitir_atalho(*ditado, palavra);
}

}  // namespace morvik::ditado
