#pragma once
#include <optional>
#include <string>
#include <variant>

#include "core/base/json_record.hpp"
#include "core/workspace/ditado_motor.hpp"

namespace morvik::voice {

// What a dictation session reports to the user interface.
namespace evento {
struct Parcial {
  std::string texto;  // provisional text; no engine here produces it
  bool operator==(const Parcial&) const = default;
};
struct Trecho {
  std::string texto;
  bool operator==(const Trecho&) const = default;
};
struct Vazio {
  bool operator==(const Vazio&) const = default;
};
struct Motor {
  workspace::Motor motor = workspace::Motor::whisper;
  std::optional<std::string> aviso;
  bool operator==(const Motor&) const = default;
};
struct Nivel {
  float rms = 0.0f;
  bool operator==(const Nivel&) const = default;
};
struct Erro {
  std::string mensagem;
  bool operator==(const Erro&) const = default;
};
struct Fim {
  bool operator==(const Fim&) const = default;
};
}  // namespace evento

using EventoDitado = std::variant<evento::Parcial, evento::Trecho, evento::Vazio, evento::Motor, evento::Nivel,
                                  evento::Erro, evento::Fim>;

// The event as a compact JSON object tagged by "tipo"; a level that is not
// finite is written as null.
std::string evento_ditado_json(const EventoDitado& evento);

}  // namespace morvik::voice

template <>
struct morvik::json::Codec<morvik::voice::EventoDitado> {
  static void write(Writer& w, const voice::EventoDitado& evento) { w.raw(voice::evento_ditado_json(evento)); }
  static std::string ts(TiposTs& tipos);
};
