#pragma once
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/erro.hpp"
#include "core/git/programas_configurados.hpp"

// The listing of a repository's programs (`ler_programas`), one file per
// thing it reads: where the repository lies (listagem_repositorio.cpp), its
// config files (listagem_configuracao.cpp), the files a command's words name
// (listagem_palavras.cpp), its hooks folders (listagem_ganchos.cpp), its
// submodules (listagem_submodulos.cpp), and git's own list of what it reads
// (listagem_lista_do_git.cpp); every path is taken where the kernel takes it
// (listagem_caminhos.cpp).
namespace morvik::git::listagem {

inline constexpr std::string_view kHooksPrefix = "hooks/";

// A setting's key as git lists it: section and variable lower-cased, the
// subsection between them as written.
struct Key {
  std::string_view section;
  std::optional<std::string_view> subsection;
  std::string_view variable;
};

inline Key split_key(std::string_view key) {
  const auto first = key.find('.');
  const auto last = key.rfind('.');
  if (first == std::string_view::npos) return {key, std::nullopt, {}};
  if (first == last) return {key.substr(0, first), std::nullopt, key.substr(first + 1)};
  return {key.substr(0, first), key.substr(first + 1, last - first - 1), key.substr(last + 1)};
}

inline bool any_of(std::string_view value, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (name == value) return true;
  }
  return false;
}

// As the kernel is given it: ".." is taken where the links before it lead.
inline std::filesystem::path joined(const std::filesystem::path& base, const std::filesystem::path& path) {
  return path.is_absolute() ? path : base / path;
}

// The folder itself or one beneath it.
inline bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto inside = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !inside.empty() && *inside.begin() != "..";
}

class Listing {
 public:
  explicit Listing(ProgramasDoRepositorio& out) : out_(out) {}

  // Nothing for a folder outside any repository.
  Resultado<void> repository(const std::filesystem::path& folder, const std::string& submodule);

 private:
  // git's own account of the configuration it reads in the folder.
  Resultado<void> as_git_reads_it(const std::filesystem::path& here);
  void leave_out_the_users_own(std::size_t listed_before);

  // One config file and every file it includes.
  Resultado<void> config_file(const std::filesystem::path& named, int depth);
  Resultado<std::filesystem::path> expanded(const std::string& value, const std::filesystem::path& base) const;
  bool ignored_in_linked_worktree(const std::filesystem::path& named) const;
  bool names_the_work_tree(const std::string& value) const;

  // Paths where the kernel takes them.
  Resultado<std::optional<std::filesystem::path>> physical(const std::filesystem::path& path);
  Resultado<std::string> physical_digest(const std::filesystem::path& named);
  Resultado<std::string> digest_of(const std::filesystem::path& path);

  // The files a command's words name.
  Resultado<std::pair<std::string, std::string>> command_files_digest(std::string_view value, bool command);
  std::string inside_repository(const std::filesystem::path& file) const;
  Resultado<std::vector<std::filesystem::path>> matched(const std::string& pattern);
  void match_in(const std::filesystem::path& dir, std::span<const std::string> parts,
                std::vector<std::filesystem::path>& found);

  Resultado<void> hooks(const std::filesystem::path& dir, std::set<std::filesystem::path>& folders_listed);

  Resultado<void> submodules(const std::filesystem::path& folder, const std::filesystem::path& top,
                             const std::filesystem::path& git_dir, const std::string& submodule);

  void add(const std::string& key, const std::string& value, std::string digest, const std::filesystem::path& from,
           std::string why_not = {});

  ProgramasDoRepositorio& out_;
  std::filesystem::path top_;
  std::filesystem::path git_dir_;
  std::filesystem::path common_;
  std::filesystem::path folder_;
  std::string submodule_;
  std::vector<std::filesystem::path> hooks_paths_;
  std::set<std::filesystem::path> read_files_;
  // Each key and value the user's own configuration (global and system
  // scopes) sets, as git lists them.
  std::set<std::pair<std::string, std::string>> users_settings_;
};

}  // namespace morvik::git::listagem
