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

git::GitNaBarra refused(const Erro& erro, bool question) {
  return {.resumo = std::nullopt, .recusa = erro.texto, .pergunta = question};
}

// Reading what the user allowed hands it to git first, so the summary of a
// copied folder starts none of the programs its config names until then.
git::GitNaBarra summarise(estado::AppState& st, const std::filesystem::path& folder) {
  if (!git::check_git_folder(folder)) return {};
  // A status would refresh another repository's index; no answer makes the
  // layout the project's, so no question comes with it.
  if (const auto layout = git::check_repository_layout(folder); !layout) return refused(layout.error(), false);
  const auto held = estado::programas_retidos(st, folder);
  auto summary = held ? git::git_status_summary(folder) : std::unexpected(held.error());
  if (summary) return {.resumo = std::move(*summary), .recusa = std::nullopt, .pergunta = false};
  if (summary.error().tipo != Erro::Tipo::recusado) return {};
  // Held as "Plan" holds it, so a click on the bar finds the question there.
  st.command_questions.lock()->insert(folder);
  return refused(summary.error(), true);
}

}  // namespace

git::GitNaBarra git_resumo(estado::AppState& st, const std::filesystem::path& folder) {
  const auto key = cache_key(folder);
  auto claim = st.git_busy.claim(key);
  if (!claim) {
    auto cache = st.git_summaries.lock();
    const auto found = cache->find(key);
    return found == cache->end() ? git::GitNaBarra{} : found->second;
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
