/*
 * Builds a sample home folder and captures a folder tree as a map that tests can compare. Keys are
 * paths relative to the root, so trees in different places can compare equal, and the sorted map
 * hides the order of the walk.
 */
#include "tests/support/tree_snapshot.hpp"

#include <chrono>

#include "tests/support/temp_dir.hpp"

namespace morvik::test {

std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const auto relative = it->path().lexically_relative(root).string();
    // Links are tested first because is_directory follows them: a link to a folder would otherwise
    // be recorded as "<folder>" and its target lost.
    if (it->is_symlink()) {
      entries[relative] = "-> " + std::filesystem::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      entries[relative] = "<folder>";
    } else {
      entries[relative] = read_file(it->path());
    }
  }
  return entries;
}

void fill_home_like(const std::filesystem::path& root) {
  write_file(root / ".ssh" / "id_ed25519", "chave privada");
  write_file(root / ".ssh" / "config", "Host *\n");
  write_file(root / "documentos" / "notas.txt", "notas");
  write_file(root / "documentos" / "velho.json", "{}");
  write_file(root / "documentos" / "rascunho.tmp", "tmp");
  write_file(root / "fotos" / "a.nova", "nova");
  write_file(root / "projeto.json", "{\"do\":\"usuário\"}");
  write_file(root / ".gitignore", "meu\n");
  // Old enough for every clean-up that removes leftovers by age.
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  // This pass comes last, since writing a file sets its time to now.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) std::filesystem::last_write_time(entry.path(), long_ago);
  }
}

}  // namespace morvik::test
