/*
 * Reads the settings from the store and brings them to one normal form. The defaults stand in when
 * reading or parsing fails, while a stored value goes through the same normalising step that
 * saving uses, so both follow one rule.
 */
#include "desktop/limites/limites_config.hpp"

#include <algorithm>

#include "core/base/log.hpp"

namespace morvik::limites {
namespace {

void keep_first(std::vector<std::string>& ids) {
  std::vector<std::string> kept;
  for (auto& id : ids) {
    // The search comes before the move, so it compares an id that is still whole.
    if (std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(std::move(id));
  }
  ids = std::move(kept);
}

}  // namespace

LimitesConfig normalize_provider_order(LimitesConfig config) {
  keep_first(config.ordem);
  for (const char* known : {"claude", "codex", "antigravity"}) {
    if (std::find(config.ordem.begin(), config.ordem.end(), known) == config.ordem.end()) {
      config.ordem.emplace_back(known);
    }
  }
  keep_first(config.ocultos);
  config.intervalo_min = std::clamp<std::uint32_t>(config.intervalo_min, 1, 30);
  return config;
}

LimitesConfig ler_limites_config(store::Store& store) {
  const auto stored = store.get_app_state(kChaveLimitesConfig);
  if (!stored) {
    log::warn("app_lib::limites", "limites: não li a configuração ({}); usando o padrão", stored.error().texto);
    return {};
  }
  // The outer result carries a store error, the inner optional a key with no value.
  if (!*stored) return {};
  auto config = json::from_text<LimitesConfig>(**stored);
  if (!config) return {};
  return normalize_provider_order(std::move(*config));
}

}  // namespace morvik::limites
