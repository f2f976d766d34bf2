#pragma once
#include <brotli/encode.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "desktop/janela/assets.hpp"

namespace morvik::test {}

namespace morvik::janela::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

// An asset record made in a test from plain files, compressed as the build does.
class TestAssets {
 public:
  explicit TestAssets(const std::map<std::string, std::string>& files) {
    for (const auto& [key, content] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
      std::size_t size = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                            reinterpret_cast<std::uint8_t*>(out.data()));
      out.resize(size);
      keys_.push_back(key);
      compressed_.push_back(std::move(out));
    }
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      entries_.push_back(
          {keys_[i], {reinterpret_cast<const std::uint8_t*>(compressed_[i].data()), compressed_[i].size()}});
    }
  }

  EmbeddedAssetRecord record() const { return {entries_}; }

 private:
  std::vector<std::string> keys_;
  std::vector<std::string> compressed_;
  std::vector<EmbeddedAsset> entries_;
};

}  // namespace morvik::janela::test
