#include "desktop/comandos/git_resumo.hpp"

#include "core/git/repositorio.hpp"
#include "desktop/estado/programas_retidos.hpp"
#include "desktop/estado/views.hpp"

namespace morvik::comandos {
namespace {

// One cache entry per folder however its path is written ("/p", "/p/", "/p/.").
std::filesystem::path cache_key(const std::filesystem::path& folder) {
  auto key = folder.lexically_normal();
  if (!key.has_filename() && key.has_relative_path()) key = key.parent_path();
  return key;
}

// Reading what the user allowed hands it to git first, so the summary of a
// copied folder starts none of the programs its config names until then.
std::optional<git::GitResumo> summarise(estado::AppState& st, const std::filesystem::path& folder) {
  if (!git::check_git_folder(folder)) return std::nullopt;
  // A status would refresh another repository's index; the project's notice
  // says why there is none.
  if (!git::check_repository_layout(folder)) return std::nullopt;
  if (!estado::programas_retidos(st, folder)) return std::nullopt;
  auto summary = git::git_status_summary(folder);
  if (!summary) return std::nullopt;
  return std::move(*summary);
}

}  // namespace

std::optional<git::GitResumo> git_resumo(estado::AppState& st, const std::filesystem::path& folder) {
  const auto key = cache_key(folder);
  auto claim = st.git_busy.claim(key);
  if (!claim) {
    auto cache = st.git_summaries.lock();
    const auto found = cache->find(key);
    return found == cache->end() ? std::nullopt : found->second;
  }
  auto summary = summarise(st, folder);
  (*st.git_summaries.lock())[key] = summary;
  return summary;
}

void registrar_comandos_de_git(Comandos& c) {
  c.add(
      "git_resumo", [](estado::AppState& st, const std::string& dir) { return git_resumo(st, dir); },
      estado<estado::AppState>(), arg<std::string>("dir"));
}

}  // namespace morvik::comandos
