#include "core/git/programas_guardados.hpp"

#include <map>
#include <mutex>

#include "core/git/barreira.hpp"

namespace morvik::git {
namespace {

using Listed = std::shared_ptr<const ProgramasDoRepositorio>;

// Listings by the folder git was called in, a folder outside any
// repository's too: what it read tells when a repository appeared.
struct Listings {
  std::mutex mutex;
  std::map<std::filesystem::path, Listed> by_folder;
};

// Far more folders than Morvik calls git in while it runs; past it the
// listings are read afresh.
constexpr std::size_t kListingsKept = 512;

Listings& listings() {
  static Listings shared;
  return shared;
}

}  // namespace

Resultado<Listed> programas_guardados(const std::filesystem::path& folder) {
  auto& shared = listings();
  Listed kept;
  {
    std::lock_guard lock(shared.mutex);
    if (const auto found = shared.by_folder.find(folder); found != shared.by_folder.end()) kept = found->second;
  }
  if (kept && nada_mudou(kept->lidos)) return kept;
  auto fresh = ler_programas(folder);
  if (!fresh) return std::unexpected(fresh.error());
  // A test's fault, so that the kernel's barrier alone is seen to stand.
  if (falha_de_teste("listagem-vazia")) fresh->programas.clear();
  Listed listed = std::make_shared<const ProgramasDoRepositorio>(std::move(*fresh));
  std::lock_guard lock(shared.mutex);
  if (shared.by_folder.size() >= kListingsKept) shared.by_folder.clear();
  shared.by_folder[folder] = listed;
  return listed;
}

Resultado<std::vector<ProgramaConfigurado>> programas_configurados(const std::filesystem::path& folder) {
  auto found = programas_guardados(folder.lexically_normal());
  if (!found) return std::unexpected(found.error());
  return (*found)->programas;
}

}  // namespace morvik::git
