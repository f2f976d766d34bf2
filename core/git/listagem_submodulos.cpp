#include <fmt/format.h>

#include <algorithm>

#include "core/base/idioma.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/base/utf8.hpp"
#include "core/git/comando_cru.hpp"
#include "core/git/listagem.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/saida.hpp"

namespace morvik::git::listagem {
namespace {

namespace fs = std::filesystem;

bool inside_the_top(const std::string& path) {
  const fs::path relative(path);
  if (path.empty() || relative.is_absolute()) return false;
  return std::ranges::none_of(relative, [](const fs::path& part) { return part == ".." || part == "."; });
}

std::unexpected<Erro> gitlink_refusal(const fs::path& path, std::string_view why = {}) {
  std::string text =
      fmt::format(fmt::runtime(tr("o índice tem um submódulo em {}, fora do repositório ou ilegível",
                                  "the index holds a submodule at {}, outside the repository or unreadable")),
                  utf8_lossy(path.native()));
  if (!why.empty()) text += fmt::format(" ({})", why);
  return falha(std::move(text), Erro::Tipo::recusado);
}

}  // namespace

// The index's gitlinks whose folder holds a checkout of its own: what git
// status enters and runs git in.
Resultado<void> Listing::submodules(const fs::path& folder, const fs::path& top, const fs::path& git_dir,
                                    const std::string& submodule) {
  out_.lidos.push_back(arquivo_lido(git_dir / "index", true));
  std::error_code error;
  if (!fs::exists(git_dir / "index", error)) return {};
  // Read where git was called: the whole index, named from the top level.
  const auto staged =
      run_git(git_command_sem_retencao(folder, {"ls-files", "--stage", "-z", "--full-name", "--", ":(top)"}));
  if (!staged) return std::unexpected(staged.error());
  auto root = PastaGuardada::abrir(top);
  if (!root) return std::unexpected(root.error());
  std::set<std::string> paths;
  for (const std::string& entry : nul_path_list(*staged)) {
    const auto tab = entry.find('\t');
    if (!entry.starts_with("160000 ") || tab == std::string::npos) continue;
    const std::string path = entry.substr(tab + 1);
    // git reads an index it would not write: a gitlink leading out of the
    // top level, or one whose folder cannot be read, would send it where
    // nothing was listed.
    if (!inside_the_top(path)) return gitlink_refusal(top / path);
    out_.lidos.push_back(arquivo_lido(top / path / ".git", false));
    const auto git_entry = root->entrada(fs::path(path) / ".git");
    if (!git_entry) return gitlink_refusal(top / path, git_entry.error().texto);
    if (*git_entry) paths.insert(path);
  }
  for (const std::string& path : paths) {
    const std::string shown = submodule.empty() ? utf8_lossy(path) : submodule + "/" + utf8_lossy(path);
    if (auto layout = check_repository_layout(top / path); !layout) return layout;
    if (auto inner = repository(top / path, shown); !inner) return inner;
  }
  return {};
}

}  // namespace morvik::git::listagem
