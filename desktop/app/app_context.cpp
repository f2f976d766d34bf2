/*
 * Assembles the fixed description the program starts from: identity, main window, page origin,
 * icons, updater settings and access table. The address and the version pass through strict
 * parsers that throw, so a malformed built-in value stops the start instead of being carried on.
 * Once the window-related parts have been read, `app_config_from` moves the rest into the form the
 * App takes.
 */
#include "desktop/app/app_context.hpp"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "core/base/versao.hpp"
#include "desktop/app/icone/window_icon.hpp"

#ifndef MORVIK_DEV_SERVER
// Used only when the build defines no value of its own; 0 makes the page come from the
// application's own origin.
#define MORVIK_DEV_SERVER 0
#endif
#ifndef MORVIK_UPDATE_ENDPOINT
#define MORVIK_UPDATE_ENDPOINT ""
#endif
#ifndef MORVIK_UPDATE_PUBKEY
#define MORVIK_UPDATE_PUBKEY ""
#endif

namespace morvik::app {

SemVer parse_semver(const std::string& text) {
  SemVer version;
  int* fields[] = {&version.major, &version.minor, &version.patch};
  const char* cursor = text.data();
  const char* end = text.data() + text.size();
  // From the second number on a dot is required first. "1..3" fails in the second round: the dot
  // is consumed, then no digit follows.
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (cursor == end || *cursor != '.') throw std::invalid_argument("invalid version: " + text);
      ++cursor;
    }
    const auto [next, error] = std::from_chars(cursor, end, *fields[i]);
    // `from_chars` accepts a minus sign, so "1.-2.3" is stopped by the check for negatives. A
    // number too large for an int comes back as an error.
    if (error != std::errc() || next == cursor || *fields[i] < 0)
      throw std::invalid_argument("invalid version: " + text);
    cursor = next;
  }
  if (cursor != end) throw std::invalid_argument("invalid version: " + text);
  return version;
}

HttpAddress parse_http_address(const std::string& text) {
  const auto invalid = [&] { return std::invalid_argument("invalid address: " + text); };
  HttpAddress address;
  const auto separator = text.find("://");
  if (separator == std::string::npos) throw invalid();
  address.scheme = text.substr(0, separator);
  if (address.scheme != "http" && address.scheme != "https") throw invalid();
  const auto host_begin = separator + 3;
  const auto path_begin = text.find('/', host_begin);
  if (path_begin == std::string::npos) throw invalid();
  std::string_view authority(text.data() + host_begin, path_begin - host_begin);
  // The scheme's default stands unless a port follows the host and overwrites it.
  address.port = address.scheme == "http" ? 80 : 443;
  if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    const auto digits = authority.substr(colon + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), address.port);
    // "42x" stops before the end of the digits, and 65536 fits an int, so both the end and the
    // range need checking.
    if (error != std::errc() || end != digits.data() + digits.size() || address.port < 1 || address.port > 65535)
      throw invalid();
    authority = authority.substr(0, colon);
  }
  // Checked after the port is cut off, so a further colon is refused, as are capitals and the "@"
  // of a user name.
  if (authority.empty() ||
      authority.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") != std::string_view::npos)
    throw invalid();
  address.host = std::string(authority);
  address.path = text.substr(path_begin);
  return address;
}

std::string HttpAddress::text() const { return scheme + "://" + host + ":" + std::to_string(port) + path; }

UpdaterSettings updater_settings() { return {{MORVIK_UPDATE_ENDPOINT}, MORVIK_UPDATE_PUBKEY, "passive"}; }

AppContext build_app_context(janela::EmbeddedAssetRecord assets) {
  AppContext context;
  context.identity = {"Morvik", std::string(kAppVersion), "com.morvik.app"};

  auto& window = context.main_window;
  window.label = "main";
  window.url = "index.html";
  window.title = "Morvik";
  window.width = 1920;
  window.height = 1080;
  window.center = true;
  window.decorations = false;
  window.resizable = true;
  window.visible = true;
  window.focus = true;
  window.file_drop = true;
  window.zoom_hotkeys = false;

  // The leading "**" matches at any depth, so the patterns need no project location.
  context.asset_scope = {"**/.morvik/anexos/**", "**/.zandoreth/anexos/**"};
  context.dev_url = parse_http_address("http://localhost:4200/");
  context.page_origin = MORVIK_DEV_SERVER ? context.dev_url.text() : std::string(janela::kAppOrigin);
  context.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                          "icons/icon.ico"};
  context.updater = updater_settings();
  // Parsed from the same constant as the identity's version, so the two cannot differ.
  context.package = {"Morvik", parse_semver(std::string(kAppVersion)), "you", "A desktop workspace for coding agents",
                     "app"};
  context.access = build_access_table();
  context.window_icon = default_window_icon();
  context.assets = assets;
  return context;
}

// Takes the context by value and moves its parts out. A caller that gives its context away must
// first copy the window configuration and whatever else it still needs.
janela::AppConfig app_config_from(AppContext context) {
  return {std::move(context.identity), std::move(context.access), context.assets, std::move(context.asset_scope),
          std::move(context.page_origin)};
}

}  // namespace morvik::app
