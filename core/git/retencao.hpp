#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/erro.hpp"
#include "core/git/processo.hpp"
#include "core/git/programas_configurados.hpp"

// Until the user allowed them, the programs a project's repository names
// (`programas_configurados`) are held back on every git call Morvik makes in
// the project's folders, whatever module makes it: git_command asks here.
namespace morvik::git {

// Whether the user allowed these programs, as `linhas_dos_programas` shows
// them; asked of what the project lists and of what the folder lists. It is
// called with no lock of the caller's held, so it must take none that a git
// caller may hold: decide from what it was given.
using ProgramasPermitidos = std::function<bool(const std::vector<std::string>& linhas)>;

// The answers the user gave, where they outlive the process: each project
// folder that has one, with it. An answer belongs to the project's
// repository: it covers every folder of that repository (the same common git
// folder), the folder above a subfolder project and the repository's other
// worktrees alike, as far as what they list is what the project lists, or
// lies in what the user allowed (a worktree made before the project's
// content changed holds what was allowed then). Asked on each call whose
// repository names programs, so the first call after a start runs by what
// the user answered, whichever screen asked. Called with no lock of the
// caller's held.
using RespostasGuardadas = std::function<std::vector<std::pair<std::filesystem::path, ProgramasPermitidos>>()>;

// Where the hold finds the answers, set by whoever keeps them before the
// first git call; until then nothing is allowed. Thread: any.
void buscar_respostas_em(RespostasGuardadas respostas);

// The answers that let a repository's git run as the user's own git does,
// where they outlive the process, as `RespostasGuardadas` gives them; each
// one's predicate is handed the lines the project lists now (none where the
// repository names nothing). Set before the first git call. Thread: any.
void buscar_respostas_como_o_seu_em(RespostasGuardadas respostas);

// Whether an answer letting the folder's git run as the user's own would
// change how it runs: it runs under the barrier, the user's own
// configuration asks for something the barrier bounds, and no such answer
// covers it yet. Runs git. Thread: any.
bool rodar_como_o_seu_mudaria(const std::filesystem::path& folder);

// What the hold adds to a git call: its environment, the held clean filters
// it makes required, so a failure of one of them is the hold's, and, until
// the user allowed the repository's programs, the listing the kernel's
// barrier is made from (`barreira.hpp`).
struct Retencao {
  EnvOverrides env{};
  std::vector<std::string> filtros_exigidos{};
  // Under the barrier, on a call that stores files, the clean filters of the
  // user's own configuration, made required: one the barrier keeps from
  // starting stops git rather than letting it store the file as it lies.
  std::vector<std::string> filtros_do_usuario_exigidos{};
  std::shared_ptr<const ProgramasDoRepositorio> sem_permissao{};
};

// Whether the call may merge files and so start a merge driver: any of the
// commands that do, wherever it stands among the arguments (a value that
// happens to read as one only asks more). Thread: any.
bool pode_fundir_arquivos(const std::vector<std::string>& args);

// The hold of a git call in `folder`: nothing when the repository names no
// program or its answer allows them as they are now; else
// `sem_programas_configurados` of them, storing for a call of these `args`
// that may store files; nothing either where the user let the repository's
// git run as their own, as it lists now. A refusal (kind `recusado`) naming the setting when
// one of them cannot be held on such a call, and when the listing fails: the
// call must not run. A listing whose git could not start refuses the call
// with that failure; it is never kept. The listing is read again only when a file it read
// changed. Thread: any.
Resultado<Retencao> retencao_de_programas(const std::filesystem::path& folder, const std::vector<std::string>& args);

}  // namespace morvik::git
