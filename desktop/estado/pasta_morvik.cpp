/*
 * Decides whether a project's ".morvik" holds anything that Morvik did not put there, and turns a
 * finding into the text that refuses missions. Two sources feed one list: what git tracks under
 * the folder, and the links that lie on disk. The list is then sorted, cleared of duplicates and
 * shortened into a message. A null refusal means the project may go on, so a git listing that
 * fails has to yield a text as well.
 */
#include "desktop/estado/pasta_morvik.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "core/base/idioma.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"

namespace morvik::estado {
namespace {

constexpr std::string_view kWorkingFolders[] = {"worktrees", "missoes", "recursos", "browser", "anexos"};
constexpr std::size_t kNamedAtMost = 5;

// The folder's former name: whatever a repository keeps there is foreign too.
constexpr char kFormerFolder[] = ".zandoreth";

// "<mode> <object> <stage>\t<path>" of "ls-files -s -z". A git that cannot
// list leaves nothing proven, so its failure is the caller's refusal.
Resultado<void> add_tracked(const std::filesystem::path& project, std::vector<std::string>& found) {
  // A folder outside any repository tracks nothing.
  if (!git::check_git_folder(project)) return {};
  // With "-z" entries end in a NUL and paths come unquoted, so a name with spaces or accents
  // compares as it is.
  const auto listed = git::run_git(git::git_command(project, {"ls-files", "-s", "-z", "--", ".morvik", kFormerFolder}));
  if (!listed) return std::unexpected(listed.error());
  for (const auto& entry : git::nul_path_list(*listed)) {
    const auto tab = entry.find('\t');
    if (tab == std::string::npos) continue;
    const auto path = entry.substr(tab + 1);
    // Mode 120000 is git's symbolic link. "100644 <object> 0\t.morvik/projeto.json" is passed
    // over, while the same path with mode 120000 is reported.
    const bool link = entry.starts_with("120000 ");
    if (!link && (path == ".morvik/projeto.json" || path == ".morvik/.gitignore")) continue;
    found.push_back(path);
  }
  return {};
}

// Looks at the disk itself, so it also finds links git does not track.
void add_links(const std::filesystem::path& project, std::vector<std::string>& found) {
  const auto guarded = PastaGuardada::abrir(project);
  if (!guarded) return;
  const auto former = guarded->entrada(kFormerFolder);
  if (former && *former && (*former)->tipo == TipoDeEntrada::link) found.emplace_back(kFormerFolder);
  const auto morvik = guarded->entrada(".morvik");
  if (!morvik || !*morvik) return;
  // Stops here because anything listed below a linked ".morvik" would belong to the link's target.
  if ((*morvik)->tipo == TipoDeEntrada::link) {
    found.emplace_back(".morvik");
    return;
  }
  for (const auto folder : kWorkingFolders) {
    const auto inside = std::filesystem::path(".morvik") / folder;
    const auto entries = guarded->listar(inside);
    // A working folder that cannot be listed counts as foreign; one that is merely absent is
    // skipped below.
    if (!entries) {
      found.push_back(inside.string());
      continue;
    }
    if (!*entries) continue;
    for (const auto& entry : **entries) {
      if (entry.tipo == TipoDeEntrada::link) found.push_back((inside / entry.nome).string());
    }
  }
}

}  // namespace

Resultado<std::vector<std::string>> foreign_morvik_entries(const std::filesystem::path& project) {
  std::vector<std::string> found;
  if (auto tracked = add_tracked(project, found); !tracked) return std::unexpected(tracked.error());
  add_links(project, found);
  // A tracked link that is also on disk is found by both passes. Sorting puts the two equal paths
  // side by side, which std::unique needs to drop one.
  std::ranges::sort(found);
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::optional<std::string> morvik_folder_refusal(const std::filesystem::path& project) {
  // What git would list, and where Morvik would write, is another folder's.
  if (git::check_git_folder(project)) {
    if (auto layout = git::check_repository_layout(project); !layout) return std::move(layout.error().texto);
  }
  auto listed = foreign_morvik_entries(project);
  if (!listed) {
    return fmt::format(fmt::runtime(tr("não consegui ver o que o repositório guarda em .morvik ({}); missões ficam "
                                       "recusadas neste projeto até que o git consiga listar",
                                       "could not see what the repository keeps under .morvik ({}); missions are "
                                       "refused in this project until git can list it")),
                       listed.error().texto);
  }
  auto& found = *listed;
  if (found.empty()) return std::nullopt;
  // Taken before the resize, which loses the real count: with 7 found, 5 are named and the text
  // ends with "and 2 more".
  const auto total = found.size();
  if (total > kNamedAtMost) found.resize(kNamedAtMost);
  std::string names = git::joined_with_commas(found);
  if (total > kNamedAtMost) names += fmt::format(fmt::runtime(tr(" e mais {}", " and {} more")), total - kNamedAtMost);
  return fmt::format(fmt::runtime(tr("o repositório põe em .morvik o que o Morvik cria ali ({}); missões ficam "
                                     "recusadas neste projeto até que isso saia do repositório",
                                     "the repository places under .morvik what Morvik makes there ({}); missions "
                                     "are refused in this project until that leaves the repository")),
                     names);
}

// Here the refusal text becomes the error, and no refusal becomes success.
Resultado<void> check_morvik_folder(const std::filesystem::path& project) {
  if (auto refusal = morvik_folder_refusal(project)) return falha(std::move(*refusal));
  return {};
}

}  // namespace morvik::estado
