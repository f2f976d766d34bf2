/*
 * Writes dictation events as JSON and declares the matching TypeScript type. evento_ditado_json
 * opens the object, lets the Fields visitor write the members of whichever variant is held, and
 * closes it. The TypeScript union is written out by hand, so a change to a key or tag in Fields
 * has to be repeated there.
 */
#include "core/voice/evento_ditado.hpp"

#include <cmath>
#include <typeinfo>

#include "core/base/json_writer.hpp"

namespace morvik::voice {

namespace {

// std::visit needs an overload for each alternative, so a new event without one here does not
// compile.
struct Fields {
  json::Writer& w;

  void operator()(const evento::Parcial& e) const { text("parcial", "texto", e.texto); }
  void operator()(const evento::Trecho& e) const { text("trecho", "texto", e.texto); }
  void operator()(const evento::Vazio&) const { tag("vazio"); }
  void operator()(const evento::Motor& e) const {
    tag("motor");
    w.key("motor");
    w.string(json::enum_name(e.motor));
    w.key("aviso");
    if (e.aviso) {
      w.string(*e.aviso);
    } else {
      // The key is written even without a notice, since the declared type is `string | null` and
      // not an optional member.
      w.null();
    }
  }
  void operator()(const evento::Nivel& e) const {
    tag("nivel");
    w.key("rms");
    // JSON has no notation for infinity or NaN.
    if (std::isfinite(e.rms)) {
      w.f32(e.rms);
    } else {
      w.null();
    }
  }
  void operator()(const evento::Erro& e) const { text("erro", "mensagem", e.mensagem); }
  void operator()(const evento::Fim&) const { tag("fim"); }

  void tag(const char* tipo) const {
    w.key("tipo");
    w.string(tipo);
  }
  void text(const char* tipo, const char* key, const std::string& value) const {
    tag(tipo);
    w.key(key);
    w.string(value);
  }
};

}  // namespace

std::string evento_ditado_json(const EventoDitado& evento) {
  json::Writer w;
  w.begin_object();
  std::visit(Fields{w}, evento);
  w.end_object();
  return w.take();
}

}  // namespace morvik::voice

namespace morvik::json {

std::string Codec<voice::EventoDitado>::ts(TiposTs& tipos) {
  // The declaration is added only when the name could be reserved; the name is returned either
  // way.
  if (tipos.reservar("EventoDitado", typeid(voice::EventoDitado))) {
    // The engine's type is obtained first because its text is spliced into the union.
    const std::string motor = Codec<workspace::Motor>::ts(tipos);
    tipos.declarar("EventoDitado",
                   "export type EventoDitado =\n  | { tipo: 'parcial'; texto: string }\n"
                   "  | { tipo: 'trecho'; texto: string }\n  | { tipo: 'vazio' }\n"
                   "  | { tipo: 'motor'; motor: " +
                       motor +
                       "; aviso: string | null }\n"
                       "  | { tipo: 'nivel'; rms: number | null }\n  | { tipo: 'erro'; mensagem: string }\n"
                       "  | { tipo: 'fim' };");
  }
  return "EventoDitado";
}

}  // namespace morvik::json
