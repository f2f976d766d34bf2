#include "core/git/pasta_git_sem_links.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/idioma.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/base/utf8.hpp"
#include "core/git/arquivo_lido.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

// What a folder's place in the git folder asks of its entries.
enum class Rule {
  git_folder,  // a git folder's own top: the repository's, a worktree's, a submodule's
  plain,       // a merge's or a rebase's working files: git writes them in place
  reflogs,     // logs/: git appends to each file in place
  objects,     // objects/: its folders only, but info/
  worktrees,   // worktrees/: one git folder per linked worktree
  modules,     // modules/: submodules' git folders, at any depth
  any,         // anything else: refs/, info/, a tool's own folder
};

// The names git writes in place at a git folder's top, where a link, a FIFO
// or a second hard link would take the write elsewhere.
bool written_in_place(std::string_view name) {
  return name.starts_with("MERGE_") || name.starts_with("rebase-") || name == "COMMIT_EDITMSG" ||
         name == "SQUASH_MSG" || name == "AUTO_MERGE" || name == "gc.log" || name == "sequencer" || name == "rr-cache";
}

std::unexpected<Erro> refusal(std::string_view what, const fs::path& path) {
  const std::string shown = utf8_lossy(path.native());
  return falha(fmt::format(fmt::runtime(tr("o git deste projeto escreveria fora da pasta do projeto: {} {}; remova {} "
                                           "e tente de novo",
                                           "this project's git would write outside the project folder: {} {}; "
                                           "remove {} and try again")),
                           shown, what, shown),
               Erro::Tipo::recusado);
}

std::string link_text() {
  return std::string(tr("é um link simbólico dentro da pasta do git", "is a symbolic link inside the git folder"));
}

std::string hard_link_text() {
  return std::string(
      tr("é um registro de referências com outros links físicos", "is a reflog with other hard links to it"));
}

std::string not_plain_text() {
  return std::string(tr("não é um arquivo nem uma pasta comum, e o git o reescreve no lugar",
                        "is not a plain file or folder, and git rewrites it in place"));
}

// A folder as it was last listed: what it is, the files whose link count
// counted, the refusal that found or the folders to go on in.
struct Seen {
  std::vector<ArquivoLido> read{};
  std::optional<Erro> refused{};
  std::vector<std::pair<std::string, Rule>> folders{};
};

struct Cache {
  std::mutex mutex;
  std::map<std::pair<fs::path, Rule>, Seen> by_folder;
};

// Far more folders than the git folders of the projects open hold; past it
// they are listed afresh.
constexpr std::size_t kFoldersKept = 8192;

Cache& cache() {
  static Cache shared;
  return shared;
}

class Walk {
 public:
  explicit Walk(const PastaGuardada& root) : root_(root) {}

  Resultado<void> folder(const fs::path& inside, Rule rule) {
    const fs::path path = inside.empty() ? root_.raiz() : root_.raiz() / inside;
    const Seen seen = seen_as_now(path, inside, rule);
    if (seen.refused) return std::unexpected(*seen.refused);
    for (const auto& [name, inner] : seen.folders) {
      if (auto walked = folder(inside / name, inner); !walked) return walked;
    }
    return {};
  }

 private:
  Seen seen_as_now(const fs::path& path, const fs::path& inside, Rule rule) {
    auto& shared = cache();
    const auto key = std::pair(path, rule);
    {
      std::lock_guard lock(shared.mutex);
      if (const auto found = shared.by_folder.find(key); found != shared.by_folder.end()) {
        if (nada_mudou(found->second.read)) return found->second;
      }
    }
    Seen fresh = listed(path, inside, rule);
    std::lock_guard lock(shared.mutex);
    if (shared.by_folder.size() >= kFoldersKept) shared.by_folder.clear();
    shared.by_folder[key] = fresh;
    return fresh;
  }

  // Read before the listing, so a change while it lists shows next time.
  Seen listed(const fs::path& path, const fs::path& inside, Rule rule) const {
    Seen seen{.read = {arquivo_lido(path, false)}};
    const auto entries = root_.listar(inside);
    if (!entries) {
      seen.refused = entries.error();
      return seen;
    }
    if (!*entries) return seen;
    if (rule == Rule::modules && std::ranges::any_of(**entries, [](const auto& e) { return e.nome == "HEAD"; })) {
      rule = Rule::git_folder;
    }
    for (const EntradaDaPasta& entry : **entries) {
      judge(seen, path, entry, rule);
      if (seen.refused) return seen;
    }
    return seen;
  }

  static void judge(Seen& seen, const fs::path& path, const EntradaDaPasta& entry, Rule rule) {
    const fs::path at = path / entry.nome;
    const bool in_place = rule == Rule::plain || (rule == Rule::git_folder && written_in_place(entry.nome));
    // The hooks are the listing's programs, a linked folder of them too.
    if (rule == Rule::git_folder && entry.nome == "hooks") return;
    if (entry.tipo == TipoDeEntrada::link) {
      seen.refused = refusal(link_text(), at).error();
      return;
    }
    if (entry.tipo == TipoDeEntrada::arquivo && (in_place || rule == Rule::reflogs)) {
      // A link made to the file later changes its status time.
      seen.read.push_back(arquivo_lido(at, false));
      if (entry.ligacoes != 1) seen.refused = refusal(in_place ? not_plain_text() : hard_link_text(), at).error();
      return;
    }
    if (entry.tipo == TipoDeEntrada::outro && in_place) {
      seen.refused = refusal(not_plain_text(), at).error();
      return;
    }
    if (entry.tipo != TipoDeEntrada::pasta) return;
    if (const auto inner = inner_rule(entry.nome, rule, in_place)) seen.folders.emplace_back(entry.nome, *inner);
  }

  static std::optional<Rule> inner_rule(std::string_view name, Rule rule, bool in_place) {
    if (in_place) return Rule::plain;
    switch (rule) {
      case Rule::git_folder:
        if (name == "objects") return Rule::objects;
        if (name == "logs") return Rule::reflogs;
        if (name == "worktrees") return Rule::worktrees;
        if (name == "modules") return Rule::modules;
        return Rule::any;
      case Rule::objects:
        // A loose object is written through a new file renamed in, and a
        // pack only here: a link in them would only be read.
        if (name == "info") return Rule::any;
        return std::nullopt;
      case Rule::worktrees: return Rule::git_folder;
      case Rule::plain:
      case Rule::reflogs:
      case Rule::modules:
      case Rule::any: return rule;
    }
    return std::nullopt;
  }

  const PastaGuardada& root_;
};

}  // namespace

Resultado<void> conferir_pasta_git(const std::filesystem::path& pasta_git) {
  const auto root = PastaGuardada::abrir(pasta_git);
  if (!root) return std::unexpected(root.error());
  return Walk(*root).folder({}, Rule::git_folder);
}

Resultado<void> conferir_pastas_git(const std::filesystem::path& pasta_git, const std::filesystem::path& pasta_comum) {
  if (auto common = conferir_pasta_git(pasta_comum); !common) return common;
  const auto inside = pasta_git.lexically_normal().lexically_relative(pasta_comum.lexically_normal());
  if (!inside.empty() && *inside.begin() != "..") return {};
  return conferir_pasta_git(pasta_git);
}

}  // namespace morvik::git
