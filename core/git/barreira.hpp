#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/git/programas_do_usuario.hpp"
#include "core/plataforma/landlock.hpp"

// Under the hold, the kernel keeps a repository's git to git's own programs
// and to writes inside the repository, whatever the listing of its programs
// missed (`retencao.hpp`). It stands only where the kernel has Landlock and
// the git found on PATH is a program, not a script, since a script's
// interpreter would read the repository's files as code too.
namespace morvik::git {

// Where a repository's git may write: its top level, its own git folder and
// its common one, as git names them for the folder it is called in, and the
// folders Morvik hands the call (a worktree it makes), held by their
// descriptors: a link put at their paths later leads git's writes nowhere.
struct PastasDoRepositorio {
  std::filesystem::path topo;
  std::filesystem::path pasta_git;
  std::filesystem::path pasta_comum;
  std::vector<PastaGuardada> entregues{};
  // The filters' and merge drivers' commands of the user's own
  // configuration this call may run: git may start their programs, and sh
  // where git runs such a command through it.
  std::vector<std::string> comandos_do_usuario{};
  // The rest of what the user's own configuration starts (signing, a hooks
  // folder): git may start it, with what it needs.
  ProgramasDoUsuario do_usuario{};
};

// Why the barrier is not in force, in the UI language; nothing when it is.
// The barrier follows git's files: a git, an exec path, a loader or a
// program let in replaced on disk is found again on the next call, by a
// stat of each. Thread: any.
std::optional<std::string> barreira_ausente();

// The domain of a call that writes nowhere but the null device (rev-parse,
// the listing's reads, a folder outside any repository); null when the
// barrier is not in force. Thread: any.
Resultado<std::shared_ptr<const plataforma::Confinamento>> barreira_sem_escrita();

// The domain of a call in `folder`: git's programs and what the user's own
// configuration starts, and writes beneath the repository's folders (and
// the signing program's own) only. The top level counts only when `folder`
// lies in it, so a work tree git was sent elsewhere to gets nothing. Kept
// per repository; null when the barrier is not in force. A refusal when git
// could not tell its exec path: no call runs bare for a passing failure, and
// the next call asks again. Thread: any.
Resultado<std::shared_ptr<const plataforma::Confinamento>> barreira_do_repositorio(const std::filesystem::path& folder,
                                                                                   const PastasDoRepositorio& pastas);

// Only for tests, which stand the listing and the barrier each alone:
// "sem-barreira" in MORVIK_TESTE_GIT turns the barrier off, "listagem-vazia"
// makes the listing find no program. Thread: any.
bool falha_de_teste(std::string_view nome);

}  // namespace morvik::git
