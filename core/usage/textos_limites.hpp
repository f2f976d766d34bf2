#pragma once
// Small texts of the usage-limits display: durations until a window resets,
// the Antigravity quota group names, and the plan name of Codex's rate-limit
// records.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/json_reader.hpp"

namespace morvik::usage {

// Pieces "<count><separator><unit>" for consecutive units from `primeira`
// (0 days, 1 hours, 2 minutes), at most `maximo` and never past minutes.
std::vector<std::string> partes_duracao(const std::array<std::int64_t, 3>& contagens,
                                        const std::array<std::string_view, 3>& unidades, std::string_view separador,
                                        std::size_t primeira, std::size_t maximo);

// The alerts' and tray's duration text in the UI language: "1 d 1 h", "1 h 1 min",
// "0 min" in Portuguese; "1d 1h", "1h 1m", "0m" in English. Negative counts as 0.
std::string texto_duracao(std::int64_t segundos);

// Each count in plain decimal followed at once by its unit, nothing between
// pieces: {{1,"d"},{3,"h"}} gives "1d3h".
std::string formatar_partes_duracao(const std::vector<std::pair<std::int64_t, std::string>>& partes);

// The word with its first character in Unicode upper case (possibly longer)
// and the rest in lower case.
std::string nome_grupo_antigravity(std::string_view palavra);

// The text in full Unicode lower case.
std::string minusculas_unicode(std::string_view texto);

// The text with its first character in full Unicode upper case (possibly
// longer) and the rest as it is.
std::string primeira_maiuscula(std::string_view texto);

// The header's words (split on Unicode white space), each through
// nome_grupo_antigravity.
std::vector<std::string> coletar_grupos_antigravity(std::string_view cabecalho);

// Reads one JSON value of any kind: a string gives its text, anything else is
// read to its end and gives none. False on malformed JSON (the reader's error).
bool desserializar_valor_json(json::Reader& reader, std::optional<std::string>& out);

}  // namespace morvik::usage
