#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/erro.hpp"
#include "core/rede/http_client.hpp"

namespace morvik::atualizador {

// An address the updater may fetch: https, or plain http to this machine only
// (127.0.0.0/8, localhost, [::1]); no user part.
bool endereco_permitido(std::string_view url);
// The same rule as an error naming the address.
Resultado<void> exigir_endereco_permitido(std::string_view url);

// The whole body of a 2xx answer in memory, grown as bytes arrive. The
// address, and each one a redirect leads to, must be `endereco_permitido`
// before anything is asked of it. More than `tamanho_maximo` bytes, announced
// or received, ends the download. A time limit that passes gives
// "tempo esgotado" / "timed out".
Resultado<std::string> baixar_em_memoria(rede::HttpClient& client, const std::string& url, std::size_t tamanho_maximo);

}  // namespace morvik::atualizador
