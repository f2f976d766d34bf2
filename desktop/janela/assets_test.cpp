/*
 * Runs the provider over a small set of compressed files, and the content type and percent
 * decoding helpers on their own. The provider tests go from request path to key to response,
 * including a table without a main page and one with an undecodable entry. Each table is a named
 * local declared before its provider, because the provider keeps views into it.
 */
#include "desktop/janela/assets.hpp"

#include <gtest/gtest.h>

#include "desktop/janela/test_assets.hpp"

namespace morvik::janela {
namespace {

using namespace std::string_literals;

const std::string kPage = "<!doctype html><html lang=\"pt-BR\"><body><app-root></app-root></body></html>";

// Entries with zero bytes use the s suffix, since a plain literal would be cut at the first zero
// and lose the rest of the signature.
test::TestAssets ui_files() {
  return test::TestAssets({
      {"/index.html", kPage},
      {"/favicon.ico", "\x00\x00\x01\x00\x03\x00"s},
      {"/styles-AB12CD34.css", "body{margin:0}"},
      {"/main-ZX_9-Q1W.js", "import './chunk-K3J4H5G6.js';"},
      {"/chunk-K3J4H5G6.js", "export const x = 1;"},
      {"/fontes/OFL-Geist.txt", "SIL Open Font License"},
      {"/fontes/Geist-Variable.woff2", "wOF2\x00\x01"s},
      {"/media/jetbrains-mono-latin-400-normal-AAAA1111.woff", "wOFF\x00\x01"s},
      {"/pasta com espaço/módulo.js", "export {};"},
      {"/ajuda.html", "<html><body>ajuda</body></html>"},
      {"/docs/index.html", "<!DOCTYPE html><p>docs</p>"},
  });
}

TEST(AssetProvider, FindsFilesThroughTheFallbackChainWithTheirContentTypes) {
  struct Case {
    const char* path;
    const char* key;
    const char* type;
  };
  // "/preferencias" matches no file under its own name, with ".html" or as a folder, so it settles
  // on the main page. "/nada%2" does the same, its broken escape kept as text. "/docs" and
  // "/docs/" must agree because one closing slash is dropped.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html?janela=compartilhar&projeto=7", "/index.html", "text/html"},
      {"/index.html#topo", "/index.html", "text/html"},
      {"/preferencias", "/index.html", "text/html"},
      {"/ajuda", "/ajuda.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/main-ZX_9-Q1W.js", "/main-ZX_9-Q1W.js", "text/javascript"},
      {"/chunk-K3J4H5G6.js/", "/chunk-K3J4H5G6.js", "text/javascript"},
      {"/pasta%20com%20espa%C3%A7o/m%C3%B3dulo.js", "/pasta com espaço/módulo.js", "text/javascript"},
      {"/styles-AB12CD34.css", "/styles-AB12CD34.css", "text/css"},
      {"/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
      {"/fontes/OFL-Geist.txt", "/fontes/OFL-Geist.txt", "text/plain"},
      {"/fontes/Geist-Variable.woff2", "/fontes/Geist-Variable.woff2", "application/font-woff"},
      {"/media/jetbrains-mono-latin-400-normal-AAAA1111.woff", "/media/jetbrains-mono-latin-400-normal-AAAA1111.woff",
       "application/font-woff"},
      {"/nada%2", "/index.html", "text/html"},
  };
  const auto files = ui_files();
  const AssetProvider provider(files.record());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(provider.resolve(c.path), c.key);
    const auto response = provider.serve(c.path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, c.type);
  }
}

TEST(AssetProvider, ServesThePageByteForByte) {
  const auto files = ui_files();
  const AssetProvider provider(files.record());
  EXPECT_EQ(provider.serve("/").body, kPage);
  EXPECT_EQ(provider.get("/fontes/Geist-Variable.woff2"), "wOF2\x00\x01"s);
  // get takes exact keys and has no fallback, whereas serve would answer the same path with the
  // main page.
  EXPECT_EQ(provider.get("/missing"), std::nullopt);
}

TEST(AssetProvider, WithoutAPageAnUnknownPathIsAServerError) {
  // With no "/index.html" the last fallback misses too, so "/other" fails while a file under its
  // exact key is still served.
  const test::TestAssets files(std::map<std::string, std::string>{{"/main.js", "1"}});
  const AssetProvider provider(files.record());
  EXPECT_EQ(provider.serve("/other").status, 500);
  EXPECT_EQ(provider.serve("/main.js").status, 200);
}

TEST(AssetProvider, ACorruptEntryIsAServerError) {
  // The key is found but its bytes do not decompress, so this 500 comes from the second check in
  // serve, not from the lookup.
  const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff};
  const EmbeddedAsset entries[] = {{"/index.html", garbage}};
  const AssetProvider provider({entries});
  EXPECT_EQ(provider.serve("/").status, 500);
}

TEST(ContentType, LeadingBytesWinOverTheExtension) {
  struct Case {
    const char* key;
    std::string bytes;
    const char* type;
  };
  // "/x.js" contains "<html>" only after other text, so the extension decides. "/x.txt" has it
  // right after the byte order mark, so the bytes win. "/x.unknown" is told by neither and gets
  // the general binary type.
  const Case cases[] = {
      {"/x.bin", "\x89PNG\r\n\x1a\nrest", "image/png"},    {"/x", "  <!DOCTYPE HTML><p>", "text/html"},
      {"/x.txt", "\xEF\xBB\xBF<html>", "text/html"},       {"/x.js", "const a = '<html>';", "text/javascript"},
      {"/x.unknown", "plain", "application/octet-stream"}, {"/x.JS", "1", "text/javascript"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(content_type_for(c.key, c.bytes), c.type);
  }
}

TEST(PercentDecode, DecodesValidEscapesAndKeepsBrokenOnes) {
  EXPECT_EQ(percent_decode("a%20b%2Fc"), "a b/c");
  EXPECT_EQ(percent_decode("100%"), "100%");
  // "%zz" has two characters after the sign but no hex digits, and "%4" has only one character
  // left, so each fails a different check.
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  // Two escapes give the two UTF-8 bytes of one letter.
  EXPECT_EQ(percent_decode("%C3%A7"), "ç");
}

}  // namespace
}  // namespace morvik::janela
