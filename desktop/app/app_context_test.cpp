/*
 * Pins the values built into the application description and the inputs its two parsers accept or
 * refuse. Expected values are written out instead of taken from the code's constants, so changing
 * one means changing it here too.
 */
#include "desktop/app/app_context.hpp"

#include <gtest/gtest.h>

#include "core/plataforma/pastas.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::app {
namespace {

TEST(AppContext, DescribesTheApplicationAndItsMainWindow) {
  // An empty asset record is enough, as the builder only passes it through.
  const auto context = build_app_context({});
  EXPECT_EQ(context.identity.name, "Morvik");
  EXPECT_EQ(context.identity.version, "0.2.5");
  EXPECT_EQ(context.identity.identifier, "com.morvik.app");
  // A new version number has to be entered both here and in the text form above.
  EXPECT_EQ(context.package.version, (SemVer{0, 2, 5}));
  EXPECT_EQ(context.package.name, "Morvik");

  const auto& window = context.main_window;
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Morvik");
  EXPECT_EQ(window.width, 1920);
  EXPECT_EQ(window.height, 1080);
  EXPECT_TRUE(window.center);
  EXPECT_FALSE(window.decorations);
  EXPECT_TRUE(window.resizable && window.visible && window.focus && window.file_drop);
  EXPECT_FALSE(window.zoom_hotkeys);

  EXPECT_EQ(context.asset_scope, (std::vector<std::string>{"**/.morvik/anexos/**", "**/.zandoreth/anexos/**"}));
  EXPECT_EQ(context.updater.windows_install_mode, "passive");
  // One endpoint, a release setting of the build (its form and the key's
  // are checked when the build is configured).
  EXPECT_EQ(context.updater.endpoints.size(), 1u);
}

TEST(AppContext, CarriesTheIconsAndTheDevelopmentAddress) {
  const auto context = build_app_context({});
  EXPECT_EQ(context.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
  // Rendered from the application's drawing: some of it is opaque, some not.
  const auto& icon = context.window_icon;
  // 32 × 32 pixels of four bytes make 4096. Alpha is each pixel's last byte, so the count starts
  // at index 3 and steps by 4; the bounds rule out both a blank icon and one opaque in all 1024
  // pixels.
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.pixels.size(), 4096u);
  std::size_t opaque = 0;
  for (std::size_t i = 3; i < icon.pixels.size(); i += 4) opaque += icon.pixels[i] == 255 ? 1 : 0;
  EXPECT_GT(opaque, 0u);
  EXPECT_LT(opaque, 1024u);

  EXPECT_EQ(context.dev_url, (HttpAddress{"http", "localhost", 4200, "/"}));
  // Only a development build loads its pages from there, and lets them call the program.
  EXPECT_EQ(context.page_origin, "morvik://localhost/");
  // The origin has to survive the conversion too, since this is the configuration the App
  // receives.
  EXPECT_EQ(app_config_from(context).page_origin, "morvik://localhost/");
}

// The folder's name and the identifier come from different modules; if only one changed, the
// application would no longer match its data folder.
TEST(AppContext, TheDataFolderBearsTheIdentifier) {
  const auto folder = plataforma::pasta_de_dados();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->filename(), build_app_context({}).identity.identifier);
}

TEST(SemVerParse, AcceptsOnlyThreeNumbers) {
  EXPECT_EQ(parse_semver("10.0.33"), (SemVer{10, 0, 33}));
  // These cover missing parts, a fourth part, letters, an empty number and a trailing space.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "1.2.x", "a.b.c", "1..3", "1.2.3 "}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parse_semver(bad), std::invalid_argument);
  }
}

TEST(HttpAddressParse, SplitsSchemeHostPortAndPath) {
  EXPECT_EQ(parse_http_address("http://localhost:4200/"), (HttpAddress{"http", "localhost", 4200, "/"}));
  // Without a port, https gives 443, and the query stays in the path.
  EXPECT_EQ(parse_http_address("https://127.0.0.1/a/b?c"), (HttpAddress{"https", "127.0.0.1", 443, "/a/b?c"}));
  EXPECT_EQ(parse_http_address("http://localhost:4200/").text(), "http://localhost:4200/");
  // Among the refusals are a missing scheme, path or host, ports just outside 1 to 65535, and a
  // capital in the host.
  for (const char* bad :
       {"", "localhost:4200/", "ftp://localhost/", "http://localhost:4200", "http://:4200/", "http://localhost:0/",
        "http://localhost:65536/", "http://localhost:42x/", "http://user@localhost/", "http://Localhost/"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parse_http_address(bad), std::invalid_argument);
  }
}

}  // namespace
}  // namespace morvik::app
