#include "desktop/comandos/git_resumo.hpp"

#include "core/git/repositorio.hpp"
#include "desktop/estado/recusa_do_git.hpp"
#include "desktop/estado/views.hpp"

namespace morvik::comandos {
namespace {

// One cache entry per folder however its path is written ("/p", "/p/", "/p/.").
std::filesystem::path cache_key(const std::filesystem::path& folder) {
  auto key = folder.lexically_normal();
  if (!key.has_filename() && key.has_relative_path()) key = key.parent_path();
  return key;
}

git::GitNaBarra refused(std::string reason, bool question) {
  return {.resumo = std::nullopt, .recusa = std::move(reason), .pergunta = question};
}

// Reading what the user allowed hands it to git first, so the summary of a
// copied folder starts none of the programs its config names until then.
// Outside a repository the status fails, and the bar shows nothing.
git::GitNaBarra summarise(estado::AppState& st, const std::filesystem::path& folder) {
  if (auto refusal = estado::recusa_do_git(st, folder)) {
    // Held as "Plan" holds it, so a click on the bar finds the question there.
    if (refusal->pergunta) st.command_questions.lock()->insert(folder);
    return refused(refusal->motivo, refusal->pergunta);
  }
  auto summary = git::git_status_summary(folder);
  if (summary) return {.resumo = std::move(*summary), .recusa = std::nullopt, .pergunta = false};
  // A refusal the status alone met (the repository changed since it was
  // judged) is shown; the next summary judges it again.
  if (summary.error().tipo == Erro::Tipo::recusado) return refused(summary.error().texto, false);
  return {};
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
