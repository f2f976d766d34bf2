#pragma once
#include <filesystem>
#include <string>

#include "core/base/erro.hpp"

namespace morvik::dados {

// Text of `bin/morvik`, the sh shim: runs the executable with --zd-cli and
// every argument it was given.
std::string shell_shim_text(const std::filesystem::path& exe);

// Text of `bin/morvik.cmd`: prefers the executable named by MORVIK_EXE, else
// the one written into it. CRLF line ends.
std::string cmd_shim_text(const std::filesystem::path& exe);

// Writes both shims into `<data folder>/bin`, each only when its text changed.
// Returns the shim folder, or the first error met (then the later shim is not tried).
Resultado<std::filesystem::path> write_cli_shims(const std::filesystem::path& data_folder,
                                                 const std::filesystem::path& exe);

}  // namespace morvik::dados
