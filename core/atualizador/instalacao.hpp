#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/atualizador/manifesto.hpp"
#include "core/atualizador/substituicao.hpp"
#include "core/base/erro.hpp"

namespace morvik::atualizador {

// How a release is fetched and installed over the running pair.
struct ConfigDeInstalacao {
  std::string chave_publica;  // the build's key setting (Base64 of the key file)
  ParInstalado par;
  std::size_t tamanho_maximo = std::size_t{512} << 20;  // per file
  std::chrono::seconds parada_maxima{30};               // no byte for this long ends a download
  Renomear renomear = ::rename;
  // Runs the new pair once it is in place; empty: not checked.
  VerificarInicio verificar_inicio;
};

// The check an installed application uses: the new executable run as
// "<exe> --zd-verificar" must load its library and end with 0 within 60 s.
Resultado<void> verificar_novo_par(const ParInstalado& par);

// The trusted comment a file of version `versao` must be signed with:
// "morvik <versao> <file name>".
std::string comentario_confiavel(std::string_view versao, const std::filesystem::path& alvo);

// Downloads both files into memory, verifies both against the key and the
// offered version, and only then replaces the installed pair. Nothing on
// disk changes unless every step before the renames succeeded, and a new pair
// that fails `verificar_inicio` is replaced by the old one again.
Resultado<void> instalar_pacote(const ConfigDeInstalacao& config, const PacoteLinux& pacote, std::string_view versao);

}  // namespace morvik::atualizador
