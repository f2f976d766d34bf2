#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::janela {

// One file of the UI, compressed as a raw Brotli stream, under its URL path
// ("/index.html").
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
};

// The UI's files as the build embedded them, sorted by key.
struct EmbeddedAssetRecord {
  std::span<const EmbeddedAsset> files;
};

// The record the build generated for this program.
EmbeddedAssetRecord embedded_ui_assets();

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
};

// Serves the UI's files. Nothing is cached: every request decompresses the
// file again, so the program keeps only the compressed bytes.
class AssetProvider {
 public:
  explicit AssetProvider(EmbeddedAssetRecord record) : record_(record) {}

  // The uncompressed bytes of the file with this exact key.
  std::optional<std::string> get(std::string_view key) const;
  std::vector<std::string_view> keys() const;

  // Answers a request for `path` (the address with the origin removed; a query
  // or fragment may follow): the file found by the fallback chain, else 500.
  AssetResponse serve(std::string_view path) const;

  // The key the fallback chain settles on, or nothing.
  std::optional<std::string> resolve(std::string_view path) const;

 private:
  const EmbeddedAsset* find(std::string_view key) const;
  EmbeddedAssetRecord record_;
};

// %XX sequences decoded; a malformed one is kept as it stands.
std::string percent_decode(std::string_view text);

// The content type from the file's leading bytes where they tell it, else
// from the key's extension.
std::string content_type_for(std::string_view key, std::string_view bytes);

// Raw Brotli stream to bytes; nothing on a corrupt stream.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace morvik::janela
