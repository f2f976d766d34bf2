/*
 * Plugs layout trees into the record codecs: a tree goes out as the text write_node_json builds,
 * and its TypeScript type is a union tagged by `type`, whose member names have to match the keys
 * that text carries.
 */
#include "core/store/layout_codec.hpp"

#include <typeinfo>

#include "core/base/agent_kind.hpp"
#include "core/store/layout_json.hpp"

namespace morvik::json {

void Codec<store::Node>::write(Writer& w, const store::Node& layout) {
  std::string text;
  text.reserve(128);
  // Built aside, so a tree that fails halfway leaves no partial text in the writer.
  if (auto written = store::write_node_json(layout, text); !written) {
    w.fail(written.error().texto);
    w.null();
    return;
  }
  w.raw(text);
}

std::string Codec<store::Node>::ts(TiposTs& tipos) {
  if (tipos.reservar("Node", typeid(store::Node))) {
    const std::string agente = Codec<AgentKind>::ts(tipos);
    tipos.declarar("Node", "export type Node =\n  | { type: 'pane'; id: string; agent?: " + agente +
                               " }\n  | { type: 'split'; dir: 'row' | 'column'; ratio: number; a: Node; b: Node }\n"
                               "  | { type: 'blocos'; itens: Node[] };");
  }
  return "Node";
}

}  // namespace morvik::json
