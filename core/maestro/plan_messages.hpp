/*
 * Builds the failure results of the plan checks, so that a message used in more than one place
 * keeps one wording.
 */
#pragma once
// Message helpers shared by the plan checks; not part of the public face.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/erro.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"

namespace morvik::maestro::plan_messages {

template <typename... Args>
inline std::unexpected<Erro> fail(const char* pt, const char* en, Args&&... args) {
  // The format is picked at run time, hence fmt::runtime, and the compiler can't check its
  // placeholders. Both texts must take the same arguments in the same order.
  return falha(fmt::format(fmt::runtime(tr(pt, en)), std::forward<Args>(args)...));
}

inline bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

inline std::unexpected<Erro> bad_simultaneas(const std::string& nome, std::int64_t value) {
  return fail("recurso {}: simultâneas {} inválido (use um inteiro a partir de 1)",
              "resource {}: invalid simultaneous count {} (use an integer starting at 1)", nome, value);
}

}  // namespace morvik::maestro::plan_messages
