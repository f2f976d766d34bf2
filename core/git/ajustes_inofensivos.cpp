#include "core/git/ajustes_inofensivos.hpp"

#include <algorithm>
#include <array>

namespace morvik::git {
namespace {

// A key without its subsection: "branch.*.merge" for "branch.main.merge".
struct Harmless {
  std::string_view section;
  bool subsection;
  std::string_view variable;
};

constexpr std::array kHarmless = {
    // The repository format git init writes, read before anything else.
    Harmless{"core", false, "repositoryformatversion"},
    // Whether the work tree is checked for the executable bit.
    Harmless{"core", false, "filemode"},
    // Written by git init; a repository that says it is bare only fails.
    Harmless{"core", false, "bare"},
    // Whether ref changes are logged, inside the git folder.
    Harmless{"core", false, "logallrefupdates"},
    // How names are compared on a case-folding file system.
    Harmless{"core", false, "ignorecase"},
    // How names are read on a file system that decomposes them.
    Harmless{"core", false, "precomposeunicode"},
    // Whether links are checked out as links or as files.
    Harmless{"core", false, "symlinks"},
    // Line ending conversion, done inside git.
    Harmless{"core", false, "autocrlf"},
    Harmless{"core", false, "eol"},
    // The hash and the layout of the object store, read by git itself.
    Harmless{"extensions", false, "objectformat"},
    Harmless{"extensions", false, "refstorage"},
    // Makes git read the worktree's own config file, which is read here too.
    Harmless{"extensions", false, "worktreeconfig"},
    // Which remote branch a local branch follows: names, no program.
    Harmless{"branch", true, "remote"},
    Harmless{"branch", true, "merge"},
    // A remote's address and what it fetches: used only when talking to it,
    // which no git call of Morvik's does.
    Harmless{"remote", true, "url"},
    Harmless{"remote", true, "fetch"},
    // A submodule's address and whether it is in use, as submodule add writes.
    Harmless{"submodule", true, "url"},
    Harmless{"submodule", true, "active"},
    // Which submodules are in use, by path, as a recursive clone writes.
    Harmless{"submodule", false, "active"},
    // Whose name goes on a commit.
    Harmless{"user", false, "name"},
    Harmless{"user", false, "email"},
    // Whether git may guess that name from the machine when none is set.
    Harmless{"user", false, "useconfigonly"},
    // Whether a filter must succeed: it starts nothing by itself.
    Harmless{"filter", true, "required"},
    // How git shows what it found: quoting, conflict marks, rename detection.
    Harmless{"core", false, "quotepath"},
    Harmless{"merge", false, "conflictstyle"},
    Harmless{"diff", false, "renames"},
    // What status shows and how.
    Harmless{"status", false, "showuntrackedfiles"},
    Harmless{"status", false, "relativepaths"},
    Harmless{"status", false, "short"},
    Harmless{"status", false, "branch"},
    Harmless{"status", false, "aheadbehind"},
    Harmless{"status", false, "renames"},
    // How a pull merges and where a push goes: names only, and Morvik's git
    // does neither.
    Harmless{"pull", false, "rebase"},
    Harmless{"push", false, "default"},
    // The branch name git init gives a new repository.
    Harmless{"init", false, "defaultbranch"},
};

// Colours of git's output: names of colours only. Aliases: git runs one
// only when it is typed as the command, never one that names a command of
// git's own, and Morvik runs git's own commands alone.
bool is_colour_or_alias(std::string_view section) { return section == "color" || section == "alias"; }

}  // namespace

bool ajuste_inofensivo(std::string_view chave, std::string_view valor) {
  const auto first = chave.find('.');
  const auto last = chave.rfind('.');
  if (first == std::string_view::npos) return false;
  const std::string_view section = chave.substr(0, first);
  const std::string_view variable = chave.substr(last + 1);
  const bool subsection = first != last;
  if (is_colour_or_alias(section)) return true;
  // An address that is a command line ("ext::<command>", "fd::<number>") is
  // a program of its own.
  if (section == "remote" && variable == "url" && (valor.starts_with("ext::") || valor.starts_with("fd::"))) {
    return false;
  }
  return std::ranges::any_of(kHarmless, [&](const Harmless& h) {
    return h.section == section && h.subsection == subsection && h.variable == variable;
  });
}

}  // namespace morvik::git
