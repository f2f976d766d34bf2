#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
}  // namespace morvik::janela
