#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/lancamento.hpp"

namespace morvik::workspace {

// One copy into a task's worktree: the `copiar` entry joined to the project
// folder, the same entry joined to the worktree (as shown), and the entry
// itself, where the script writes from the worktree it runs in.
struct CopiaPreparo {
  std::filesystem::path origem;
  std::filesystem::path destino;
  std::filesystem::path dentro;
};

// The bash script that prepares a task's worktree, run with the worktree as
// its current folder, once Morvik's own git merged the task's dependencies
// there. It removes ".morvik/preparo.ok", makes each copy (97; a merge may
// have put a link on a copy's way, refused then), runs the preparation
// command in a bash of its own (97), creates the marker, and only then starts
// the agent, ending with the agent's own exit code (127 when it cannot be
// started, 0 when no agent is given). Where a dependency's merge stopped on
// its conflicts, the script only removes the marker and exits 98, and the
// agent comes back to resolve them.
struct PreparoScript {
  std::string text;

  // The argv that runs the script in a pane: bash with the script, then the
  // agent's program and arguments as its positional parameters, so they reach
  // the agent exactly as given and are never read by a shell.
  plataforma::ShellCommand command(const std::string& program, const std::vector<std::string>& args) const;
};

// The labels of the copies follow the UI language of this call. A
// preparation command that is only white space is left out.
PreparoScript build_preparo_script(const std::vector<CopiaPreparo>& copies, const std::optional<std::string>& preparo);
PreparoScript build_stopped_in_merge_script();

}  // namespace morvik::workspace
