#pragma once
// The page's side of the command contract, as the TypeScript of
// web/src/app/ipc/contrato.gerado.ts: every command of the table with the
// types of its arguments and of its answer, the events with their payloads,
// the records and closed names those use, and the refusal texts the page
// recognises by their wording.
#include <span>
#include <string>
#include <string_view>

#include "core/base/erro.hpp"
#include "core/base/evento.hpp"
#include "core/base/idioma.hpp"
#include "desktop/comandos/comandos.hpp"

namespace morvik::contrato {

struct RecusaReconhecida {
  std::string_view nome;  // as the page names it
  Bilingue texto;
};

struct EventoDoContrato {
  std::string_view nome;
  std::string (*tipo)(json::TiposTs& tipos);

  template <class T>
  static constexpr EventoDoContrato de(Evento<T> evento) {
    return {evento.nome, &json::Codec<T>::ts};
  }
};

// Fails naming the first command of the table without a registered body.
Resultado<std::string> contrato_ts(const comandos::Comandos& comandos, std::span<const EventoDoContrato> eventos,
                                   std::span<const RecusaReconhecida> recusas);

}  // namespace morvik::contrato
