#include "core/atualizador/substituicao.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/erro_texto.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/uuid.hpp"

namespace morvik::atualizador {
namespace {

// A file beside `target` that nothing else names: ".<name>.<uuid>.<role>".
std::filesystem::path sibling(const std::filesystem::path& target, std::string_view role) {
  return target.parent_path() / ("." + target.filename().string() + "." + uuid_v4() + "." + std::string(role));
}

Resultado<void> write_new_file(const std::filesystem::path& file, std::string_view content, mode_t mode) {
  UniqueFd fd(open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) return falha(erro_do_sistema(errno));
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(fd.get(), content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return falha(erro_do_sistema(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  // Set after creation so the umask cannot take the execute bits away.
  if (fchmod(fd.get(), mode) != 0 || fsync(fd.get()) != 0) return falha(erro_do_sistema(errno));
  return {};
}

// The files made along the way; whatever is still listed is removed at the end.
struct Leftovers {
  std::vector<std::filesystem::path> files;
  ~Leftovers() {
    for (const auto& file : files) unlink(file.c_str());
  }
};

void sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) fsync(fd.get());
}

}  // namespace

Resultado<void> substituir_par(const ParInstalado& par, std::string_view executavel, std::string_view biblioteca,
                               const Renomear& renomear, const VerificarInicio& verificar) {
  struct stat library_stat {};
  if (stat(par.biblioteca.c_str(), &library_stat) != 0) return falha(erro_do_sistema(errno));

  Leftovers leftovers;
  const auto new_library = sibling(par.biblioteca, "novo");
  const auto new_executable = sibling(par.executavel, "novo");
  const auto old_library = sibling(par.biblioteca, "antigo");
  const auto old_executable = sibling(par.executavel, "antigo");

  leftovers.files.push_back(new_library);
  if (auto written = write_new_file(new_library, biblioteca, library_stat.st_mode & 07777); !written) return written;
  leftovers.files.push_back(new_executable);
  if (auto written = write_new_file(new_executable, executavel, 0755); !written) return written;

  if (link(par.biblioteca.c_str(), old_library.c_str()) != 0) return falha(erro_do_sistema(errno));
  leftovers.files.push_back(old_library);
  if (link(par.executavel.c_str(), old_executable.c_str()) != 0) return falha(erro_do_sistema(errno));
  leftovers.files.push_back(old_executable);

  if (renomear(new_library.c_str(), par.biblioteca.c_str()) != 0) return falha(erro_do_sistema(errno));
  if (renomear(new_executable.c_str(), par.executavel.c_str()) != 0) {
    const int error = errno;
    // The new library is in place with the old executable: put the old one
    // back. Should that fail too, its link stays on disk rather than be lost.
    ::rename(old_library.c_str(), par.biblioteca.c_str());
    std::erase(leftovers.files, old_library);
    return falha(erro_do_sistema(error));
  }
  if (verificar) {
    if (auto started = verificar(par); !started) {
      // Both old files go back; one that cannot keeps its link on disk.
      ::rename(old_executable.c_str(), par.executavel.c_str());
      ::rename(old_library.c_str(), par.biblioteca.c_str());
      std::erase(leftovers.files, old_executable);
      std::erase(leftovers.files, old_library);
      return started;
    }
  }
  sync_folder(par.executavel.parent_path());
  if (par.biblioteca.parent_path() != par.executavel.parent_path()) sync_folder(par.biblioteca.parent_path());
  return {};
}

}  // namespace morvik::atualizador
