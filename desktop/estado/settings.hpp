#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/base/erro.hpp"
#include "core/base/idioma.hpp"
#include "core/base/json_ts.hpp"
#include "core/base/json_writer.hpp"
#include "core/store/store.hpp"

namespace morvik::estado {

// The user's display preferences, kept as one JSON value under "settings".
// There is no copy in memory: every read goes to the store.
struct Settings {
  std::string terminalFont = "JetBrains Mono";
  std::uint16_t terminalWeight = 500;
  std::uint8_t terminalSize = 13;
  std::string uiScale = "normal";
  std::string idioma = "sistema";
  Idioma idiomaResolvido = Idioma::pt;  // derived from `idioma` whenever a record is built

  bool operator==(const Settings&) const = default;
};

Settings default_settings();

// Any JSON value to a complete record: each missing, mistyped or refused field
// keeps its default, silently; unknown keys are ignored. Never fails.
Settings settings_from_json(const nlohmann::json& value);

// The compact form with the six keys in order.
std::string serialize_settings(const Settings& settings);

// The stored record, or the defaults when absent, unreadable or not JSON.
Settings load_settings(store::Store& store);

// Stores the record built from `value` and returns it; fails only with the
// store's error, storing nothing.
Resultado<Settings> save_settings(store::Store& store, const nlohmann::json& value);

}  // namespace morvik::estado

template <>
struct morvik::json::Codec<morvik::estado::Settings> {
  static void write(Writer& w, const morvik::estado::Settings& s) { w.raw(morvik::estado::serialize_settings(s)); }
  static std::string ts(TiposTs& tipos);
};
