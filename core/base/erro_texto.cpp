#include "core/base/erro_texto.hpp"

#include <utility>

namespace morvik {

std::string erro_io_para_texto(std::error_code erro) { return erro.message(); }

std::string erro_para_texto(Erro erro) { return std::move(erro.texto); }

}  // namespace morvik
