#include <fmt/format.h>

#include <set>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/git/comando_cru.hpp"
#include "core/git/listagem.hpp"
#include "core/git/programas_do_usuario.hpp"
#include "core/git/saida.hpp"

namespace morvik::git::listagem {
namespace {

namespace fs = std::filesystem;

std::unexpected<Erro> unread_by_listing(const fs::path& file) {
  return falha(fmt::format(fmt::runtime(tr("o git lê {}, que a lista dos programas do repositório não leu",
                                           "git reads {}, which the listing of the repository's programs did not")),
                           utf8_lossy(file.native())),
               Erro::Tipo::recusado);
}

// A filter's or a merge driver's command: what git itself starts on a
// file, where no switch of Morvik's keeps it from running.
bool starts_a_driver(const std::string& key) {
  const Key k = split_key(key);
  if (!k.subsection) return false;
  if (k.section == "filter") return k.variable == "clean" || k.variable == "smudge" || k.variable == "process";
  return k.section == "merge" && k.variable == "driver";
}

}  // namespace

// Each file of the repository's scopes must be one the listing read, and a
// relative hooks path of the user's own leads into this work tree.
Resultado<void> Listing::as_git_reads_it(const fs::path& here) {
  const auto listed = run_git(
      git_command_sem_retencao(here, {"config", "--includes", "--show-scope", "--show-origin", "-z", "--list"}));
  if (!listed) return std::unexpected(listed.error());
  // "scope\0origin\0key\nvalue\0" per setting.
  const auto fields = nul_path_list(*listed);
  // What the user's own configuration starts follows its files: a listing
  // is read again when one changes or appears.
  std::set<std::string> users_files;
  if (submodule_.empty()) {
    for (const fs::path& file : arquivos_da_configuracao_do_usuario()) out_.lidos.push_back(arquivo_lido(file, true));
  }
  for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
    const std::string& scope = fields[i];
    const std::string& origin = fields[i + 1];
    const std::string& entry = fields[i + 2];
    const auto newline = entry.find('\n');
    const std::string key = entry.substr(0, newline);
    const std::string value = newline == std::string::npos ? "" : entry.substr(newline + 1);
    // A later setting of the key is the one git runs.
    std::erase_if(out_.drivers_do_usuario, [&](const DriverDoUsuario& driver) { return driver.chave == key; });
    if (scope == "local" || scope == "worktree") {
      if (!origin.starts_with("file:")) return unread_by_listing(origin);
      // git names a relative file from the folder it found ".git" in.
      const fs::path named = joined(git_dir_.parent_path(), fs::path(origin.substr(5)));
      const auto file = physical(named);
      if (!file) return std::unexpected(file.error());
      if (!*file || !read_files_.contains(**file)) return unread_by_listing(named);
      continue;
    }
    const bool users = scope == "global" || scope == "system";
    if (users) users_settings_.emplace(key, value);
    if (users && submodule_.empty()) {
      out_.do_usuario.acrescentar(key, newline == std::string::npos ? std::nullopt : std::optional(value));
      if (!value.empty() && starts_a_driver(key)) out_.drivers_do_usuario.push_back({.chave = key, .comando = value});
      // The files it includes, too.
      if (origin.starts_with("file:") && users_files.insert(origin).second) {
        out_.lidos.push_back(arquivo_lido(fs::path(origin.substr(5)), true));
      }
    }
    if (key == "core.hookspath" && !value.empty() && !value.starts_with('/') && !value.starts_with('~') &&
        !value.starts_with("%(prefix)/")) {
      hooks_paths_.push_back(top_ / value);
    }
  }
  return {};
}

}  // namespace morvik::git::listagem
