#pragma once
// Where a mission's work lives on disk. Only reads: nothing here creates,
// moves or removes a folder. A repository can commit any folder on the way
// as a link, so a worktree folder counts only once git lists it and no link
// lies on the way to it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/erro.hpp"
#include "core/base/pasta_guardada.hpp"
#include "desktop/estado/missao_aberta.hpp"

namespace morvik::estado {

// <project>/.morvik/worktrees/<mission>/integracao
std::filesystem::path integration_worktree_path(const std::filesystem::path& project, std::int64_t mission);
// <project>/.morvik/worktrees/<mission>/levar
std::filesystem::path landing_worktree_path(const std::filesystem::path& project, std::int64_t mission);

// ".morvik/worktrees/<mission>", relative to the project.
std::filesystem::path mission_worktrees_inside(std::int64_t mission);

// The project a mission folder ("<project>/.morvik/...") belongs to: the
// folder above its last ".morvik"; none when it has none.
std::optional<std::filesystem::path> mission_project_of(const std::filesystem::path& folder);

// The worktrees `git worktree list --porcelain` gives for the project, their
// paths made canonical (the project's own folder first).
Resultado<std::vector<std::filesystem::path>> listed_worktrees(const std::filesystem::path& project);

// Whether git holds a worktree at `folder` (canonical, reached without a
// link): the project's own folder, its main worktree or a linked one. Read
// from git's records as `git worktree list` reads them, running no git where
// they read, so it may be asked under the missions lock.
Resultado<bool> holds_worktree(const PastaGuardada& project, const std::filesystem::path& folder);

// Whether `folder` is one of the project's worktrees: reached without a link
// on the way, and listed by git. A folder a repository committed there, or a
// link to another repository, is not.
Resultado<bool> is_listed_worktree(const std::filesystem::path& project, const std::filesystem::path& folder);

// The folder where the branch is checked out: the project folder, the main
// worktree when the project is a linked one, or another linked worktree;
// none when it is checked out nowhere.
Resultado<std::optional<std::filesystem::path>> find_branch_worktree(const std::filesystem::path& project,
                                                                     std::string_view branch);

// Where the landing happens or happened: the landing worktree when git's
// records hold it, else where the target is checked out, else the project
// folder. Reads git's files and runs no git where the project's ".git" (a
// folder, or a file naming one) reads, so it may be asked under the missions
// lock; only a linked worktree of a bare repository or of a submodule asks
// git where a branch checked out nowhere else is.
std::filesystem::path landing_folder(const std::filesystem::path& project, std::int64_t mission,
                                     const std::optional<std::string>& target);

// Where the mission's open conflict is resolved: the landing folder for a
// final one, the integration worktree while integrating. The mission must
// hold a conflict.
std::filesystem::path conflict_folder(const OpenMission& mission);

}  // namespace morvik::estado
