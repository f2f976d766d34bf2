#pragma once
// A worktree of a project, reached from the project's own folder. Every
// folder on the way to a worktree under the project (".morvik", "worktrees",
// the mission's, the worktree's own) is the repository's or an agent's to
// replace by a link, so it is opened from the project's root one component at
// a time without following one, and only where git holds a worktree.
#include <filesystem>
#include <optional>
#include <utility>

#include "core/base/erro.hpp"
#include "core/base/pasta_guardada.hpp"

namespace morvik::estado {

class WorktreeGuardado {
 public:
  // `folder` is the project itself, a worktree of it beneath it, or one git
  // holds elsewhere (where the user keeps it). A link on the way to one
  // beneath is refused with the guarded folder's text.
  static Resultado<WorktreeGuardado> abrir(const std::filesystem::path& project, const std::filesystem::path& folder);
  // A mission's worktree, "<project>/.morvik/worktrees/...": the project is
  // the folder above its last ".morvik".
  static Resultado<WorktreeGuardado> da_missao(const std::filesystem::path& folder);

  const PastaGuardada& projeto() const { return projeto_; }
  const PastaGuardada& pasta() const { return pasta_; }
  // The worktree relative to the project ("" for the project itself); none
  // for one elsewhere.
  const std::optional<std::filesystem::path>& dentro() const { return dentro_; }
  // The folder that was checked, for handing to git and other programs.
  const std::filesystem::path& caminho() const { return pasta_.raiz(); }

 private:
  WorktreeGuardado(PastaGuardada projeto, std::optional<std::filesystem::path> dentro, PastaGuardada pasta)
      : projeto_(std::move(projeto)), dentro_(std::move(dentro)), pasta_(std::move(pasta)) {}

  PastaGuardada projeto_;
  std::optional<std::filesystem::path> dentro_;
  PastaGuardada pasta_;
};

}  // namespace morvik::estado
