#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/workspace/agent_kind.hpp"
#include "desktop/estado/guarded.hpp"
#include "desktop/estado/workspace.hpp"

namespace morvik::estado {

// What an open project takes from its folder: the first pane's agent of its
// projeto.json, the notice it shows while something there is wrong, and
// whether git sees a repository in it.
struct LeituraDoProjeto {
  std::optional<AgentKind> agente_padrao;
  // The file's path and what did not read (or the refusal of what lies under
  // ".morvik"), in the UI language; none when all is well.
  std::optional<std::string> aviso;
  // Whether git has read the folder: until then what it tracks under
  // ".morvik" is not in the notice either.
  bool pelo_git = false;
  // Whether git sees a repository there; none when git did not say, having
  // not read the folder or stopped at its bound.
  std::optional<bool> repositorio;
};

// The whole reading; git runs for it.
LeituraDoProjeto ler_pasta_do_projeto(const std::filesystem::path& project);
// Only the project's file, with no git: what a tab shows until git has read
// its folder.
LeituraDoProjeto ler_arquivo_do_projeto(const std::filesystem::path& project);

// Keeps the project's notice and repository mark as the reading found them;
// a reading without git leaves the project to be read (`por_ler`).
void guardar_leitura(Workspace& ws, std::int64_t id, const LeituraDoProjeto& leitura);

// Reads an open project's folder again, so that a file mended (or broken)
// since shows as it is now; false when the project is not open. The folder
// is read with the workspace lock released (git runs for it), and what was
// read is kept only while the project is still open at that folder.
bool reler_projeto(Guarded<Workspace>& ws, std::int64_t id);

}  // namespace morvik::estado
