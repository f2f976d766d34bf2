#include "desktop/app/app_context.hpp"

#include <charconv>
#include <stdexcept>

#include "core/base/versao.hpp"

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
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (cursor == end || *cursor != '.') throw std::invalid_argument("invalid version: " + text);
      ++cursor;
    }
    const auto [next, error] = std::from_chars(cursor, end, *fields[i]);
    if (error != std::errc() || next == cursor || *fields[i] < 0)
      throw std::invalid_argument("invalid version: " + text);
    cursor = next;
  }
  if (cursor != end) throw std::invalid_argument("invalid version: " + text);
  return version;
}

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

  context.asset_scope = {"**/.morvik/anexos/**", "**/.zandoreth/anexos/**"};
  context.updater = updater_settings();
  context.package = {"Morvik", parse_semver(std::string(kAppVersion)), "you", "A desktop workspace for coding agents",
                     "app"};
  context.access = build_access_table();
  context.assets = assets;
  return context;
}

janela::AppConfig app_config_from(AppContext context) {
  return {std::move(context.identity), std::move(context.access), context.assets, std::move(context.asset_scope)};
}

}  // namespace morvik::app
