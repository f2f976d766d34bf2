#pragma once
#include <string>
#include <string_view>

namespace morvik::coordenacao {

// Replaces each control or invisible formatting character (C0, DEL and C1,
// zero-width and direction marks, line and paragraph separators, direction
// embeddings, overrides and isolates, the byte-order mark) by one space, so
// text an agent supplied can never break a line or reorder what follows it.
std::string limpar_controles(std::string_view text);

// limpar_controles, then Unicode white space trimmed at both ends.
std::string limpar_e_aparar(std::string_view text);

}  // namespace morvik::coordenacao
