#pragma once
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/coordenacao/identidade.hpp"

namespace morvik::coordenacao {

// The `quadro` / `vez` command line: runs one command and returns its exit code
// (0 done, 1 failure, 2 usage; `vez` returns the code of the command it ran).
int run_coordination_command(const std::vector<std::string>& args);

// `vez <recurso> -- <comando...>` once the arguments are split.
int vez_entrada(const std::string& recurso, const std::vector<std::string>& comando);

// The MCP server: one JSON-RPC message per input line, one reply line per
// answered message, flushed after each. Returns when input ends (success) or
// when reading or writing fails (the error).
Resultado<void> mcp_stdio_loop(std::istream& in, std::ostream& out);

}  // namespace morvik::coordenacao
