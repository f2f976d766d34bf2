/*
 * Words system errors for the user, from an errno value or a std::error_code, with or without the
 * code number. For errno values it can also build an Erro whose kind callers branch on.
 */
#include "core/base/erro_texto.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace morvik {

std::string erro_io_para_texto(std::error_code erro) { return erro.message(); }

std::string erro_do_sistema(int codigo) { return fmt::format("{} (os error {})", std::strerror(codigo), codigo); }

std::string erro_do_sistema(std::error_code erro) {
  return fmt::format("{} (os error {})", erro.message(), erro.value());
}

Erro erro_de_errno(int codigo) {
  Erro erro{std::strerror(codigo)};
  switch (codigo) {
    case ENOENT: erro.tipo = Erro::Tipo::nao_encontrado; break;
    case EEXIST: erro.tipo = Erro::Tipo::ja_existe; break;
    case EACCES:
    case EPERM: erro.tipo = Erro::Tipo::recusado; break;
    // Other codes keep the default kind, `outro`.
    default: break;
  }
  return erro;
}

}  // namespace morvik
