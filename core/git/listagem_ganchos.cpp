#include <algorithm>

#include "core/base/pasta_guardada.hpp"
#include "core/git/listagem.hpp"

namespace morvik::git::listagem {
namespace {

namespace fs = std::filesystem;

}  // namespace

// Every hook git could start: regular files it may run, and links, in the
// folder the hooks path leads to. Samples are what git itself leaves there
// and never runs. No folder is no hooks.
Resultado<void> Listing::hooks(const fs::path& dir, std::set<fs::path>& folders_listed) {
  out_.lidos.push_back(arquivo_lido(dir, false));
  out_.lidos.push_back(arquivo_lido(dir, true));
  const auto found = physical(dir);
  if (!found) return std::unexpected(found.error());
  std::error_code error;
  if (!*found || !fs::is_directory(**found, error) || !folders_listed.insert(**found).second) return {};
  const fs::path& real = **found;
  // A hooks folder the work tree holds (a team's committed one) is named by
  // its place there: each worktree has its own copy, and one answer covers
  // them all as far as their hooks are the same.
  const bool in_work_tree = lies_within(real, top_) && !lies_within(real, git_dir_) && !lies_within(real, common_);
  const fs::path shown = in_work_tree ? real.lexically_relative(top_) : real;
  const auto root = PastaGuardada::abrir(real);
  if (!root) return std::unexpected(root.error());
  const auto listed = root->listar({});
  if (!listed) return std::unexpected(listed.error());
  if (!*listed) return {};
  auto entries = **listed;
  std::ranges::sort(entries, {}, &EntradaDaPasta::nome);
  for (const EntradaDaPasta& entry : entries) {
    // A chmod changes no folder's identity, only the entry's own.
    out_.lidos.push_back(arquivo_lido(real / entry.nome, false));
    if (entry.nome.ends_with(".sample")) continue;
    const bool runs = entry.tipo == TipoDeEntrada::link || (entry.tipo == TipoDeEntrada::arquivo && entry.executavel);
    if (!runs) continue;
    auto digest = digest_of(real / entry.nome);
    if (!digest) return std::unexpected(digest.error());
    add(std::string(kHooksPrefix) + entry.nome, "", std::move(*digest), shown);
  }
  return {};
}

}  // namespace morvik::git::listagem
