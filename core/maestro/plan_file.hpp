#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::maestro {

// The plan file as written, before any value is judged: no trimming, no
// range checks. Optional fields keep "absent" apart from empty or zero.
struct RawTask {
  std::int64_t id = 0;
  std::string titulo{};
  std::string descricao{};
  std::optional<std::string> agente{};
  std::optional<std::string> tipo{};
  std::vector<std::int64_t> depende_de{};
  std::vector<std::string> area{};
  std::optional<std::string> aceite{};
  std::vector<std::string> anexos{};
  std::vector<std::string> recursos{};

  bool operator==(const RawTask&) const = default;
};

struct RawRecurso {
  std::string nome{};
  std::string descricao{};
  std::optional<std::int64_t> simultaneas{};

  bool operator==(const RawRecurso&) const = default;
};

struct RawPlan {
  std::vector<RawTask> tarefas{};
  std::string aceite_final{};
  std::vector<RawRecurso> recursos{};

  bool operator==(const RawPlan&) const = default;
};

// Reads the whole text of `plano.json`. A fault is described in English, the
// JSON reader's own words, ending " at line L column C".
Resultado<RawPlan> read_raw_plan(std::string_view text);

}  // namespace morvik::maestro
