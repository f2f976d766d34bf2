#include "core/base/utf8.hpp"
#include "core/git/ajustes_inofensivos.hpp"
#include "core/git/comando_cru.hpp"
#include "core/git/listagem.hpp"
#include "core/git/saida.hpp"

namespace morvik::git::listagem {
namespace {

namespace fs = std::filesystem;

// git itself gives up on a chain of includes deeper than this.
constexpr int kIncludeDepth = 10;

// Settings whose value is a place (a folder, a remote's address), not a
// command: a folder there runs nothing of its own.
bool names_a_place(const Key& k) {
  if (k.section == "core" && !k.subsection) return any_of(k.variable, {"hookspath", "worktree"});
  if (k.section == "remote" && k.subsection) return any_of(k.variable, {"url", "pushurl"});
  return k.section == "url" && k.subsection.has_value();
}

}  // namespace

// `named` as git names it: a relative include inside it is taken from its
// folder, wherever a link leads.
Resultado<void> Listing::config_file(const fs::path& named, int depth) {
  const auto found = physical(named);
  if (!found) return std::unexpected(found.error());
  if (!*found) return {};
  const fs::path& file = **found;
  if (depth > kIncludeDepth) return falha("include.path: " + utf8_lossy(named.native()));
  if (!read_files_.insert(file).second) return {};
  const auto listed = run_git(git_command_sem_retencao(top_, {"config", "-f", file.native(), "-z", "--list"}));
  if (!listed) return std::unexpected(listed.error());
  // "key\nvalue\0" per setting, "key\0" for one without a value.
  for (const std::string& entry : nul_path_list(*listed)) {
    const auto newline = entry.find('\n');
    const std::string key = entry.substr(0, newline);
    const std::string value = newline == std::string::npos ? "" : entry.substr(newline + 1);
    if (ajuste_inofensivo(key, value)) continue;
    const Key k = split_key(key);
    const bool include = (k.section == "include" && !k.subsection) || (k.section == "includeif" && k.subsection);
    if (include && k.variable == "path") {
      const auto included = expanded(value, named.parent_path());
      if (!included) return std::unexpected(included.error());
      auto digest = physical_digest(*included);
      if (!digest) return std::unexpected(digest.error());
      add(key, value, std::move(*digest), file);
      if (auto inner = config_file(*included, depth + 1); !inner) return inner;
      continue;
    }
    if (k.section == "core" && !k.subsection && k.variable == "worktree" &&
        (ignored_in_linked_worktree(named) || names_the_work_tree(value))) {
      continue;
    }
    if (k.section == "core" && !k.subsection && k.variable == "hookspath") {
      // Whichever value git takes, under whatever condition, its folder's
      // hooks are listed.
      auto hooks_path = expanded(value, top_);
      if (!hooks_path) return std::unexpected(hooks_path.error());
      hooks_paths_.push_back(std::move(*hooks_path));
    }
    auto digest = command_files_digest(value, !names_a_place(k));
    if (!digest) return std::unexpected(digest.error());
    add(key, value, std::move(digest->first), file, std::move(digest->second));
  }
  return {};
}

// A path as git expands one it reads from a config file: "~/", "~user/" and
// "%(prefix)/" by git itself, so the file listed is the one git reads; one
// git cannot expand fails the listing.
Resultado<fs::path> Listing::expanded(const std::string& value, const fs::path& base) const {
  if (!value.starts_with("~") && !value.starts_with("%(prefix)/")) return joined(base, fs::path(value));
  const auto done = run_git(git_command_sem_retencao(
      top_, {"config", "-f", "/dev/null", "--type=path", "--default", value, "--get", "morvik.caminho"}));
  if (!done) return std::unexpected(done.error());
  const auto lines = output_lines(*done);
  if (lines.size() != 1 || lines.front().empty()) return falha("include.path: " + utf8_lossy(value));
  return joined(base, fs::path(lines.front()));
}

// git takes no work tree from the common config in a linked worktree: a
// submodule's git folder names its checkout there, and each worktree of that
// checkout shares the file.
bool Listing::ignored_in_linked_worktree(const fs::path& named) const {
  return git_dir_ != common_ && named == common_ / "config";
}

// A submodule's git folder names the checkout it belongs to, which is where
// git works already: it sends git nowhere else.
bool Listing::names_the_work_tree(const std::string& value) const {
  const auto path = expanded(value, git_dir_);
  if (!path) return false;
  std::error_code error;
  const auto named = fs::weakly_canonical(*path, error);
  return !error && named == fs::weakly_canonical(top_, error) && !error && lies_within(folder_, top_);
}

}  // namespace morvik::git::listagem
