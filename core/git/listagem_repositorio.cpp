#include <fmt/format.h>

#include <algorithm>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/git/comando_cru.hpp"
#include "core/git/listagem.hpp"
#include "core/git/saida.hpp"

namespace morvik::git::listagem {
namespace {

namespace fs = std::filesystem;

fs::path absolute_in(const fs::path& base, const fs::path& path) {
  return (path.is_absolute() ? path : base / path).lexically_normal();
}

struct Layout {
  fs::path top, git_dir, common;
};

// Where git finds the work tree and the git folders, as git itself does.
Resultado<std::optional<Layout>> layout_of(const fs::path& folder) {
  std::error_code missing;
  if (!fs::is_directory(folder, missing)) return std::optional<Layout>{};
  GitCommand command =
      git_command_sem_retencao(folder, {"rev-parse", "--show-toplevel", "--absolute-git-dir", "--git-common-dir"});
  // git's own words, to tell a folder outside any repository from a
  // repository git cannot read.
  command.env.emplace_back("LC_ALL", "C");
  command.env.emplace_back("LANGUAGE", "");
  const auto found = launch_git(command);
  if (!found) return std::unexpected(found.error());
  if (found->status != 0 && found->err.find("not a git repository") != std::string::npos) {
    return std::optional<Layout>{};
  }
  if (found->status != 0) return falha(git_failure_text(command.args, found->err));
  const auto lines = output_lines(found->out);
  if (lines.size() < 3) return falha("git rev-parse: " + utf8_lossy(found->out));
  // As git names them in every folder of the repository, so a worktree's
  // listing and its project's name the same files alike.
  std::error_code error;
  Layout layout{.top = fs::weakly_canonical(lines[0], error),
                .git_dir = fs::weakly_canonical(lines[1], error),
                .common = fs::weakly_canonical(absolute_in(folder, lines[2]), error)};
  // Only a linked worktree's own folder shares another's refs and objects;
  // a "commondir" anywhere else sends every write of git's to a repository
  // that is not the one in the folder.
  if (layout.git_dir != layout.common && layout.git_dir.parent_path() != layout.common / "worktrees") {
    return falha(
        fmt::format(fmt::runtime(tr("a pasta do git {} guarda suas referências e objetos em outro repositório, {}",
                                    "the git folder {} keeps its refs and objects in another repository, {}")),
                    utf8_lossy(layout.git_dir.native()), utf8_lossy(layout.common.native())));
  }
  return std::optional<Layout>{std::move(layout)};
}

}  // namespace

Resultado<void> Listing::repository(const fs::path& folder, const std::string& submodule) {
  const auto layout = layout_of(folder);
  if (!layout) return std::unexpected(layout.error());
  if (!*layout) {
    // A repository appearing in any folder above would take this one in,
    // and so would one made where no folder was.
    out_.lidos.push_back(arquivo_lido(folder, true));
    for (fs::path at = folder.lexically_normal();; at = at.parent_path()) {
      out_.lidos.push_back(arquivo_lido(at / ".git", false));
      if (at == at.root_path() || at.empty()) break;
    }
    return {};
  }
  const auto& [top, git_dir, common] = **layout;
  std::error_code error;
  const fs::path here = fs::weakly_canonical(folder, error);
  if (submodule.empty()) {
    out_.pasta_comum = common;
    out_.pasta_de_topo = top;
    out_.pasta_git = git_dir;
  }
  for (fs::path at = here;; at = at.parent_path()) {
    out_.lidos.push_back(arquivo_lido(at / ".git", false));
    if (at == top || !lies_within(at, top)) break;
  }
  top_ = top;
  git_dir_ = git_dir;
  common_ = common;
  folder_ = here;
  read_files_.clear();
  submodule_ = submodule;
  hooks_paths_ = {common / "hooks"};
  users_settings_.clear();
  const std::size_t listed_before = out_.programas.size();
  for (const fs::path& file : {common / "config", git_dir / "config.worktree"}) {
    if (auto read = config_file(file, 0); !read) return read;
  }
  if (auto checked = as_git_reads_it(here); !checked) return checked;
  leave_out_the_users_own(listed_before);
  std::set<fs::path> listed_hooks;
  for (const fs::path& dir : std::vector(hooks_paths_)) {
    if (auto hooked = hooks(dir, listed_hooks); !hooked) return hooked;
  }
  return submodules(folder, top, git_dir, submodule);
}

// A setting of the repository's whose value is the one the user's own
// configuration gives the same key (the block `git lfs install --local`
// copies) is the user's: it starts what the user's git starts, unless its
// words name a file of the repository's, which is the repository's to change.
void Listing::leave_out_the_users_own(std::size_t listed_before) {
  const auto users = [&](const ProgramaConfigurado& program) {
    return program.conteudo.empty() && program.por_que_nao.empty() &&
           users_settings_.contains({program.chave, program.valor});
  };
  const auto from = out_.programas.begin() + static_cast<std::ptrdiff_t>(listed_before);
  out_.programas.erase(std::remove_if(from, out_.programas.end(), users), out_.programas.end());
}

void Listing::add(const std::string& key, const std::string& value, std::string digest, const fs::path& from,
                  std::string why_not) {
  out_.programas.push_back({.submodulo = submodule_,
                            .chave = utf8_lossy(key),
                            .valor = utf8_lossy(value),
                            .conteudo = std::move(digest),
                            .arquivo = utf8_lossy(from.native()),
                            .por_que_nao = std::move(why_not)});
}

}  // namespace morvik::git::listagem
