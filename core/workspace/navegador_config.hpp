#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_record.hpp"

namespace morvik::workspace {

// A browser server handed to a project's agents.
enum class Servidor { devtools, playwright };

// The browser tools of a project's agents.
struct ConfigNavegador {
  bool ligado = false;
  std::vector<Servidor> servidores{Servidor::devtools};  // order and repeats as given
  std::string url = "http://localhost:3000";
  bool manterLogin = false;

  bool operator==(const ConfigNavegador&) const = default;
};

ConfigNavegador default_config_navegador();

// The package `npx` runs for the server.
std::string_view browser_server_package(Servidor servidor);

// "http://" or "https://" (exact case) followed by at least one character, and
// no Unicode white space anywhere. Host, port and path are not checked.
bool is_valid_browser_url(std::string_view url);

}  // namespace morvik::workspace

template <>
struct morvik::json::Enum<morvik::workspace::Servidor> {
  static constexpr std::string_view name = "Servidor";
  using T = morvik::workspace::Servidor;
  static constexpr std::array<EnumName<T>, 2> names{{{"devtools", T::devtools}, {"playwright", T::playwright}}};
};

// All four keys always written; a key missing on reading keeps its default.
// The reading does not apply the url rule: the users of the record do.
template <>
struct morvik::json::Record<morvik::workspace::ConfigNavegador> {
  using T = morvik::workspace::ConfigNavegador;
  static constexpr std::string_view name = "ConfigNavegador";
  static constexpr auto fields = std::tuple{
      defaulted("ligado", &T::ligado),
      defaulted("servidores", &T::servidores),
      defaulted("url", &T::url),
      defaulted("manterLogin", &T::manterLogin),
  };
};
