/*
 * Names a task's branch and folders, and brings its worktree to the point where a setup script can
 * run in it. The preparation adds or reuses the worktree, readies its `.morvik` folder, copies
 * attachments, settles an open merge and merges missing dependencies, then builds the script from
 * checked copy paths. Project-side file work goes through one guarded folder opened on the
 * project, worktree-side work through another opened once the worktree exists. A failing step
 * returns its message at once and leaves earlier steps in place, so a later launch picks up from
 * there.
 */
#include "desktop/missoes/tarefa/task_worktree.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/schriter.h>
#include <unicode/unistr.h>

#include "core/base/idioma.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/base/utf8.hpp"
#include "core/git/branches.hpp"
#include "core/git/merge.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/plataforma/caminhos.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/estado/worktree_guardado.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"

namespace morvik::missoes {
namespace {

// Counted in bytes, which equal characters because a slug holds only ASCII.
constexpr std::size_t kSlugMax = 40;

// The accented letters folded to their base letter; every other non-ASCII
// character stays and so separates words.
char folded(char32_t c) {
  // Expects lower-case input: a capital matches no case and would come back as 0, the value that
  // marks a separator.
  switch (c) {
    case U'à':
    case U'á':
    case U'â':
    case U'ã':
    case U'ä': return 'a';
    case U'ç': return 'c';
    case U'è':
    case U'é':
    case U'ê':
    case U'ë': return 'e';
    case U'ì':
    case U'í':
    case U'î':
    case U'ï': return 'i';
    case U'ñ': return 'n';
    case U'ò':
    case U'ó':
    case U'ô':
    case U'õ':
    case U'ö': return 'o';
    case U'ù':
    case U'ú':
    case U'û':
    case U'ü': return 'u';
    default: break;
  }
  if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) return static_cast<char>(c);
  return 0;
}

// A worktree whose folder vanished keeps its branch: then the branch is
// checked out again instead of created, after git forgot the stale record.
Resultado<void> add_task_worktree(const TaskLaunch& launch, const PastaGuardada& project) {
  // The parent folders must exist before the full path is checked; the last folder is left for git
  // to create.
  if (auto made = project.criar_pastas(launch.worktree.parent_path()); !made)
    return std::unexpected(made.error().texto);
  const auto folder = project.conferir(launch.worktree);
  if (!folder) return std::unexpected(folder.error().texto);
  Resultado<void> added;
  // An existing branch keeps its own commits, so `launch.base` matters just for a new one. Pruning
  // comes first because git refuses to check out a branch it still records as in use by another
  // worktree.
  if (git::branch_exists(launch.project, launch.branch)) {
    if (auto pruned = git::prune_worktrees(launch.project); !pruned) return std::unexpected(pruned.error().texto);
    added = git::add_worktree_for_branch(launch.project, *folder, launch.branch);
  } else {
    added = git::add_worktree(launch.project, *folder, launch.branch, launch.base);
  }
  if (!added) return std::unexpected(added.error().texto);
  return {};
}

// The task's worktree, added unless git already lists it there. Anything
// else in its place (a folder the repository committed, a link to another
// repository) is refused, never taken for it.
Resultado<void> ensure_task_worktree(const TaskLaunch& launch, const PastaGuardada& project) {
  const auto listed = estado::is_listed_worktree(launch.project, launch.worktree);
  if (!listed) return std::unexpected(listed.error().texto);
  // Already a worktree of this project: it is reused with whatever the task has committed or left
  // in it.
  if (*listed) return {};
  const auto present = project.listar(launch.worktree);
  if (!present) return std::unexpected(present.error().texto);
  // An absent or empty folder passes, since git can add a worktree into an empty one.
  if (*present && !(*present)->empty()) {
    return std::unexpected(fmt::format(fmt::runtime(tr("{} já existe e não é um worktree deste projeto",
                                                       "{} already exists and is not a worktree of this project")),
                                       utf8_lossy(project.caminho(launch.worktree).native())));
  }
  return add_task_worktree(launch, project);
}

Resultado<void> ready_morvik_folder(const estado::WorktreeGuardado& worktree) {
  const auto& folder = worktree.pasta();
  if (auto made = folder.criar_pastas(".morvik"); !made) return std::unexpected(made.error().texto);
  // Prints the path when the repository tracks this file. A tracked one is left alone, so the
  // task's branch does not gain a change it never made; a failed query counts as untracked.
  const auto tracked = git::git_run(worktree.caminho(), {"ls-files", "--", std::string(kMorvikGitignore)});
  if (!tracked || trim_unicode_whitespace(*tracked).empty()) {
    // The single "*" makes git ignore everything in the folder, this file included, so reports do
    // not show up as untracked work.
    if (auto written = folder.gravar_se_mudou(kMorvikGitignore, "*\n"); !written) {
      return std::unexpected(written.error().texto);
    }
  }
  // Marks of an earlier run would otherwise be read as this run's finished setup and result.
  for (const auto file : {kPreparoOk, kTarefaJson}) {
    if (auto removed = folder.remover(file); !removed) return std::unexpected(removed.error().texto);
  }
  return {};
}

Resultado<void> copy_attachments(const TaskLaunch& launch, const PastaGuardada& project) {
  if (launch.anexos.empty()) return {};
  // A full path under the project, where ready_morvik_folder passes names relative to its folder;
  // the guarded folder is given both forms.
  const std::filesystem::path folder = task_attachments_folder(launch.project, launch.mission, launch.task);
  if (auto made = project.criar_pastas(folder); !made) return std::unexpected(made.error().texto);
  for (const std::string& anexo : launch.anexos) {
    const std::filesystem::path source(anexo);
    const std::filesystem::path name = source.filename();
    // A path ending in a slash, such as "/tmp/docs/", has no file name and is refused here.
    if (name.empty()) {
      return std::unexpected(fmt::format(fmt::runtime(tr("anexo inválido: {}", "invalid attachment: {}")), anexo));
    }
    // A source folder that cannot be opened and a copy that fails end up in the same result, so
    // one message below covers both.
    auto from = PastaGuardada::abrir(source.parent_path());
    auto copied = from ? from->copiar(name, project, folder / name) : std::unexpected(from.error());
    if (!copied) {
      return std::unexpected(
          fmt::format(fmt::runtime(tr("não foi possível copiar o anexo {}: {}", "could not copy attachment {}: {}")),
                      name.string(), copied.error().texto));
    }
  }
  return {};
}

// Joins with line breaks between items and none at the end, so several configuration problems read
// as one message.
std::string lines_of(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : "\n") + item;
  return out;
}

}  // namespace

std::string task_slug(std::string_view titulo) {
  icu::UnicodeString lower =
      icu::UnicodeString::fromUTF8(icu::StringPiece(titulo.data(), static_cast<int32_t>(titulo.size())));
  lower.toLower(icu::Locale::getRoot());
  std::string slug;
  icu::StringCharacterIterator characters(lower);
  for (UChar32 c = characters.first32(); characters.hasNext(); c = characters.next32()) {
    // A separator adds a hyphen only after a letter or digit, which drops leading ones and folds
    // runs into one. "Olá, Mundo!" becomes "ola-mundo-", and the loop below strips the last
    // hyphen.
    if (const char ascii = folded(static_cast<char32_t>(c))) {
      slug += ascii;
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (slug.ends_with('-')) slug.pop_back();
  if (slug.size() > kSlugMax) {
    // Looks at 41 characters, so a hyphen at index 40 shows that the first 40 end on a whole word
    // and all of them are kept. Otherwise the cut falls back to the last hyphen before that, or to
    // exactly 40 when the first word is longer. A slug never starts with a hyphen, so the cut
    // cannot leave it empty.
    const std::size_t hyphen = std::string_view(slug).substr(0, kSlugMax + 1).rfind('-');
    slug.resize(hyphen == std::string::npos ? kSlugMax : hyphen);
  }
  return slug;
}

std::string computed_task_branch(std::int64_t mission, std::uint32_t task, std::string_view titulo) {
  // Mission 3, task 2, "Olá, Mundo!" gives "zd-3-2-ola-mundo"; a title of "!!!" has no slug and
  // gives "zd-3-2". The numbers keep tasks with equal titles apart.
  const std::string slug = task_slug(titulo);
  return slug.empty() ? fmt::format("zd-{}-{}", mission, task) : fmt::format("zd-{}-{}-{}", mission, task, slug);
}

// Built from the numbers alone, so a changed title still leads to the same worktree.
std::filesystem::path task_worktree_path(const std::filesystem::path& project, std::int64_t mission,
                                         std::uint32_t task) {
  return project / ".morvik" / "worktrees" / std::to_string(mission) / std::to_string(task);
}

std::string default_task_pane(std::int64_t mission, std::uint32_t task) {
  return fmt::format("tarefa-{}-{}", mission, task);
}

// Lies outside the task's worktree, so attachments are not among the files its git sees.
std::filesystem::path task_attachments_folder(const std::filesystem::path& project, std::int64_t mission,
                                              std::uint32_t task) {
  return project / ".morvik" / "anexos" / std::to_string(mission) / std::to_string(task);
}

Resultado<workspace::PreparoScript> prepare_task_worktree(const TaskLaunch& launch,
                                                          const workspace::ProjectConfig& config) {
  // Also refuses a layout that would record the worktree in another repository.
  if (auto repository = git::ensure_project_repository(launch.project); !repository) {
    return std::unexpected(repository.error());
  }
  // Stops before a worktree is added, with the configuration's problems listed one per line.
  if (!config.problemas_do_preparo.empty()) return std::unexpected(lines_of(config.problemas_do_preparo));
  auto project = PastaGuardada::abrir(launch.project);
  if (!project) return std::unexpected(project.error().texto);
  if (auto ensured = ensure_task_worktree(launch, *project); !ensured) return std::unexpected(ensured.error());
  // Can be opened only now, after the step above has made sure the worktree is there.
  const auto worktree = estado::WorktreeGuardado::abrir(launch.project, launch.worktree);
  if (!worktree) return std::unexpected(worktree.error().texto);
  if (auto ready = ready_morvik_folder(*worktree); !ready) return std::unexpected(ready.error());
  if (auto copied = copy_attachments(launch, *project); !copied) return std::unexpected(copied.error());
  // Must follow the settling of an open merge, which this call does first: git will not start a
  // merge while another is unfinished.
  auto pending = pending_dependency_merges(worktree->caminho(), launch.dependency_branches);
  if (!pending) return std::unexpected(pending.error());
  // Merged by Morvik's own git, held and confined as every other call, before
  // any program of the pane's starts.
  for (const std::string& branch : *pending) {
    const auto merged = git::merge_no_ff(worktree->caminho(), branch, fmt::format("Merge branch '{}'", branch));
    if (!merged) return std::unexpected(merged.error());
    // A conflict is not returned as an error: the caller gets a script to show it, and the
    // remaining branches and copies wait for a later launch, which settles the open merge first.
    if (std::holds_alternative<git::Conflicts>(*merged)) return workspace::build_stopped_in_merge_script();
  }
  // The script copies with cp, which follows links: both ends are checked
  // just before it is written, and the script checks the worktree's end again.
  std::vector<workspace::CopiaPreparo> copies;
  for (const std::string& entry : config.copiar) {
    const auto origem = project->conferir(entry);
    if (!origem) return std::unexpected(origem.error().texto);
    // Checked here, where it can be named: cp's own complaint would end the
    // script as a failed setup command.
    const auto present = project->entrada(entry);
    if (!present) return std::unexpected(present.error().texto);
    if (!*present) {
      return std::unexpected(
          fmt::format(fmt::runtime(tr("arquivo a copiar não encontrado: {}", "file to copy not found: {}")),
                      plataforma::lossy_path_text(*origem)));
    }
    // The same relative entry is checked against the worktree, so a file lands at the place it has
    // in the project.
    const auto destino = worktree->pasta().conferir(entry);
    if (!destino) return std::unexpected(destino.error().texto);
    copies.push_back({*origem, *destino, entry});
  }
  return workspace::build_preparo_script(copies, config.preparo);
}

Resultado<std::vector<std::string>> pending_dependency_merges(const std::filesystem::path& worktree,
                                                              const std::vector<std::string>& branches) {
  // MERGE_HEAD exists only while a merge is unfinished, so a failure here is taken as nothing to
  // settle.
  if (git::git_run(worktree, {"rev-parse", "-q", "--verify", "MERGE_HEAD"})) {
    const auto unmerged = git::git_run(worktree, git::diff_args({"--name-only", "--diff-filter=U"}));
    if (!unmerged) return std::unexpected(unmerged.error());
    // No unmerged paths means the conflicts were resolved and staged, and the commit keeps git's
    // prepared message. With paths still unmerged the merge is aborted; HEAD then lacks that
    // branch, so it is listed as pending again.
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
    // Success means HEAD already contains the branch. The end-of-options mark keeps a name
    // starting with a hyphen from being read as a flag. A branch git cannot resolve also stays in
    // the list, so its merge is still attempted rather than silently skipped.
    if (!git::git_succeeds(folder, {"merge-base", "--is-ancestor", git::kEndOfOptions, branch, "HEAD"})) {
      pending.push_back(branch);
    }
  }
  return pending;
}

}  // namespace morvik::missoes
