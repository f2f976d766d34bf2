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
  janela::AccessTable access;
  janela::EmbeddedAssetRecord assets;
};

// The build's settings MORVIK_UPDATE_ENDPOINT and MORVIK_UPDATE_PUBKEY.
UpdaterSettings updater_settings();

// Throws when a fixed value fails to parse, which only a broken build can do.
AppContext build_app_context(janela::EmbeddedAssetRecord assets);

// "1.2.3" and nothing else; throws std::invalid_argument otherwise.
SemVer parse_semver(const std::string& text);

// What each window's page may call of the layer's own services.
janela::AccessTable build_access_table();

janela::AppConfig app_config_from(AppContext context);

}  // namespace morvik::app
