#include "core/git/programas_configurados.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "core/base/pasta_guardada.hpp"
#include "core/base/utf8.hpp"
#include "core/git/saida.hpp"

namespace morvik::git {
namespace {

constexpr std::string_view kHooksPrefix = "hooks/";

// A setting's key as git lists it: section and variable lower-cased, the
// subsection between them as written.
struct Key {
  std::string_view section;
  std::optional<std::string_view> subsection;
  std::string_view variable;
};

Key split_key(std::string_view key) {
  const auto first = key.find('.');
  const auto last = key.rfind('.');
  if (first == std::string_view::npos) return {key, std::nullopt, {}};
  if (first == last) return {key.substr(0, first), std::nullopt, key.substr(first + 1)};
  return {key.substr(0, first), key.substr(first + 1, last - first - 1), key.substr(last + 1)};
}

bool any_of(std::string_view value, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, value) != names.end();
}

// Whether git starts the setting's value as a program (or reads more
// settings from the file it names).
bool names_a_program(std::string_view key) {
  const Key k = split_key(key);
  if (k.subsection) {
    if (k.section == "filter") return any_of(k.variable, {"clean", "smudge", "process"});
    if (k.section == "merge") return k.variable == "driver";
    if (k.section == "diff") return any_of(k.variable, {"textconv", "command"});
    if (k.section == "gpg") return k.variable == "program";
    if (k.section == "includeif") return k.variable == "path";
    return false;
  }
  if (k.section == "core") return any_of(k.variable, {"hookspath", "sshcommand", "editor", "pager", "askpass"});
  if (k.section == "diff") return k.variable == "external";
  if (k.section == "sequence") return k.variable == "editor";
  if (k.section == "gpg") return k.variable == "program";
  if (k.section == "include") return k.variable == "path";
  return k.section == "pager";
}

// "local\0key\nvalue\0" per setting, "local\0key\0" for one without a value.
std::vector<std::string> repository_settings(std::string_view output) {
  std::vector<std::string> found;
  const auto pieces = nul_path_list(output);
  for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
    if (pieces[i] != "local" && pieces[i] != "worktree") continue;
    const std::string& entry = pieces[i + 1];
    const auto newline = entry.find('\n');
    const std::string_view key = std::string_view(entry).substr(0, newline);
    if (!names_a_program(key)) continue;
    const std::string_view value = newline == std::string::npos ? std::string_view{}
                                                                : std::string_view(entry).substr(newline + 1);
    found.push_back(utf8_lossy(std::string(key) + "=" + std::string(value)));
  }
  return found;
}

// The folder git keeps the repository's hooks in, whether a worktree's or
// the main checkout's.
Resultado<std::filesystem::path> hooks_folder(const std::filesystem::path& folder) {
  const auto common = run_git(git_command(folder, {"rev-parse", "--git-common-dir"}));
  if (!common) return std::unexpected(common.error());
  const std::filesystem::path dir = trimmed(*common);
  return (dir.is_absolute() ? dir : folder / dir) / "hooks";
}

// Every hook git could start: regular files it may run, and links. Samples
// are what git itself leaves there and never runs.
Resultado<std::vector<std::string>> hooks(const std::filesystem::path& folder) {
  const auto dir = hooks_folder(folder);
  if (!dir) return std::unexpected(dir.error());
  auto root = PastaGuardada::abrir(folder);
  if (!root) return std::unexpected(root.error());
  const auto inside = dir->lexically_normal().lexically_relative(folder.lexically_normal());
  const bool beneath = !inside.empty() && *inside.begin() != "..";
  // The folder is a linked worktree: its hooks live in the main checkout's.
  if (!beneath) root = PastaGuardada::abrir(*dir);
  if (!root) return std::unexpected(root.error());
  const auto listed = root->listar(beneath ? inside : std::filesystem::path{});
  if (!listed) return std::unexpected(listed.error());
  std::vector<std::string> found;
  if (!*listed) return found;
  for (const EntradaDaPasta& entry : **listed) {
    if (entry.nome.ends_with(".sample")) continue;
    const bool runs = entry.tipo == TipoDeEntrada::link || (entry.tipo == TipoDeEntrada::arquivo && entry.executavel);
    if (runs) found.push_back(utf8_lossy(std::string(kHooksPrefix) + entry.nome));
  }
  return found;
}

}  // namespace

Resultado<std::vector<std::string>> programas_configurados(const std::filesystem::path& folder) {
  if (!git_succeeds(folder, {"rev-parse", "--git-dir"})) return std::vector<std::string>{};
  const auto listed = run_git(git_command(folder, {"config", "-z", "--list", "--show-scope"}));
  if (!listed) return std::unexpected(listed.error());
  auto found = repository_settings(*listed);
  auto hooked = hooks(folder);
  if (!hooked) return std::unexpected(hooked.error());
  found.insert(found.end(), hooked->begin(), hooked->end());
  return found;
}

Args sem_programas_configurados(const std::vector<std::string>& programas) {
  Args args;
  std::set<std::string> filters;
  bool hooked = false;
  for (const std::string& line : programas) {
    if (line.starts_with(kHooksPrefix)) {
      hooked = true;
      continue;
    }
    const std::string_view key = std::string_view(line).substr(0, line.find('='));
    const Key k = split_key(key);
    if (k.section == "filter" && k.subsection) filters.emplace(*k.subsection);
    if (k.section == "core" && k.variable == "hookspath") hooked = true;
  }
  for (const std::string& name : filters) {
    for (const std::string_view driver : {"clean=", "smudge=", "process=", "required=false"}) {
      args.insert(args.end(), {"-c", "filter." + name + "." + std::string(driver)});
    }
  }
  // No folder can be beneath a file, so git finds no hook at all.
  if (hooked) args.insert(args.end(), {"-c", "core.hooksPath=/dev/null"});
  return args;
}

}  // namespace morvik::git
