/*
 * Supplies the default record, the package names and the URL check for a project's browser
 * settings, as functions without state.
 */
#include "core/workspace/navegador_config.hpp"

#include "core/base/utf8.hpp"

namespace morvik::workspace {

ConfigNavegador default_config_navegador() { return ConfigNavegador{}; }

std::string_view browser_server_package(Servidor servidor) {
  return servidor == Servidor::devtools ? "chrome-devtools-mcp@latest" : "@playwright/mcp@latest";
}

bool is_valid_browser_url(std::string_view url) {
  const bool scheme_and_more = (url.starts_with("http://") && url.size() > 7) ||
                               (url.starts_with("https://") && url.size() > 8);
  if (!scheme_and_more) return false;
  // One white-space-free piece covering the whole text means no white space.
  const auto pieces = split_unicode_whitespace(url);
  return pieces.size() == 1 && pieces.front().size() == url.size();
}

}  // namespace morvik::workspace
