#pragma once
// The limits bar's settings: which providers in which order, which are
// hidden, and the refresh interval. Stored under "limites_config".
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/store/store.hpp"

namespace morvik::limites {

struct LimitesConfig {
  std::vector<std::string> ordem{"claude", "codex", "antigravity"};
  std::vector<std::string> ocultos;
  std::uint32_t intervalo_min = 5;
  bool operator==(const LimitesConfig&) const = default;
};

inline constexpr std::string_view kChaveLimitesConfig = "limites_config";

// Repeats dropped (the first stays) from both lists, then each of "claude",
// "codex" and "antigravity" missing from `ordem` appended in that order;
// other ids keep their place. The interval is held to 1..30 minutes.
LimitesConfig normalize_provider_order(LimitesConfig config);

// The stored settings, normalised; the default when there are none or they
// do not parse. A store error is logged and gives the default too.
LimitesConfig ler_limites_config(store::Store& store);

}  // namespace morvik::limites

template <>
struct morvik::json::Record<morvik::limites::LimitesConfig> {
  using T = morvik::limites::LimitesConfig;
  static constexpr std::string_view name = "LimitesConfig";
  static constexpr auto fields = std::tuple{
      json::defaulted("ordem", &T::ordem),
      json::defaulted("ocultos", &T::ocultos),
      json::defaulted("intervalo_min", &T::intervalo_min),
  };
};
