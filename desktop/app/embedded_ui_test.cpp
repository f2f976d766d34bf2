/*
 * Reads the embedded UI back through AssetProvider and checks that its files are served, that the
 * start page holds the root element and that the icon is well formed. The icon is parsed by hand,
 * following its directory to each image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "desktop/janela/assets.hpp"

namespace morvik::janela {
namespace {

// The record the build embedded into this program, whichever UI it holds.
TEST(EmbeddedUi, EveryFileDecompressesAndThePageMountsTheRoot) {
  const AssetProvider provider(embedded_ui_assets());
  const auto keys = provider.keys();
  ASSERT_FALSE(keys.empty());
  EXPECT_TRUE(std::ranges::is_sorted(keys));
  for (const auto key : keys) {
    SCOPED_TRACE(key);
    const auto response = provider.serve(key);
    ASSERT_EQ(response.status, 200);
    if (key.ends_with(".js")) {
      EXPECT_EQ(response.content_type, "text/javascript");
    }
  }
  const auto page = provider.serve("/");
  EXPECT_EQ(page.content_type, "text/html");
  EXPECT_NE(page.body.find("<app-root"), std::string::npos);
}

// The page's icon is the application's, drawn from its SVG by the build:
// three 32-bit images, 48, 32 and 16 pixels square, each a PNG.
TEST(EmbeddedUi, ThePageIconHoldsTheApplicationsIconInThreeSizes) {
  const auto icon = AssetProvider(embedded_ui_assets()).serve("/favicon.ico");
  ASSERT_EQ(icon.status, 200);
  EXPECT_EQ(icon.content_type, "image/vnd.microsoft.icon");
  const auto byte = [&](std::size_t at) {
    // Past the end a byte reads as zero, so a short file fails an expectation instead of being
    // read out of bounds.
    return at < icon.body.size() ? static_cast<unsigned char>(icon.body[at]) : 0u;
  };
  const auto word = [&](std::size_t at) { return byte(at) | byte(at + 1) << 8; };
  const auto dword = [&](std::size_t at) { return word(at) | word(at + 2) << 16; };
  ASSERT_EQ(word(4), 3u) << "images in the icon";
  for (std::size_t i = 0; i < 3; ++i) {
    // The header takes 6 bytes and each entry 16, so the entries start at 6, 22 and 38.
    const std::size_t entry = 6 + 16 * i;
    const unsigned size = std::array{48u, 32u, 16u}[i];
    SCOPED_TRACE(size);
    EXPECT_EQ(byte(entry), size);
    EXPECT_EQ(byte(entry + 1), size);
    EXPECT_EQ(word(entry + 6), 32u) << "bits per pixel";
    const std::size_t offset = dword(entry + 12);
    // Stops the test before substr, which throws when the offset lies past the end.
    ASSERT_LE(offset + dword(entry + 8), icon.body.size());
    EXPECT_EQ(icon.body.substr(offset, 8), "\x89PNG\r\n\x1a\n");
    // PNG numbers are big-endian, unlike the icon directory's. Width and height follow the 8-byte
    // signature and the first chunk's length and type, hence 16 and 20.
    const auto png_number = [&](std::size_t at) {
      return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    };
    EXPECT_EQ(png_number(offset + 16), size) << "the image's width";
    EXPECT_EQ(png_number(offset + 20), size) << "the image's height";
  }
}

}  // namespace
}  // namespace morvik::janela
