#pragma once
#include <array>
#include <string>
#include <string_view>

#include "core/base/erro.hpp"

namespace morvik::atualizador {

// A minisign public key: its 8-byte id and the Ed25519 key.
struct ChavePublica {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> chave{};
};

// The build's key setting: the two-line minisign key file ("untrusted
// comment: ..." then the key), Base64-encoded as one text.
Resultado<ChavePublica> ler_chave_publica(std::string_view arquivo_em_base64);

// Checks `conteudo` against the text of a .minisig file: only a prehashed
// ("ED", BLAKE2b-512) signature by this key is accepted, and its global
// signature must cover the signature and a trusted comment that reads
// exactly `comentario_esperado`.
Resultado<void> verificar_assinatura(const ChavePublica& chave, std::string_view conteudo, std::string_view minisig,
                                     std::string_view comentario_esperado);

}  // namespace morvik::atualizador
