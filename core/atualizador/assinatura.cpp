/*
 * Reads a minisign public key and checks content against a minisign signature, using libsodium.
 * The parsed key feeds the check, which goes from the text's shape to the key id, then to the
 * signature over the content's hash, and then to the global signature over that signature and the
 * trusted comment. The comment is compared with the expected one only after the global signature
 * holds, so the text quoted in that error is one the key really signed. Malformed input shares one
 * message per function, while the later refusals each have their own.
 */
#include "core/atualizador/assinatura.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

#include "core/base/idioma.hpp"

namespace morvik::atualizador {
namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  // A static local is initialised once, even with several threads. sodium_init gives 1 when the
  // library was already set up, hence >= 0 and not == 0.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
  // Four characters carry three bytes; the extra 3 covers the remainder the division drops. Ten
  // characters reserve 9 bytes, and at most 7 are needed.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // With no ignore list and no end pointer, a stray character such as a space or line end makes
  // the whole text fail instead of ending it early.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines of a minisign file, without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Without a line end `end` is npos and the rest of the text is the line. A closing line end
    // adds no empty line: "a\nb\n" gives two.
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string invalid_key_text() { return tr("chave pública de atualização inválida", "invalid update public key"); }
std::string invalid_signature_text() { return tr("assinatura inválida", "invalid signature"); }

}  // namespace

Resultado<ChavePublica> ler_chave_publica(std::string_view arquivo_em_base64) {
  if (!sodium_ready()) return falha(invalid_key_text());
  const auto file = from_base64(arquivo_em_base64);
  if (!file) return falha(invalid_key_text());
  const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return falha(invalid_key_text());
  // A second Base64 layer: the setting decodes to the key file, and the file's second line decodes
  // to the key.
  const auto key = from_base64(lines[1]);
  ChavePublica out;
  // 2 + 8 + 32 = 42 bytes: algorithm mark, id, key. The exact size is settled before the marks are
  // indexed and the copies made. Keys are marked "Ed" even though signatures must be marked "ED".
  if (!key || key->size() != 2 + out.id.size() + out.chave.size() || (*key)[0] != 'E' || (*key)[1] != 'd') {
    return falha(invalid_key_text());
  }
  std::memcpy(out.id.data(), key->data() + 2, out.id.size());
  std::memcpy(out.chave.data(), key->data() + 2 + out.id.size(), out.chave.size());
  return out;
}

Resultado<void> verificar_assinatura(const ChavePublica& chave, std::string_view conteudo, std::string_view minisig,
                                     std::string_view comentario_esperado) {
  if (!sodium_ready()) return falha(invalid_signature_text());
  const auto lines = lines_of(minisig);
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrustedPrefix)) {
    return falha(invalid_signature_text());
  }
  const auto signature = from_base64(lines[1]);
  const auto global = from_base64(lines[3]);
  // 2 + 8 + 64 = 74 bytes; the offsets used below rely on this exact size.
  if (!signature || signature->size() != 2 + chave.id.size() + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES) {
    return falha(invalid_signature_text());
  }
  // The legacy "Ed" form signs the file itself; only the prehashed one is taken.
  if ((*signature)[0] != 'E' || (*signature)[1] != 'D') {
    return falha(tr("assinatura sem pré-hash (formato antigo) recusada", "legacy signature without prehash refused"));
  }
  // Comparing ids only gives a clearer message early; the signature check below is what proves the
  // key.
  if (std::memcmp(signature->data() + 2, chave.id.data(), chave.id.size()) != 0) {
    return falha(tr("assinatura feita com outra chave", "signature made with another key"));
  }
  const unsigned char* sig = signature->data() + 2 + chave.id.size();

  unsigned char digest[crypto_generichash_BYTES_MAX];
  // The full 64-byte output is part of what was signed: BLAKE2b with a shorter output is a
  // different hash, not a prefix of this one.
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(conteudo.data()), conteudo.size(),
                     nullptr, 0);
  if (crypto_sign_verify_detached(sig, digest, sizeof digest, chave.chave.data()) != 0) {
    return falha(tr("assinatura não confere com o arquivo", "signature does not match the file"));
  }

  const std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
  // The global signature covers the 64 raw signature bytes followed by the comment without its
  // prefix; the mark and key id are not part of it.
  std::vector<unsigned char> covered(sig, sig + crypto_sign_BYTES);
  covered.insert(covered.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), covered.data(), covered.size(), chave.chave.data()) != 0) {
    return falha(tr("comentário confiável adulterado", "trusted comment tampered with"));
  }
  if (trusted != comentario_esperado) {
    return falha(tr("comentário confiável não confere: ", "trusted comment does not match: ") + std::string(trusted));
  }
  return {};
}

}  // namespace morvik::atualizador
