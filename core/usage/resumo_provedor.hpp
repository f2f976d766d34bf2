#pragma once
// The status bar's meter summary: each provider's remaining allowance from
// the newest readings and the warnings of the last day. Only reads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/json.hpp"
#include "core/store/store.hpp"
#include "core/usage/pausa_uso.hpp"

namespace morvik::usage {

struct ProvedorRestante {
  std::string provedor;
  std::optional<double> restante_pct;
  bool operator==(const ProvedorRestante&) const = default;
};

struct AlertaUso {
  std::string provedor;
  std::string janela;  // the window's display label
  std::string limite;
  std::int64_t avisado_em = 0;
  bool operator==(const AlertaUso&) const = default;
};

struct ResumoMedidor {
  std::vector<ProvedorRestante> provedores;
  std::uint32_t alertas = 0;
  std::vector<AlertaUso> avisos;
  bool operator==(const ResumoMedidor&) const = default;
};

// (has a reading, used %) of one provider: the fullest weekly window when a
// weekly one is running, else the fullest current window.
std::pair<bool, double> uso_semanal_provedor(store::Store& store, std::string_view provedor,
                                             const std::vector<store::UsoLeituraRow>& leituras, std::int64_t agora);

// The warnings with their windows' display labels, from the reading of the
// same window when there is one.
std::vector<AlertaUso> collect_meter_lines(const std::vector<store::UsoAvisoRow>& avisos,
                                           const std::vector<store::UsoLeituraRow>& leituras);

// Every provider with stored readings (by name) and the warnings of the last
// 24 hours (newest first); the store's error text when either query fails.
Resultado<ResumoMedidor> resumo_medidor(store::Store& store, std::int64_t agora);

}  // namespace morvik::usage

template <>
struct morvik::json::Record<morvik::usage::ProvedorRestante> {
  using T = morvik::usage::ProvedorRestante;
  static constexpr std::string_view name = "ProvedorRestante";
  static constexpr auto fields = std::tuple{
      json::required("provedor", &T::provedor),
      json::required("restante_pct", &T::restante_pct),
  };
};

template <>
struct morvik::json::Record<morvik::usage::AlertaUso> {
  using T = morvik::usage::AlertaUso;
  static constexpr std::string_view name = "AlertaUso";
  static constexpr auto fields = std::tuple{
      json::required("provedor", &T::provedor),
      json::required("janela", &T::janela),
      json::required("limite", &T::limite),
      json::required("avisado_em", &T::avisado_em),
  };
};

template <>
struct morvik::json::Record<morvik::usage::ResumoMedidor> {
  using T = morvik::usage::ResumoMedidor;
  static constexpr std::string_view name = "ResumoMedidor";
  static constexpr auto fields = std::tuple{
      json::required("provedores", &T::provedores),
      json::required("alertas", &T::alertas),
      json::required("avisos", &T::avisos),
  };
};
