#pragma once
// An event a page listens to, named once beside the code that emits it. `T`
// is what it carries as the page reads it (SemCarga: null); the page's
// contract takes the payload's type from it.
#include <string>
#include <string_view>

#include "core/base/json_record.hpp"

namespace morvik {

template <class T>
struct Evento {
  std::string_view nome;

  // Emitters take the name, so an emit site passes the constant itself.
  constexpr operator std::string_view() const { return nome; }
};

// The payload of an event that says only that something happened.
struct SemCarga {};

}  // namespace morvik

template <>
struct morvik::json::Codec<morvik::SemCarga> {
  static void write(Writer& w, SemCarga) { w.null(); }
  static std::string ts(TiposTs&) { return "null"; }
};
