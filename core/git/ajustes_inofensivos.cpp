#include "core/git/ajustes_inofensivos.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <initializer_list>
#include <string>

namespace morvik::git {
namespace {

// Which values of a key start nothing. A key whose value can name a program
// or a place is harmless only for the values that name neither.
enum class Value {
  any,       // a name, a number, a pattern, a text
  boolean,   // git's true or false
  off,       // git's false: the program it would start is turned off
  address,   // a remote's address, unless git hands it to a helper program
  rebase,    // how a pull rebases, unless it opens the sequence editor
  tag_opt,   // the one option of fetch's the key may carry
  update,    // how submodule update checks out, unless it runs a command
  lfs_auth,  // how git-lfs authenticates, by the names it writes
  identity,  // a name on a commit, unless it reads as a shell command
  shared,    // the permissions git gives what it writes, unless others may write
};

// A key without its subsection: "branch.*.merge" for "branch.main.merge".
struct Harmless {
  std::string_view section;
  bool subsection;
  std::string_view variable;
  Value value = Value::any;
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
    // The permissions git init --shared gives the files it writes.
    Harmless{"core", false, "sharedrepository", Value::shared},
    // Written by git init --shared: a push that rewrites history is refused.
    Harmless{"receive", false, "denynonfastforwards", Value::boolean},
    // What git sparse-checkout init and set write: which paths the work
    // tree holds, read by git itself.
    Harmless{"core", false, "sparsecheckout", Value::boolean},
    Harmless{"core", false, "sparsecheckoutcone", Value::boolean},
    Harmless{"index", false, "sparse", Value::boolean},
    // The hash and the layout of the object store, read by git itself.
    Harmless{"extensions", false, "objectformat"},
    Harmless{"extensions", false, "refstorage"},
    // Makes git read the worktree's own config file, which is read here too;
    // git sparse-checkout writes it.
    Harmless{"extensions", false, "worktreeconfig"},
    // Which remote branch a local branch follows, as clone, push -u and
    // branch --track write it. A remote may be written as its address
    // (gh pr checkout of a fork does).
    Harmless{"branch", true, "remote", Value::address},
    Harmless{"branch", true, "merge"},
    // git branch --edit-description: a text.
    Harmless{"branch", true, "description"},
    // How a pull of the branch rebases, as branch --track writes it under
    // branch.autoSetupRebase.
    Harmless{"branch", true, "rebase", Value::rebase},
    // Which remote a push of the branch goes to: a name.
    Harmless{"branch", true, "pushremote"},
    // The branch VS Code takes a new branch from, written on every switch.
    Harmless{"branch", true, "vscode-merge-base"},
    // The pull request VS Code's GitHub extension checked the branch out
    // for, and the branch it targets: names.
    Harmless{"branch", true, "github-pr-owner-number"},
    Harmless{"branch", true, "github-pr-base-branch"},
    // The branch the GitHub CLI's pull request targets.
    Harmless{"branch", true, "gh-merge-base"},
    // Whether new branches track and rebase: names for branch to write.
    Harmless{"branch", false, "autosetupmerge"},
    Harmless{"branch", false, "autosetuprebase"},
    // A remote's addresses and what it fetches and pushes, as clone and
    // remote add write them: used only when talking to it, which no git
    // call of Morvik's does.
    Harmless{"remote", true, "url", Value::address},
    Harmless{"remote", true, "pushurl", Value::address},
    Harmless{"remote", true, "fetch"},
    Harmless{"remote", true, "push"},
    // What a fetch of the remote prunes and whether clone --mirror made it.
    Harmless{"remote", true, "prune", Value::boolean},
    Harmless{"remote", true, "prunetags", Value::boolean},
    Harmless{"remote", true, "mirror", Value::boolean},
    // clone --no-tags and remote add --tags: which tags a fetch takes.
    Harmless{"remote", true, "tagopt", Value::tag_opt},
    // Whether a fetch of every remote leaves it out.
    Harmless{"remote", true, "skipdefaultupdate", Value::boolean},
    Harmless{"remote", true, "skipfetchall", Value::boolean},
    // The remote the GitHub CLI takes for the repository (gh repo
    // set-default): a name.
    Harmless{"remote", true, "gh-resolved"},
    // A remote VS Code's GitHub extension added for a pull request.
    Harmless{"remote", true, "github-pr-remote", Value::boolean},
    // The remote a push goes to when the branch names none.
    Harmless{"remote", false, "pushdefault"},
    // A submodule's address and whether it is in use, as submodule add writes.
    Harmless{"submodule", true, "url", Value::address},
    Harmless{"submodule", true, "active"},
    // How submodule update checks it out, as submodule init copies it.
    Harmless{"submodule", true, "update", Value::update},
    // Which submodules are in use, by path, as a recursive clone writes.
    Harmless{"submodule", false, "active"},
    // Whose name goes on a commit.
    Harmless{"user", false, "name", Value::identity},
    Harmless{"user", false, "email", Value::identity},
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
    // How a pull merges, where a push goes and what a fetch prunes: names
    // only, and Morvik's git does none of them.
    Harmless{"pull", false, "rebase", Value::rebase},
    Harmless{"pull", false, "ff"},
    Harmless{"push", false, "default"},
    Harmless{"push", false, "autosetupremote", Value::boolean},
    Harmless{"push", false, "followtags", Value::boolean},
    Harmless{"fetch", false, "prune", Value::boolean},
    // The branch name git init gives a new repository.
    Harmless{"init", false, "defaultbranch"},
    // git maintenance register: the repository is maintained on a schedule
    // by the user's own git, and not after each command.
    Harmless{"maintenance", false, "auto", Value::boolean},
    Harmless{"maintenance", false, "strategy"},
    // Whether git records and reuses conflict resolutions, in the git folder.
    Harmless{"rerere", false, "enabled", Value::boolean},
    Harmless{"rerere", false, "autoupdate", Value::boolean},
    // The layout of git-lfs's own files, written by its first command in
    // the repository; git itself never reads it.
    Harmless{"lfs", false, "repositoryformatversion"},
    // How git-lfs authenticated with a server, by the name it writes.
    Harmless{"lfs", true, "access", Value::lfs_auth},
    // The remote git-flow works with: a name.
    Harmless{"gitflow", false, "origin"},
    // Signing, turned off: no signing program starts.
    Harmless{"commit", false, "gpgsign", Value::off},
    Harmless{"tag", false, "gpgsign", Value::off},
    Harmless{"push", false, "gpgsign", Value::off},
    Harmless{"tag", false, "forcesignannotated", Value::off},
    Harmless{"merge", false, "verifysignatures", Value::off},
    Harmless{"log", false, "showsignature", Value::off},
    // The file system monitor, turned off: no hook nor daemon starts.
    Harmless{"core", false, "fsmonitor", Value::off},
    // The text an editor opens a commit with: read only when git opens an
    // editor, and Morvik commits with -m and lets git start none.
    Harmless{"commit", false, "template"},
    // The tools of git difftool and git mergetool, which Morvik never runs.
    Harmless{"diff", false, "tool"},
    Harmless{"diff", false, "guitool"},
    Harmless{"merge", false, "tool"},
    Harmless{"merge", false, "guitool"},
};

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool one_of(std::string_view value, std::initializer_list<std::string_view> names) {
  const std::string low = lowered(value);
  return std::ranges::find(names, low) != names.end();
}

// git's false, as it reads a boolean. An empty value is true for a key
// written without "=", and a path for one that takes a path.
bool is_off(std::string_view value) { return one_of(value, {"false", "no", "off", "0"}); }

bool is_boolean(std::string_view value) {
  return value.empty() || is_off(value) || one_of(value, {"true", "yes", "on", "1"});
}

// "<helper>::<address>" hands the address to the program git-remote-<helper>
// ("ext::<command>" runs the command itself, "fd::" talks to open files).
bool names_a_helper(std::string_view value) {
  const auto colons = value.find("::");
  if (colons == std::string_view::npos || colons == 0) return false;
  return std::ranges::all_of(value.substr(0, colons), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.' || c == '_';
  });
}

// git writes the name into every reflog line, a file a shell may read: one
// that would run there is the user's to see.
bool reads_as_a_command(std::string_view value) {
  return value.find_first_of(";|`") != std::string_view::npos || value.find("$(") != std::string_view::npos;
}

// As git reads core.sharedRepository: a word, or the octal mode of the files
// it writes; a key without a value is "group". Others' write bit would let
// every local user change its refs.
bool keeps_others_out(std::string_view value) {
  if (value.empty() || one_of(value, {"false", "umask", "true", "group", "all", "world", "everybody"})) return true;
  unsigned mode = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), mode, 8);
  return !value.empty() && error == std::errc() && end == value.data() + value.size() && (mode & 02) == 0;
}

bool value_is(Value kind, std::string_view value) {
  switch (kind) {
    case Value::any: return true;
    case Value::boolean: return is_boolean(value);
    case Value::off: return is_off(value);
    case Value::address: return !names_a_helper(value);
    case Value::rebase:
      // "interactive" opens the sequence editor on every pull.
      return is_boolean(value) || one_of(value, {"merges", "m"});
    case Value::tag_opt: return value == "--no-tags" || value == "--tags";
    case Value::update:
      // "!<command>" runs the command in the submodule.
      return one_of(value, {"checkout", "rebase", "merge", "none"});
    case Value::lfs_auth: return one_of(value, {"basic", "none", "negotiate"});
    case Value::identity: return !reads_as_a_command(value);
    case Value::shared: return keeps_others_out(value);
  }
  return false;
}

// Colours of git's output: names of colours only. Aliases: git runs one
// only when it is typed as the command, never one that names a command of
// git's own, and Morvik runs git's own commands alone.
bool is_colour_or_alias(std::string_view section) { return section == "color" || section == "alias"; }

// Every setting of git difftool's and git mergetool's own (a tool's command,
// its path, whether to prompt): only those two commands read them, and
// Morvik never runs either.
bool is_diff_or_merge_tool(std::string_view section) { return section == "difftool" || section == "mergetool"; }

// git-flow's branch names and prefixes (git flow init writes them): names
// that only git-flow reads. Its hooks folder is git's own of the repository
// as git flow init writes it, whose hooks the listing names one by one; any
// other is a folder of programs git-flow would run.
bool is_git_flow_name(std::string_view subsection, std::string_view variable, std::string_view value) {
  if (subsection == "branch" || subsection == "prefix") return true;
  return subsection == "path" && variable == "hooks" && (value.ends_with("/.git/hooks") || value == ".git/hooks");
}

}  // namespace

bool ajuste_inofensivo(std::string_view chave, std::string_view valor) {
  const auto first = chave.find('.');
  const auto last = chave.rfind('.');
  if (first == std::string_view::npos) return false;
  const std::string_view section = chave.substr(0, first);
  const std::string_view variable = chave.substr(last + 1);
  const bool subsection = first != last;
  if (is_colour_or_alias(section) || is_diff_or_merge_tool(section)) return true;
  if (section == "gitflow" && subsection) {
    return is_git_flow_name(chave.substr(first + 1, last - first - 1), variable, valor);
  }
  // A pager of one command's, turned off.
  if (section == "pager" && !subsection) return is_off(valor);
  return std::ranges::any_of(kHarmless, [&](const Harmless& h) {
    return h.section == section && h.subsection == subsection && h.variable == variable && value_is(h.value, valor);
  });
}

}  // namespace morvik::git
