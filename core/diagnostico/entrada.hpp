#pragma once
#include <cstdint>
#include <string>

namespace morvik::diagnostico {

// One process a pane started. (pid, inicio) names the process even when the
// id is reused; (app_pid, app_inicio) names the run of the application.
struct Entrada {
  std::uint32_t pid = 0;
  std::string inicio;
  std::string painel;
  std::uint32_t app_pid = 0;
  std::string app_inicio;

  bool operator==(const Entrada&) const = default;
};

}  // namespace morvik::diagnostico
