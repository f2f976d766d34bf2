#include "core/git/programas_configurados.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include <openssl/evp.h>

#include "core/base/pasta_guardada.hpp"
#include "core/base/utf8.hpp"
#include "core/git/comando_cru.hpp"
#include "core/git/saida.hpp"

namespace morvik::git {
namespace {

constexpr std::string_view kHooksPrefix = "hooks/";
// Submodules inside submodules are listed this deep, as git's own
// recursion would reach them.
constexpr int kSubmoduleDepth = 8;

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
    // gpg.<format>.program, and the commands a format runs to find its key
    // or check a signature (gpg.ssh.defaultKeyCommand).
    if (k.section == "gpg") return k.variable == "program" || k.variable.ends_with("command");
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

// A file larger than this is not a script anyone reads; its first bytes
// still tell one file from another.
constexpr std::size_t kContentRead = 4 * 1024 * 1024;

std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

// The digest of a regular file beneath the folder, read without following
// a link and without blocking; a link is known by where it points. Empty
// when there is none to read.
std::string content_of(const PastaGuardada& root, const std::filesystem::path& inside) {
  const auto entry = root.entrada(inside);
  if (!entry || !*entry) return {};
  if ((*entry)->tipo == TipoDeEntrada::link) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(root.caminho(inside), error);
    return error ? std::string{} : sha256_hex("link:" + target.native());
  }
  if ((*entry)->tipo != TipoDeEntrada::arquivo) return {};
  const auto read = root.ler(inside, kContentRead);
  if (!read || !*read) return {};
  return sha256_hex(**read);
}

// The script a driver's command line starts first, when it names a file
// inside the checkout by a path ("./limpa %f", "scripts/x", "/abs/inside").
std::string driver_script_content(const std::filesystem::path& folder, std::string_view command) {
  const auto start = command.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const auto end = command.find_first_of(" \t", start);
  const std::filesystem::path program(std::string(command.substr(start, end - start)));
  if (program.native().find('/') == std::string::npos) return {};
  const auto inside = (program.is_absolute() ? program : folder / program)
                          .lexically_normal()
                          .lexically_relative(folder.lexically_normal());
  if (inside.empty() || *inside.begin() == "..") return {};
  const auto root = PastaGuardada::abrir(folder);
  if (!root) return {};
  return content_of(*root, inside);
}

Resultado<std::string> read(const std::filesystem::path& folder, Args args) {
  return run_git(git_command_sem_retencao(folder, std::move(args)));
}

// "local\0key\nvalue\0" per setting, "local\0key\0" for one without a value.
void repository_settings(const std::filesystem::path& folder, std::string_view output, const std::string& submodule,
                         std::vector<ProgramaConfigurado>& found) {
  const auto pieces = nul_path_list(output);
  for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
    if (pieces[i] != "local" && pieces[i] != "worktree") continue;
    const std::string& entry = pieces[i + 1];
    const auto newline = entry.find('\n');
    const std::string key = entry.substr(0, newline);
    if (!names_a_program(key)) continue;
    const std::string value = newline == std::string::npos ? "" : entry.substr(newline + 1);
    found.push_back({.submodulo = submodule,
                     .chave = utf8_lossy(key),
                     .valor = utf8_lossy(value),
                     .conteudo = driver_script_content(folder, value)});
  }
}

// The common git folder of the repository the folder is in, whether a
// worktree's, a submodule's or the main checkout's; none outside any.
std::optional<std::filesystem::path> common_folder(const std::filesystem::path& folder) {
  const auto common = launch_git(git_command_sem_retencao(folder, {"rev-parse", "--git-common-dir"}));
  if (!common || common->status != 0) return std::nullopt;
  const std::filesystem::path dir = trimmed(utf8_lossy(common->out));
  return dir.is_absolute() ? dir : folder / dir;
}

// Every hook git could start: regular files it may run, and links. Samples
// are what git itself leaves there and never runs.
Resultado<void> hooks(const std::filesystem::path& folder, const std::filesystem::path& common,
                      const std::string& submodule, std::vector<ProgramaConfigurado>& found) {
  const auto dir = common / "hooks";
  auto root = PastaGuardada::abrir(folder);
  if (!root) return std::unexpected(root.error());
  const auto inside = dir.lexically_normal().lexically_relative(folder.lexically_normal());
  const bool beneath = !inside.empty() && *inside.begin() != "..";
  // A linked worktree's or a submodule's hooks live in another git folder.
  if (!beneath) root = PastaGuardada::abrir(dir);
  if (!root) return std::unexpected(root.error());
  const auto inside_hooks = inside;
  const auto listed = root->listar(beneath ? inside : std::filesystem::path{});
  if (!listed) return std::unexpected(listed.error());
  if (!*listed) return {};
  for (const EntradaDaPasta& entry : **listed) {
    if (entry.nome.ends_with(".sample")) continue;
    const bool runs = entry.tipo == TipoDeEntrada::link || (entry.tipo == TipoDeEntrada::arquivo && entry.executavel);
    if (!runs) continue;
    const auto hook = (beneath ? inside_hooks : std::filesystem::path{}) / entry.nome;
    found.push_back({.submodulo = submodule,
                     .chave = utf8_lossy(std::string(kHooksPrefix) + entry.nome),
                     .valor = "",
                     .conteudo = content_of(*root, hook)});
  }
  return {};
}

// The paths of the index's gitlinks whose folder holds a checkout of its
// own: what git status enters and runs git in.
Resultado<std::vector<std::string>> populated_submodules(const std::filesystem::path& folder) {
  const auto staged = read(folder, {"ls-files", "--stage", "-z"});
  if (!staged) return std::unexpected(staged.error());
  auto root = PastaGuardada::abrir(folder);
  if (!root) return std::unexpected(root.error());
  std::set<std::string> paths;
  for (const std::string& entry : nul_path_list(*staged)) {
    const auto tab = entry.find('\t');
    if (!entry.starts_with("160000 ") || tab == std::string::npos) continue;
    const std::string path = entry.substr(tab + 1);
    // A link on the way, or a path that does not read, is no checkout git enters.
    const auto git_entry = root->entrada(std::filesystem::path(path) / ".git");
    if (git_entry && *git_entry) paths.insert(path);
  }
  return std::vector<std::string>(paths.begin(), paths.end());
}

// Nothing for a folder outside any repository.
Resultado<void> list_programs(const std::filesystem::path& folder, const std::string& submodule, int depth,
                              std::vector<ProgramaConfigurado>& found) {
  const auto common = common_folder(folder);
  if (!common) return {};
  const auto listed = read(folder, {"config", "-z", "--list", "--show-scope"});
  if (!listed) return std::unexpected(listed.error());
  repository_settings(folder, *listed, submodule, found);
  if (auto hooked = hooks(folder, *common, submodule, found); !hooked) return hooked;
  if (depth == kSubmoduleDepth) return {};
  const auto submodules = populated_submodules(folder);
  if (!submodules) return std::unexpected(submodules.error());
  for (const std::string& path : *submodules) {
    const std::string shown = submodule.empty() ? utf8_lossy(path) : submodule + "/" + utf8_lossy(path);
    if (auto inner = list_programs(folder / path, shown, depth + 1, found); !inner) return inner;
  }
  return {};
}

}  // namespace

Resultado<std::vector<ProgramaConfigurado>> programas_configurados(const std::filesystem::path& folder) {
  std::vector<ProgramaConfigurado> found;
  if (auto listed = list_programs(folder, "", 0, found); !listed) return std::unexpected(listed.error());
  return found;
}

std::vector<std::string> linhas_dos_programas(const std::vector<ProgramaConfigurado>& programas) {
  std::vector<std::string> lines;
  lines.reserve(programas.size());
  for (const ProgramaConfigurado& program : programas) {
    std::string line = program.submodulo.empty() ? "" : program.submodulo + ": ";
    line += program.chave;
    if (!program.chave.starts_with(kHooksPrefix)) line += "=" + program.valor;
    if (!program.conteudo.empty()) line += " (sha256 " + program.conteudo + ")";
    lines.push_back(std::move(line));
  }
  return lines;
}

EnvOverrides sem_programas_configurados(const std::vector<ProgramaConfigurado>& programas) {
  if (programas.empty()) return {};
  std::set<std::string> filters;
  for (const ProgramaConfigurado& program : programas) {
    const Key k = split_key(program.chave);
    if (k.section == "filter" && k.subsection) filters.emplace(*k.subsection);
  }
  std::vector<std::pair<std::string, std::string>> settings;
  for (const std::string& name : filters) {
    for (const std::string_view driver : {"clean", "smudge", "process"}) {
      settings.emplace_back("filter." + name + "." + std::string(driver), "");
    }
    settings.emplace_back("filter." + name + ".required", "false");
  }
  // No folder can be beneath a file, so git finds no hook at all.
  settings.emplace_back("core.hooksPath", "/dev/null");
  settings.emplace_back("commit.gpgSign", "false");
  settings.emplace_back("tag.gpgSign", "false");
  EnvOverrides env;
  env.emplace_back("GIT_CONFIG_COUNT", std::to_string(settings.size()));
  for (std::size_t i = 0; i < settings.size(); ++i) {
    env.emplace_back("GIT_CONFIG_KEY_" + std::to_string(i), settings[i].first);
    env.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(i), settings[i].second);
  }
  return env;
}

}  // namespace morvik::git
