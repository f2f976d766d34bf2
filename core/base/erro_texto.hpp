#pragma once
#include <string>
#include <system_error>

#include "core/base/erro.hpp"

namespace morvik {

// The system's own message for an input/output error, as the user reads it.
std::string erro_io_para_texto(std::error_code erro);

// The display text of an application error.
std::string erro_para_texto(Erro erro);

}  // namespace morvik
