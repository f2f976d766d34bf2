/*
 * Turns a task's launch record into a ready git worktree and the script that starts its work.
 * Branch, worktree and attachment folder are computed from the mission and task numbers, so a
 * later start finds the same places again. The preparation goes from the repository check through
 * worktree, .morvik folder and attachments to the merges still due, and the first failure ends it
 * with a text for the user. Nothing already done is rolled back; calling it again reuses what is
 * there.
 */
#include "desktop/missoes/task_worktree.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/schriter.h>
#include <unicode/unistr.h>

#include "core/anexos/pastas.hpp"
#include "core/base/arquivos.hpp"
#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/git/branches.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/workspace/projeto_json.hpp"
#include "desktop/missoes/task_files.hpp"

namespace morvik::missoes {
namespace {

// Counted in bytes, which equal characters here because a slug holds only ASCII.
constexpr std::size_t kSlugMax = 40;

// The accented letters folded to their base letter; every other non-ASCII
// character stays and so separates words.
char folded(char32_t c) {
  // Expects lowercase input: task_slug lowers the title first, and a capital letter would fall
  // through to 0. The 0 means "no slug character", so the caller can use the result as a
  // condition.
  switch (c) {
    case U'à': case U'á': case U'â': case U'ã': case U'ä': return 'a';
    case U'ç': return 'c';
    case U'è': case U'é': case U'ê': case U'ë': return 'e';
    case U'ì': case U'í': case U'î': case U'ï': return 'i';
    case U'ñ': return 'n';
    case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': return 'o';
    case U'ù': case U'ú': case U'û': case U'ü': return 'u';
    default: break;
  }
  if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) return static_cast<char>(c);
  return 0;
}

std::string system_text(const std::error_code& error) { return erro_io_para_texto(error); }

// Removes the file; a file that is not there is fine.
std::expected<void, std::string> remove_if_present(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::remove(file, error);
  if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(system_text(error));
  return {};
}

// A worktree whose folder vanished keeps its branch: then the branch is
// checked out again instead of created, after git forgot the stale record.
std::expected<void, std::string> add_task_worktree(const TaskLaunch& launch) {
  std::error_code error;
  // Makes only the parent; the worktree's own folder is left to git.
  std::filesystem::create_directories(launch.worktree.parent_path(), error);
  if (error) return std::unexpected(system_text(error));
  Resultado<void> added;
  // The base counts only for a new branch. An existing one is checked out at its own tip, so the
  // task's earlier commits are kept.
  if (git::branch_exists(launch.project, launch.branch)) {
    // Git refuses to add a worktree at a path it still has on record, even when the folder is
    // gone.
    if (auto pruned = git::prune_worktrees(launch.project); !pruned) return std::unexpected(pruned.error().texto);
    added = git::run_git_for_effect(launch.project, {"worktree", "add", launch.worktree.native(), launch.branch});
  } else {
    added = git::add_worktree(launch.project, launch.worktree, launch.branch, launch.base);
  }
  if (!added) return std::unexpected(added.error().texto);
  return {};
}

// Runs on each preparation, for new and reused worktrees alike. Removing the marker and the task
// file keeps an earlier run's result from being taken for the new one's.
std::expected<void, std::string> ready_morvik_folder(const std::filesystem::path& worktree) {
  std::error_code error;
  std::filesystem::create_directories(worktree / ".morvik", error);
  if (error) return std::unexpected(system_text(error));
  // ls-files prints the path only if the file is tracked. A project's own tracked ignore file is
  // left as it is; otherwise "*" hides everything in the folder, the ignore file included. A
  // failing git call counts as untracked.
  const auto tracked = git::git_run(worktree, {"ls-files", "--", std::string(kMorvikGitignore)});
  if (!tracked || trim_unicode_whitespace(*tracked).empty()) {
    if (auto written = gravar_se_mudou(worktree / kMorvikGitignore, "*\n"); !written) {
      return std::unexpected(written.error().texto);
    }
  }
  if (auto removed = remove_if_present(worktree / kPreparoOk); !removed) return removed;
  return remove_if_present(worktree / kTarefaJson);
}

std::expected<void, std::string> copy_attachments(const TaskLaunch& launch) {
  if (launch.anexos.empty()) return {};
  const std::filesystem::path folder = task_attachments_folder(launch.project, launch.mission, launch.task);
  // Comes before the folder is made, so a refused folder is neither created nor written to.
  if (auto checked = anexos::check_attachment_folder(launch.project, folder); !checked) {
    return std::unexpected(checked.error().texto);
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(system_text(error));
  for (const std::string& anexo : launch.anexos) {
    // Only the last part of the path is kept: "fora/tela.png" becomes "tela.png". A path ending in
    // a slash has no such part and is refused below.
    const std::filesystem::path name = std::filesystem::path(anexo).filename();
    if (name.empty()) {
      return std::unexpected(fmt::format(fmt::runtime(tr("anexo inválido: {}", "invalid attachment: {}")), anexo));
    }
    // Overwriting lets a repeated preparation copy the same attachments again. Of two attachments
    // with the same file name, the later one stays.
    std::filesystem::copy_file(anexo, folder / name, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
      return std::unexpected(fmt::format(
          fmt::runtime(tr("não foi possível copiar o anexo {}: {}", "could not copy attachment {}: {}")),
          name.string(), system_text(error)));
    }
  }
  return {};
}

}  // namespace

std::string task_slug(std::string_view titulo) {
  icu::UnicodeString lower =
      icu::UnicodeString::fromUTF8(icu::StringPiece(titulo.data(), static_cast<int32_t>(titulo.size())));
  // The root locale makes the result the same on every machine; under Turkish rules, for example,
  // "I" would not become "i".
  lower.toLower(icu::Locale::getRoot());
  std::string slug;
  icu::StringCharacterIterator characters(lower);
  // hasNext asks whether the position is still before the end, so the last character is handled
  // too, and an empty title skips the loop.
  for (UChar32 c = characters.first32(); characters.hasNext(); c = characters.next32()) {
    // A run of separators gives one hyphen, and none at the start: "--Já   vai--" becomes
    // "ja-vai-", and the loop below drops the last hyphen.
    if (const char ascii = folded(static_cast<char32_t>(c))) {
      slug += ascii;
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (slug.ends_with('-')) slug.pop_back();
  if (slug.size() > kSlugMax) {
    // Looks at 41 characters, so a hyphen right after the fortieth still counts and all 40 before
    // it stay. With no hyphen in reach the slug is cut at 40, in mid-word.
    const std::size_t hyphen = std::string_view(slug).substr(0, kSlugMax + 1).rfind('-');
    slug.resize(hyphen == std::string::npos ? kSlugMax : hyphen);
  }
  return slug;
}

// The numbers keep the branches of two tasks with the same title apart.
std::string computed_task_branch(std::int64_t mission, std::uint32_t task, std::string_view titulo) {
  const std::string slug = task_slug(titulo);
  return slug.empty() ? fmt::format("zd-{}-{}", mission, task) : fmt::format("zd-{}-{}-{}", mission, task, slug);
}

std::filesystem::path task_worktree_path(const std::filesystem::path& project, std::int64_t mission,
                                         std::uint32_t task) {
  return project / ".morvik" / "worktrees" / std::to_string(mission) / std::to_string(task);
}

std::string default_task_pane(std::int64_t mission, std::uint32_t task) {
  return fmt::format("tarefa-{}-{}", mission, task);
}

// Lies beside the worktrees and not inside one, so removing a task's worktree leaves its
// attachments.
std::filesystem::path task_attachments_folder(const std::filesystem::path& project, std::int64_t mission,
                                              std::uint32_t task) {
  return project / ".morvik" / "anexos" / std::to_string(mission) / std::to_string(task);
}

std::expected<workspace::PreparoScript, std::string> prepare_task_worktree(const TaskLaunch& launch) {
  if (!git::check_git_folder(launch.project)) {
    return std::unexpected(
        std::string(tr("a pasta do projeto não é um repositório git", "the project folder is not a git repository")));
  }
  auto config = workspace::load_project_json(launch.project);
  if (!config) return std::unexpected(config.error().texto);
  std::error_code error;
  // A linked worktree's .git is a file, so any kind of entry counts as present. A missing or
  // unreadable one leads to adding the worktree.
  if (!std::filesystem::exists(std::filesystem::symlink_status(launch.worktree / ".git", error)) || error) {
    if (auto added = add_task_worktree(launch); !added) return std::unexpected(added.error());
  }
  // Must follow the adding of the worktree: git refuses a target folder that is not empty, and
  // ls-files needs the checkout.
  if (auto ready = ready_morvik_folder(launch.worktree); !ready) return std::unexpected(ready.error());
  if (auto copied = copy_attachments(launch); !copied) return std::unexpected(copied.error());
  auto pending = pending_dependency_merges(launch.worktree, launch.dependency_branches);
  if (!pending) return std::unexpected(pending.error());
  std::vector<workspace::CopiaPreparo> copies;
  // Only pairs source and target, the same relative path on both sides; the copying is left to the
  // script.
  for (const std::string& entry : config->copiar) copies.push_back({launch.project / entry, launch.worktree / entry});
  return workspace::build_preparo_script(*pending, copies, config->preparo);
}

// Settles a merge left open by an earlier run, then lists the branches still to merge. The list
// has to come last, because committing the open merge brings its branch into HEAD.
std::expected<std::vector<std::string>, std::string> pending_dependency_merges(
    const std::filesystem::path& worktree, const std::vector<std::string>& branches) {
  // MERGE_HEAD exists only while a merge is open, so a failing lookup means there is nothing to
  // settle.
  if (git::git_run(worktree, {"rev-parse", "-q", "--verify", "MERGE_HEAD"})) {
    const auto unmerged = git::git_run(worktree, {"diff", "--name-only", "--diff-filter=U"});
    if (!unmerged) return std::unexpected(unmerged.error());
    // With a.txt still in conflict the merge is aborted and HEAD stays where it was; once a.txt is
    // resolved and added the list is empty, and the merge is committed with its prepared message.
    const git::Args settle = trim_unicode_whitespace(*unmerged).empty() ? git::Args{"commit", "--no-edit"}
                                                                         : git::Args{"merge", "--abort"};
    if (auto settled = git::git_run(worktree, settle); !settled) return std::unexpected(settled.error());
  }
  return unmerged_branches(worktree, branches);
}

std::vector<std::string> unmerged_branches(const std::filesystem::path& folder,
                                           const std::vector<std::string>& branches) {
  std::vector<std::string> pending;
  for (const std::string& branch : branches) {
    // A branch whose tip HEAD already contains is skipped. Any failure of the command, such as an
    // unknown branch, leaves the branch in the list, which keeps the given order.
    if (!git::git_succeeds(folder, {"merge-base", "--is-ancestor", branch, "HEAD"})) pending.push_back(branch);
  }
  return pending;
}

}  // namespace morvik::missoes
