#pragma once
#include <string>
#include <vector>

#include "desktop/janela/acl.hpp"
#include "desktop/janela/app.hpp"
#include "desktop/janela/assets.hpp"
#include "desktop/janela/window_system.hpp"

namespace morvik::app {

struct SemVer {
  int major = 0, minor = 0, patch = 0;
  auto operator<=>(const SemVer&) const = default;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// An address of the http or https scheme, as its parts.
struct HttpAddress {
  std::string scheme;
  std::string host;
  int port = 0;
  std::string path;  // from the "/" after the host on
  std::string text() const;
  auto operator<=>(const HttpAddress&) const = default;
};

// The updater's settings; the endpoint and the public key are release
// settings of the build.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string windows_install_mode;
};

// Everything the window layer needs to start the application, fixed when
// the program is built: nothing here is read from a file or the environment.
struct AppContext {
  janela::AppInfo identity;
  janela::WindowConfig main_window;
  std::vector<std::string> asset_scope;
  UpdaterSettings updater;
  PackageInfo package;
  // The web project's development server, which a development build loads
  // the page from instead of the embedded files.
  HttpAddress dev_url;
  // Where the windows' pages come from: the application's own origin, or
  // the development server in a development build. Only pages of this
  // origin may call the program.
  std::string page_origin;
  // The packager's icon files, in the packager's order.
  std::vector<std::string> bundle_icons;
  janela::RgbaImage window_icon;
  janela::AccessTable access;
  janela::EmbeddedAssetRecord assets;
};

// The build's settings MORVIK_UPDATE_ENDPOINT and MORVIK_UPDATE_PUBKEY.
UpdaterSettings updater_settings();

// Throws when a fixed value fails to parse, which only a broken build can do.
AppContext build_app_context(janela::EmbeddedAssetRecord assets);

// "1.2.3" and nothing else; throws std::invalid_argument otherwise.
SemVer parse_semver(const std::string& text);

// "http://host:port/path" or the same with https, the port optional and the
// path at least "/"; throws std::invalid_argument otherwise.
HttpAddress parse_http_address(const std::string& text);

// What each window's page may call of the layer's own services.
janela::AccessTable build_access_table();

janela::AppConfig app_config_from(AppContext context);

}  // namespace morvik::app
