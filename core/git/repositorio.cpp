/*
 * Asks git about a folder and turns its output or exit status into values, and decides whether a
 * project's repository is one Morvik may work in. Most queries build a call with `git_command`,
 * run it with `run_git` and pass any error on; where the exit status is itself the answer,
 * `launch_git` or `git_succeeds` is used instead. `ensure_project_repository` first asks whether
 * git finds a repository, then has `check_repository_layout` compare what git reports with what
 * the work tree's own ".git" says. Nothing is kept between calls, so an answer holds only for the
 * moment it was given.
 */
#include "core/git/repositorio.hpp"

#include <fmt/format.h>

#include <map>

#include "core/base/idioma.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/git/indice_da_pasta.hpp"
#include "core/git/pasta_git_sem_links.hpp"
#include "core/git/pastas.hpp"
#include "core/git/saida.hpp"

namespace morvik::git {
namespace {

std::string project_not_a_repository() {
  return tr("a pasta do projeto não é um repositório git", "the project folder is not a git repository");
}

// The text is chosen at run time, so fmt cannot check it while compiling: both languages must keep
// the same placeholders in the same order. The type `recusado` marks this as a refusal, unlike the
// plain failures elsewhere.
std::unexpected<Erro> layout_refusal(const std::string& reason) {
  return falha(fmt::format(fmt::runtime(tr("o git deste projeto trabalha fora da pasta do projeto ({}); missões ficam "
                                           "recusadas neste projeto até que o repositório seja o da pasta",
                                           "this project's git works outside the project folder ({}); missions are "
                                           "refused in this project until the repository is the folder's own")),
                           reason),
               Erro::Tipo::recusado);
}

std::unexpected<Erro> points_elsewhere(const std::filesystem::path& dot_git, const std::filesystem::path& named) {
  return layout_refusal(
      fmt::format(fmt::runtime(tr("{} aponta para {}", "{} points at {}")), folder_text(dot_git), folder_text(named)));
}

std::unexpected<Erro> work_tree_elsewhere(const std::filesystem::path& git_folder, const std::filesystem::path& top) {
  return layout_refusal(fmt::format(fmt::runtime(tr("{} põe a árvore de trabalho em {} (core.worktree)",
                                                    "{} sets the work tree at {} (core.worktree)")),
                                    folder_text(git_folder), folder_text(top)));
}

// Works on the text of the paths alone, so both must already be canonical. Against "/r", "/r"
// gives "." and "/r/app" gives "app", which pass; "/q" gives "../q" and fails. An empty result, as
// between an absolute and a relative path, fails too.
bool is_at_or_below(const std::filesystem::path& folder, const std::filesystem::path& top) {
  const auto relative = folder.lexically_relative(top);
  return !relative.empty() && *relative.begin() != "..";
}

// A linked worktree's git folder lies in its repository's "worktrees" and
// names the worktree's ".git" file back; one that does not is someone
// else's records dressed as a worktree.
bool is_own_linked_worktree(const GitFolders& folders, const std::filesystem::path& dot_git) {
  // With the repository at "/r/.git", a worktree's own folder must be "/r/.git/worktrees/<name>",
  // directly below and no deeper.
  if (folders.own.raiz().parent_path() != folders.common.raiz() / "worktrees") return false;
  const auto back = read_git_record(folders.own, "gitdir");
  if (!back) return false;
  std::error_code error;
  // The recorded path is resolved before comparing, since links in it could make the same file
  // look different. `dot_git` needs no resolving: its folder comes canonical from git, and a
  // linked ".git" is refused before this is called.
  const auto named = std::filesystem::weakly_canonical(recorded_path(folders.own.raiz(), *back), error);
  return !error && named == dot_git;
}

// The folders git writes in for this work tree hold nothing that leads out.
Resultado<void> nothing_leads_out(const GitFolders& folders) {
  return conferir_pastas_git(folders.own.raiz(), folders.common.raiz());
}

}  // namespace

Resultado<std::filesystem::path> check_git_folder(const std::filesystem::path& folder) {
  // Without core.longpaths: only whether git finds a repository.
  const GitCommand command = guarded_git_command(folder, {"rev-parse", "--git-dir"});
  // Two failures are kept apart: git that could not be run returns its own error, while a non-zero
  // status means no usable repository here.
  const auto output = launch_git(command);
  if (!output) return std::unexpected(output.error());
  if (output->status != 0) {
    return falha(fmt::format(fmt::runtime(tr("{} não é um repositório git", "{} is not a git repository")),
                             folder_text(folder)));
  }
  return folder;
}

Resultado<std::filesystem::path> ensure_project_repository(const std::filesystem::path& folder) {
  auto checked = check_git_folder(folder);
  // Whatever the first check said is replaced by the project's own message; a layout refusal keeps
  // its reason.
  if (!checked) return falha(project_not_a_repository());
  if (auto layout = check_repository_layout(folder); !layout) return std::unexpected(layout.error());
  return std::move(*checked);
}

// Compares two accounts of the repository: what git reports when called in the folder, and what
// the ".git" entry of the work tree names. They must agree, and each accepted shape (plain folder,
// linked worktree, submodule, separate git folder) still ends in `nothing_leads_out`. Whatever
// matches none of them is refused.
Resultado<void> check_repository_layout(const std::filesystem::path& folder) {
  // git prints both paths made canonical, as PastaGuardada makes its roots.
  const std::vector<std::string> asked = {"rev-parse", "--show-toplevel", "--absolute-git-dir", "--show-object-format"};
  const auto printed = run_git(git_command(folder, asked));
  if (!printed) return std::unexpected(printed.error());
  const auto lines = output_lines(*printed);
  // The lines come in the order asked: work tree, git folder, object format. The last is used at
  // the end for the size of the ids in the index, 32 bytes for sha256 and 20 otherwise.
  if (lines.size() < 3 || lines[0].empty() || lines[1].empty()) return falha(git_failure_text(asked, *printed));
  const std::filesystem::path top(lines[0]);
  const std::filesystem::path git_folder(lines[1]);
  std::error_code error;
  const auto project = std::filesystem::canonical(folder, error);
  if (error) return falha(fmt::format("{}: {}", folder_text(folder), error.message()));
  // The project may be a subfolder of its repository, such as "/r/app" with the top at "/r", but
  // the work tree may not lie elsewhere.
  if (!is_at_or_below(project, top)) return work_tree_elsewhere(git_folder, top);
  const auto work_tree = PastaGuardada::abrir(top);
  if (!work_tree) return std::unexpected(work_tree.error());
  const auto dot_git = top / ".git";
  const auto entry = work_tree->entrada(".git");
  if (!entry) return std::unexpected(entry.error());
  // A work tree without a ".git" of its own is one a git folder elsewhere
  // chose with core.worktree.
  if (!*entry) return work_tree_elsewhere(git_folder, top);
  // A link is refused before anything is read through it.
  if ((*entry)->tipo == TipoDeEntrada::link) {
    return layout_refusal(
        fmt::format(fmt::runtime(tr("{} é um link simbólico", "{} is a symbolic link")), folder_text(dot_git)));
  }
  const auto folders = read_git_folders(*work_tree);
  // Covers both a ".git" that cannot be read and one that names another git folder than the one
  // git used.
  if (!folders || folders->own.raiz() != git_folder) return points_elsewhere(dot_git, git_folder);
  // The two folders differ only for a linked worktree, which keeps its own records apart from the
  // shared ones. It must prove the tie in both directions, or it is refused here.
  if (folders->common.raiz() != folders->own.raiz()) {
    if (is_own_linked_worktree(*folders, dot_git)) return nothing_leads_out(*folders);
    return points_elsewhere(dot_git, folders->common.raiz());
  }
  // The usual case: ".git" is a real folder in the work tree, so it needs no further proof of
  // whose it is.
  if ((*entry)->tipo == TipoDeEntrada::pasta) return nothing_leads_out(*folders);
  // A ".git" file names a worktree's records or a submodule's git folder,
  // which says in core.worktree that this folder is its work tree; git takes
  // any other for this folder's and would change its index and branches.
  if (git_succeeds(folder, {"config", "--get", "core.worktree"})) return nothing_leads_out(*folders);
  // A git folder made apart from its work tree (git init --separate-git-dir)
  // names no work tree, but its index names this folder's very files.
  if (index_names_work_tree(folders->own, *work_tree, lines[2] == "sha256" ? 32 : 20)) {
    return nothing_leads_out(*folders);
  }
  return points_elsewhere(dot_git, git_folder);
}

// The order decides the advice. `has_commits` also fails outside a repository, so asking it first
// would tell the user to commit where git init is needed. The folder's layout is not looked at
// here.
RepositoryReadiness check_repository_ready(const std::filesystem::path& folder) {
  if (!check_git_folder(folder)) {
    return {false, project_not_a_repository(),
            std::string(tr("Rode git init na pasta do projeto e faça um primeiro commit; depois tente de novo.",
                           "Run git init in the project folder and make a first commit, then try again."))};
  }
  if (!has_commits(folder)) {
    return {false, std::string(tr("o repositório ainda não tem commits", "the repository has no commits yet")),
            std::string(tr("Faça um primeiro commit (git add -A e git commit) e tente de novo.",
                           "Make a first commit (git add -A, then git commit) and try again."))};
  }
  return {true, std::nullopt, std::nullopt};
}

RepositoryReadiness check_commit_identity(const std::filesystem::path& folder) {
  // Both are asked because author and committer can be set separately, and a commit needs the two.
  if (git_succeeds(folder, {"var", "GIT_AUTHOR_IDENT"}) && git_succeeds(folder, {"var", "GIT_COMMITTER_IDENT"})) {
    return {true, std::nullopt, std::nullopt};
  }
  return {false,
          std::string(tr("o git não sabe quem você é, e sem isso nenhum commit das tarefas é feito",
                         "git does not know who you are, and without that no task's commit is made")),
          std::string(tr("Rode git config user.email \"voce@exemplo.com\" e git config user.name \"Seu Nome\" na pasta "
                         "do projeto (ou com --global, para todos) e tente de novo.",
                         "Run git config user.email \"you@example.com\" and git config user.name \"Your Name\" in the "
                         "project folder (or with --global, for all of them), then try again."))};
}

// HEAD names no commit until the first one is made, so the lookup fails. Any other failure of git
// also reads as false.
bool has_commits(const std::filesystem::path& folder) {
  return git_succeeds(folder, {"rev-parse", "--verify", "HEAD"});
}

// MERGE_HEAD exists from the start of a merge that stopped until it is committed or aborted. A
// folder git refuses gives false as well.
bool merge_in_progress(const std::filesystem::path& folder) {
  return git_succeeds(folder, {"rev-parse", "-q", "--verify", "MERGE_HEAD"});
}

// `kEndOfOptions` makes git read a revision such as "-x" as a name. The "^{commit}" suffix follows
// an annotated tag to its commit and fails for a tree or blob, so a success is a commit id.
Resultado<std::string> rev_parse_commit(const std::filesystem::path& folder, std::string_view revision) {
  auto output =
      run_git(git_command(folder, {"rev-parse", "--verify", kEndOfOptions, std::string(revision) + "^{commit}"}));
  if (!output) return std::unexpected(output.error());
  return trimmed(*output);
}

// A repository without commits fails at the first call and gives an error.
Resultado<HeadInfo> head_commit_and_branch(const std::filesystem::path& folder) {
  auto commit = run_git(git_command(folder, {"rev-parse", "HEAD"}));
  if (!commit) return std::unexpected(commit.error());
  auto branch = run_git(git_command(folder, {"rev-parse", "--abbrev-ref", "HEAD"}));
  if (!branch) return std::unexpected(branch.error());
  std::string name = trimmed(*branch);
  HeadInfo head{.commit = trimmed(*commit), .branch = std::nullopt};
  // With a detached HEAD git prints "HEAD" in place of a branch, which leaves `branch` empty.
  if (name != "HEAD") head.branch = std::move(name);
  return head;
}

// A commit counts as its own ancestor, so equal arguments give true.
Resultado<bool> is_ancestor(const std::filesystem::path& folder, std::string_view a, std::string_view b) {
  const GitCommand command =
      git_command(folder, {"merge-base", "--is-ancestor", kEndOfOptions, std::string(a), std::string(b)});
  const auto output = launch_git(command);
  if (!output) return std::unexpected(output.error());
  if (output->status == 0) return true;
  // Status 1 is git's "no" and not a failure, which is why the status is read directly. Any other,
  // such as 128 for an unknown name, becomes an error.
  if (output->status == 1) return false;
  return falha(git_failure_text(command.args, output->err));
}

Resultado<std::string> status_porcelain(const std::filesystem::path& folder) {
  return run_git(git_command(folder, {"status", "--porcelain", "--untracked-files=all"}));
}

// Gives the folder's place below the top with a slash at its end, such as "app/", and empty text
// at the top itself. `is_own_status_line` relies on that slash.
Resultado<std::string> place_in_repository(const std::filesystem::path& folder) {
  const auto prefix = run_git(git_command(folder, {"rev-parse", "--show-prefix"}));
  if (!prefix) return std::unexpected(prefix.error());
  return trimmed(*prefix);
}

std::string_view status_line_path(std::string_view line) {
  // A line is two status letters, a space and the path, hence the 3; a shorter line gives an empty
  // path. For "R  a -> b" the part after the last arrow, "b", is kept.
  std::string_view path = line.size() > 3 ? line.substr(3) : std::string_view();
  if (const auto arrow = path.rfind(" -> "); arrow != std::string_view::npos) path.remove_prefix(arrow + 4);
  while (path.starts_with('"')) path.remove_prefix(1);
  while (path.ends_with('"')) path.remove_suffix(1);
  return path;
}

bool is_own_status_line(std::string_view line, std::string_view project_place) {
  const auto path = status_line_path(line);
  const auto own_under = [path](std::string_view place) {
    if (!path.starts_with(place)) return false;
    const auto rest = path.substr(place.size());
    return rest.starts_with(".morvik/") || rest.starts_with(".zandoreth/");
  };
  // The top of the repository is tried as well as the project's place; for a project at the top
  // the two are the same.
  return own_under("") || own_under(project_place);
}

Resultado<bool> has_outside_changes(const std::filesystem::path& folder, std::string_view project_place) {
  const auto status = status_porcelain(folder);
  if (!status) return std::unexpected(status.error());
  for (const auto& line : output_lines(*status)) {
    // One foreign line settles the answer, so the rest are not read.
    if (!is_own_status_line(line, project_place)) return true;
  }
  return false;
}

// Only one revision is given, so git compares it with the work tree: edits not yet committed
// count, while untracked files do not. With -z paths come unquoted and split by NUL, so spaces and
// accents need no decoding.
Resultado<std::vector<std::string>> changed_paths(const std::filesystem::path& folder, std::string_view revision) {
  const auto output =
      run_git(git_command(folder, diff_args({"--name-only", "-z", kEndOfOptions, std::string(revision)})));
  if (!output) return std::unexpected(output.error());
  return nul_path_list_without_repeats(*output);
}

// With no revision named, git compares the index with the work tree, and the filter keeps the
// paths still in conflict. Outside a conflict the list is empty, which is a success.
Resultado<std::vector<std::string>> unmerged_paths(const std::filesystem::path& folder) {
  const auto output = run_git(git_command(folder, diff_args({"--name-only", "-z", "--diff-filter=U"})));
  if (!output) return std::unexpected(output.error());
  return nul_path_list_without_repeats(*output);
}

Resultado<std::vector<std::string>> log_commits(const std::filesystem::path& folder, std::string_view from,
                                                std::string_view to) {
  // The range holds the commits reachable from `to` but not from `from`, one line each with short
  // id and subject. An empty range gives an empty list.
  const auto output = run_git(
      git_command(folder, {"log", "--pretty=format:%h %s", kEndOfOptions, std::string(from) + ".." + std::string(to)}));
  if (!output) return std::unexpected(output.error());
  std::vector<std::string> commits;
  for (auto& line : output_lines(*output)) {
    if (!line.empty()) commits.push_back(std::move(line));
  }
  return commits;
}

// The counts cover every tracked file; `limit` shortens only the list of paths that follows them.
Resultado<std::string> tracked_files_summary(const std::filesystem::path& folder, std::size_t limit) {
  const auto output = run_git(git_command(folder, {"ls-files"}));
  if (!output) return std::unexpected(output.error());
  std::vector<std::string> paths;
  for (auto& line : output_lines(*output)) {
    if (!line.empty()) paths.push_back(std::move(line));
  }
  std::map<std::string, std::size_t> per_folder;  // std::string orders by bytes
  for (const auto& path : paths) {
    const auto slash = path.rfind('/');
    // A file counts for its immediate folder alone, and one at the top for ".". From "README",
    // "src/a.cpp" and "src/b.cpp" come ". (1 arquivo)" and "src (2 arquivos)"; "a/b/c" adds to
    // "a/b" but not to "a".
    ++per_folder[slash == std::string::npos ? std::string(".") : path.substr(0, slash)];
  }
  std::string text;
  for (const auto& [name, count] : per_folder) {
    text += fmt::format("{} ({} arquivo{})\n", name, count, count == 1 ? "" : "s");
  }
  text += '\n';
  // Paths keep the order git lists them in; a limit of 0 leaves only the counts and the blank
  // line.
  for (std::size_t i = 0; i < paths.size() && i < limit; ++i) text += paths[i] + '\n';
  return text;
}

}  // namespace morvik::git
