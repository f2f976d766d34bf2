/*
 * Runs the key reader and the signature check on keys and signatures from the MinisignKey helper,
 * changing one detail per case and comparing the error text exactly. Both tests first set the
 * global language, since the expected texts are the English ones.
 */
#include "core/atualizador/assinatura.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "tests/support/minisign_key.hpp"

namespace morvik::atualizador {
namespace {

// Rebuilds the text with the line at the zero-based `index` swapped. Each line gets a line end,
// even a last one that had none; a text already ending in one gains no extra line.
std::string replace_line(const std::string& text, int index, const std::string& line) {
  std::string out;
  std::size_t start = 0;
  for (int i = 0; start < text.size(); ++i) {
    const auto end = text.find('\n', start);
    out += i == index ? line : text.substr(start, end - start);
    out += '\n';
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

TEST(Assinatura, AcceptsOnlyAPrehashedSignatureOfThisKeyOverTheExpectedComment) {
  set_global_language(true);
  const test::MinisignKey key;
  const test::MinisignKey other;
  const auto chave = ler_chave_publica(key.public_key_setting());
  ASSERT_TRUE(chave) << chave.error().texto;
  // The literal is split because a hex escape takes every hex digit after it, and the E of "ELF"
  // is one.
  const std::string content =
      "\x7f"
      "ELF and more bytes";
  const std::string comment = "morvik 0.3.0 morvik";
  const std::string good = key.sign(content, comment);

  // The cases stop at different stages. The other key fails on its id, before any cryptography.
  // Another version or file name passes both signatures and fails only the final comparison. The
  // edited comment, one trailing space longer, must already fail the global signature, so its
  // error differs from a plain mismatch.
  const struct {
    const char* name;
    std::string content;
    std::string minisig;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"the signed file", content, good, nullptr},
      {"one byte changed", std::string(content).replace(3, 1, "x"), good, "signature does not match the file"},
      {"signed by another key", content, other.sign(content, comment), "signature made with another key"},
      {"legacy form", content, key.sign(content, comment, true), "legacy signature without prehash refused"},
      {"another version", content, key.sign(content, "morvik 0.2.9 morvik"),
       "trusted comment does not match: morvik 0.2.9 morvik"},
      {"another file", content, key.sign(content, "morvik 0.3.0 libmorvik-desktop.so"),
       "trusted comment does not match: morvik 0.3.0 libmorvik-desktop.so"},
      {"comment edited after signing", content, replace_line(good, 2, "trusted comment: morvik 0.3.0 morvik "),
       "trusted comment tampered with"},
      {"not a signature", content, "hello\n", "invalid signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verified = verificar_assinatura(*chave, c.content, c.minisig, comment);
    if (!c.error) {
      EXPECT_TRUE(verified) << verified.error().texto;
    } else {
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error().texto, c.error);
    }
  }
}

TEST(Assinatura, RefusesAMissingOrMalformedKeySetting) {
  set_global_language(true);
  const test::MinisignKey key;
  const std::string setting = key.public_key_setting();
  // minisign writes the key id in its comment without leading zeros, so the
  // length varies from key to key; the cut below must fall inside it.
  ASSERT_GT(setting.size(), 140u);
  // 100 is a multiple of 4, so the cut setting is still well-formed Base64 and decodes to 75
  // bytes; what gets refused is the shortened key file inside it.
  for (const std::string& bad : {std::string(), std::string("not base64!"), setting.substr(0, 100),
                                 std::string("dW50cnVzdGVkIGNvbW1lbnQ6IHgKYWJj")}) {
    SCOPED_TRACE(bad);
    const auto chave = ler_chave_publica(bad);
    ASSERT_FALSE(chave);
    EXPECT_EQ(chave.error().texto, "invalid update public key");
  }
}

}  // namespace
}  // namespace morvik::atualizador
