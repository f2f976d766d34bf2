#include <fmt/format.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/git/listagem.hpp"

namespace morvik::git::listagem {
namespace {

namespace fs = std::filesystem;

// git allows only a few links on the way to a file, as the kernel does.
constexpr int kLinksOnTheWay = 40;

// A proc file system answers each process with its own: "/proc/self/cwd"
// is Morvik's folder here and the project in the git it starts, and
// "/dev/fd" or "/dev/stdin" lead there. What such a way names cannot be
// read here as git reads it.
bool on_proc(const fs::path& folder) {
  struct statfs found {};
  return ::statfs(folder.c_str(), &found) == 0 && found.f_type == PROC_SUPER_MAGIC;
}

std::unexpected<Erro> through_proc(const fs::path& path) {
  return falha(
      fmt::format(fmt::runtime(tr("{} passa por um sistema de arquivos proc, que cada processo lê de um jeito",
                                  "{} passes through a proc file system, which each process reads its own way")),
                  utf8_lossy(path.native())),
      Erro::Tipo::recusado);
}

}  // namespace

// Where the kernel takes a path: each link on the way followed from where it
// stands, and ".." from the folder reached. Every component is kept as read,
// so a link changed later reads the listing again. Nothing when the path
// leads to no file; refused when its way passes through a proc file system.
Resultado<std::optional<fs::path>> Listing::physical(const fs::path& path) {
  using Found = std::optional<fs::path>;
  std::vector<std::string> pending;
  const auto push = [&](const fs::path& more) {
    std::vector<std::string> parts;
    for (const auto& part : more.relative_path()) parts.push_back(part.native());
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  push(path);
  fs::path at = path.root_path().empty() ? fs::current_path() : fs::path("/");
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      at = at.parent_path();
      continue;
    }
    const fs::path next = at / part;
    ArquivoLido& lido = out_.lidos.emplace_back(arquivo_lido(next, false));
    if (!lido.existe) return Found{};
    if (S_ISDIR(lido.modo) && !pending.empty()) lido = arquivo_lido(next, false, true);
    if (S_ISLNK(lido.modo)) {
      std::error_code error;
      const fs::path target = fs::read_symlink(next, error);
      if (error || ++links > kLinksOnTheWay) return Found{};
      if (target.is_absolute()) at = "/";
      push(target);
      continue;
    }
    at = next;
    if (S_ISDIR(lido.modo) && on_proc(at)) return through_proc(path);
    if (!S_ISDIR(lido.modo) && !pending.empty()) return Found{};
  }
  return Found{at};
}

Resultado<std::string> Listing::physical_digest(const fs::path& named) {
  const auto file = physical(named);
  if (!file) return std::unexpected(file.error());
  if (!*file) return std::string{};
  return digest_of(**file);
}

Resultado<std::string> Listing::digest_of(const fs::path& path) {
  out_.lidos.push_back(arquivo_lido(path, false));
  out_.lidos.push_back(arquivo_lido(path, true));
  return digesto_do_arquivo(path);
}

}  // namespace morvik::git::listagem
