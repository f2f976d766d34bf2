#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/git/arquivo_lido.hpp"
#include "core/git/lancador.hpp"
#include "core/git/processo.hpp"
#include "core/git/programas_do_usuario.hpp"

// A folder copied with its .git brings that repository's own configuration
// along, and git starts what it names (filters on status and checkout, merge
// drivers, hooks, signing commands, remotes' programs) on calls that only
// meant to read or to check a branch out. Every setting of the repository's
// own is found before any such call, and all but the few known to be
// harmless (`ajuste_inofensivo`) wait for the user's answer; the user's
// global configuration is theirs and is not looked at.
namespace morvik::git {

// One setting of the repository's own scopes (local, worktree, and every
// file they include whatever the include's condition) that is not known to
// be harmless, or one hook git could start.
struct ProgramaConfigurado {
  std::string submodulo{};  // the populated submodule's path; empty for the repository itself
  std::string chave{};      // as git lists it ("filter.a=b.clean"), or "hooks/<name>"
  std::string valor{};      // empty for a hook
  // The SHA-256 of what it runs or reads when that is a file: a hook, an
  // included file, every word of a command that names a file inside the
  // repository ("sh ./limpa.sh"). An answer covers what runs, not only its
  // name; empty when there is no such file.
  std::string conteudo{};
  std::string arquivo{};  // the config file the setting comes from, or the hooks folder
  // Why no answer can cover it (a command whose words no file stands for);
  // empty when one can.
  std::string por_que_nao{};

  bool operator==(const ProgramaConfigurado&) const = default;
};

// The listing with what it read to make it.
struct ProgramasDoRepositorio {
  // The common git folder of the repository the folder is in; empty outside
  // any repository.
  std::filesystem::path pasta_comum{};
  // The repository's top level and the folder's own git folder, as git
  // names them; empty outside any repository.
  std::filesystem::path pasta_de_topo{};
  std::filesystem::path pasta_git{};
  std::vector<ProgramaConfigurado> programas{};
  std::vector<ArquivoLido> lidos{};
  // What the user's own configuration (global and system scopes) starts:
  // the user's, never asked about, so the kernel's barrier lets git start
  // it (`barreira.hpp`).
  ProgramasDoUsuario do_usuario{};
  // Its drivers by their keys, those git runs: none that a later scope (the
  // repository's) sets again. The runner gives git the plain ones through
  // Morvik's launcher (`lancador.hpp`).
  std::vector<DriverDoUsuario> drivers_do_usuario{};
};

// The repository's settings in the order git reads them (local, its
// includes where they stand, then the worktree's), then its hooks in name
// order, then the same for each populated submodule of the index's gitlinks,
// at any depth, in path order. From the repository's top level, whichever
// folder inside it is given. A folder outside any repository has none. A
// file it cannot read is an error, never a shorter list.
Resultado<ProgramasDoRepositorio> ler_programas(const std::filesystem::path& folder);
// The same programs, kept while what they were read from is unchanged
// (`programas_guardados`). Thread: any.
Resultado<std::vector<ProgramaConfigurado>> programas_configurados(const std::filesystem::path& folder);

// As the user is shown them: "<key>=<value>", "hooks/<name>", led by
// "<submodule path>: " for a submodule's, with " (sha256 <hex>)" after one
// whose file's content is known, then " [<file it comes from>]", then
// " — <why>" for one no answer can cover, or, where the barrier is in force,
// " — <not known to run anything>" for a setting Morvik does not know.
std::vector<std::string> linhas_dos_programas(const std::vector<ProgramaConfigurado>& programas);

// A setting Morvik knows nothing of: neither that it starts a program nor
// that it sends git elsewhere ("diff.algorithm", "merge.ff").
bool ajuste_desconhecido(const ProgramaConfigurado& programa);

// Whether the list waits on the user's answer: it names a program, or a
// setting Morvik does not know while the barrier is not in force. Under the
// barrier such a setting is shown only beside a program the question asks
// for. Thread: any.
bool pede_resposta(const std::vector<ProgramaConfigurado>& programas);

// The first program no switch can keep from running on a call that merges
// files (`merges_files`: a merge driver) or on any call (a work tree
// elsewhere, a setting Morvik does not know); null when every one can be
// held. A call that runs `sob_barreira` is refused only for a work tree
// elsewhere: the kernel holds whatever the others might start.
const ProgramaConfigurado* programa_irretivel(const std::vector<ProgramaConfigurado>& programas, bool merges_files,
                                              bool sob_barreira);

// The configuration that keeps a git call from starting what the list names,
// in the repository and in its submodules alike: empty drivers for every
// filter, hooks looked for where there are none, no signing, no editor and
// no pager. It goes through git's environment (GIT_CONFIG_COUNT), so a name
// holding "=" is reached and every git the call starts inherits it. Nothing
// when the list is empty. What `programa_irretivel` names is not held here.
// A file read through an emptied filter reads as it lies in the work tree;
// one stored through it would go in as it lies there, unencoded: on a call
// that `guarda_arquivos`, each filter of `filtros_de_limpeza_retidos` is
// required, so git fails where it would store a file that filter applies to.
EnvOverrides sem_programas_configurados(const std::vector<ProgramaConfigurado>& programas,
                                        bool guarda_arquivos = false);

// The names of the filters whose clean side (a clean or process driver) the
// list holds, in name order.
std::vector<std::string> filtros_de_limpeza_retidos(const std::vector<ProgramaConfigurado>& programas);

}  // namespace morvik::git
