#pragma once
#include <string>
#include <system_error>

#include "core/base/erro.hpp"

namespace morvik {

// The system's own message for an input/output error, as the user reads it.
std::string erro_io_para_texto(std::error_code erro);

// An operating system error as the system states it: its message, a blank,
// then "(os error N)" with the code.
std::string erro_do_sistema(int codigo);
std::string erro_do_sistema(std::error_code erro);

// The system's message for an error number, as strerror gives it, with the
// kind callers act on.
Erro erro_de_errno(int codigo);

}  // namespace morvik
