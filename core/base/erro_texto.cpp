#include "core/base/erro_texto.hpp"

#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace morvik {

std::string erro_io_para_texto(std::error_code erro) { return erro.message(); }

std::string erro_do_sistema(int codigo) { return fmt::format("{} (os error {})", std::strerror(codigo), codigo); }

std::string erro_do_sistema(std::error_code erro) {
  return fmt::format("{} (os error {})", erro.message(), erro.value());
}

std::string erro_para_texto(Erro erro) { return std::move(erro.texto); }

}  // namespace morvik
