/*
 * Answers UI requests from a sorted table of Brotli-compressed files. A request path is cut,
 * decoded and tried under several keys until one is in the table; that file is then decompressed,
 * and its content type is read from the plain bytes or, failing that, from the key. Lookup is a
 * binary search, so the table must be sorted by key. The provider holds only views, so the table's
 * storage must outlive it.
 */
#include "desktop/janela/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace morvik::janela {
namespace {

bool starts_with_bytes(std::string_view bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && bytes.substr(0, magic.size()) == magic;
}

// Only the text is lowered, so the prefix must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool looks_like_html(std::string_view bytes) {
  // A UTF-8 byte order mark and leading white space may come before the markup, so both are
  // skipped before the tags are compared.
  if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  while (!bytes.empty() && std::isspace(static_cast<unsigned char>(bytes.front()))) bytes.remove_prefix(1);
  return starts_with_ignoring_case(bytes, "<!doctype html") || starts_with_ignoring_case(bytes, "<html");
}

std::optional<std::string_view> type_from_magic(std::string_view bytes) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes. As a plain C string the last signature would end at its
  // first byte, become empty and match every file.
  if (starts_with_bytes(bytes, "wOFF") || starts_with_bytes(bytes, "wOF2") || starts_with_bytes(bytes, "OTTO") ||
      starts_with_bytes(bytes, "\x00\x01\x00\x00"sv)) {
    return "application/font-woff";
  }
  if (starts_with_bytes(bytes, "\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with_bytes(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
  if (starts_with_bytes(bytes, "GIF87a") || starts_with_bytes(bytes, "GIF89a")) return "image/gif";
  // A RIFF file names its format in bytes 8 to 11, after a four-byte length, so twelve bytes are
  // needed before the check can be made.
  if (bytes.size() >= 12 && starts_with_bytes(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  if (looks_like_html(bytes)) return "text/html";
  return std::nullopt;
}

std::string_view type_from_extension(std::string_view key) {
  struct Row {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Row, 18> kTypes{{
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"html", "text/html"},
      {"htm", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"txt", "text/plain"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"woff", "application/font-woff"},
      {"woff2", "application/font-woff"},
      {"wasm", "application/wasm"},
  }};
  const auto slash = key.rfind('/');
  // Only the last path segment is searched for a dot, so "/v1.2/readme" has no extension instead
  // of "2/readme".
  const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string extension(name.substr(dot + 1));
  // The table is in lower case, so "x.JS" finds the "js" row. The unsigned char parameter keeps
  // bytes above 127 valid for tolower.
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& row : kTypes) {
    if (row.extension == extension) return row.type;
  }
  return "application/octet-stream";
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a "%" with fewer than two characters after it is
    // copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // For "%C3" this is 12 * 16 + 3 = 195, one byte of a UTF-8 character; the next escape
        // supplies the other.
        out.push_back(static_cast<char>(high * 16 + low));
        // The loop's own step passes the third character. Output is not scanned again, so "%2520"
        // becomes "%20" and not a space.
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string content_type_for(std::string_view key, std::string_view bytes) {
  if (const auto type = type_from_magic(bytes)) return std::string(*type);
  return std::string(type_from_extension(key));
}

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  std::array<std::uint8_t, 1 << 16> buffer{};
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // All the input is handed over at the start, so the loop goes on only while the 64 KiB buffer
  // fills up. A truncated stream asks for more input instead, which ends the loop and counts as a
  // failure.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    // available_out is what the decoder left unused, so the difference is the number of bytes
    // written in this round.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // Bytes left over after a complete stream also make the entry corrupt.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

const EmbeddedAsset* AssetProvider::find(std::string_view key) const {
  const auto it = std::ranges::lower_bound(record_.files, key, {}, &EmbeddedAsset::key);
  if (it == record_.files.end() || it->key != key) return nullptr;
  // The pointer leads into the record's own storage and stays valid only as long as that does.
  return &*it;
}

std::optional<std::string> AssetProvider::get(std::string_view key) const {
  const auto* asset = find(key);
  if (asset == nullptr) return std::nullopt;
  return brotli_decompress(asset->brotli);
}

std::vector<std::string_view> AssetProvider::keys() const {
  std::vector<std::string_view> out;
  out.reserve(record_.files.size());
  for (const auto& file : record_.files) out.push_back(file.key);
  return out;
}

std::optional<std::string> AssetProvider::resolve(std::string_view path) const {
  // Query and fragment go before decoding, so "%3F" in a file name is not taken for the start of a
  // query.
  path = path.substr(0, path.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  std::string candidate = decoded.empty() ? std::string("index.html") : decoded;
  if (candidate.starts_with('/')) candidate.erase(0, 1);
  // The order sets the priority: "/docs/" becomes "docs" and tries "/docs", "/docs.html" and
  // "/docs/index.html". The closing "index.html" gives any other address the main page, so a
  // missing script also yields that page and not an error.
  const std::string candidates[] = {candidate, candidate + ".html", candidate + "/index.html", "index.html"};
  for (const auto& name : candidates) {
    const std::string key = "/" + name;
    if (find(key) != nullptr) return key;
  }
  return std::nullopt;
}

AssetResponse AssetProvider::serve(std::string_view path) const {
  const auto key = resolve(path);
  // Reached only if the table has no "/index.html", since that is the last key tried.
  if (!key) return {500, "text/plain", "asset not found"};
  auto bytes = get(*key);
  if (!bytes) return {500, "text/plain", "asset is corrupt"};
  AssetResponse response;
  // The type must be worked out before the next line moves the bytes away.
  response.content_type = content_type_for(*key, *bytes);
  response.body = std::move(*bytes);
  return response;
}

}  // namespace morvik::janela
