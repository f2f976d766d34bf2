#include "desktop/estado/programas_retidos.hpp"

#include <mutex>

#include "core/base/log.hpp"
#include "core/git/programas_configurados.hpp"
#include "core/git/retencao.hpp"
#include "desktop/estado/pastas_da_missao.hpp"

namespace morvik::estado {
namespace {

git::ProgramasPermitidos as_answered(const workspace::DigestosDosComandos& permitidos) {
  return [allowed = workspace::DigestosDosComandos{.repositorio = permitidos.repositorio,
                                                   .repositorioPermitido = permitidos.repositorioPermitido}](
             const std::vector<std::string>& linhas) { return workspace::repositorio_permitido(allowed, linhas); };
}

// What a folder's repository part shows, as the question shows it; none when
// it names nothing that waits on an answer.
Resultado<std::vector<std::string>> shown_lines(const std::filesystem::path& folder) {
  auto programs = git::programas_configurados(folder);
  if (!programs) return std::unexpected(programs.error());
  if (!git::pede_resposta(*programs)) return std::vector<std::string>{};
  return git::linhas_dos_programas(*programs);
}

}  // namespace

Resultado<void> buscar_respostas_dos_programas(const std::filesystem::path& db) {
  auto opened = store::open_store(db);
  if (!opened) return std::unexpected(opened.error());
  struct Reader {
    explicit Reader(store::Store opened) : store(std::move(opened)) {}
    std::mutex mutex;
    store::Store store;
  };
  auto reader = std::make_shared<Reader>(std::move(*opened));
  git::buscar_respostas_em([reader] {
    std::vector<std::pair<std::filesystem::path, git::ProgramasPermitidos>> answers;
    std::lock_guard lock(reader->mutex);
    const auto stored = workspace::todos_os_comandos_confirmados(reader->store);
    if (!stored) {
      log::warn("app_lib::state", "respostas dos programas: {}", stored.error().texto);
      return answers;
    }
    for (const auto& [project, allowed] : *stored) {
      if (allowed.repositorio || !allowed.repositorioPermitido.empty())
        answers.emplace_back(project, as_answered(allowed));
    }
    return answers;
  });
  return {};
}

Resultado<std::vector<std::string>> programas_retidos(AppState& st, const std::filesystem::path& project) {
  auto shown = shown_lines(project);
  if (!shown || shown->empty()) return shown;
  const auto allowed =
      workspace::comandos_confirmados(*st.store.lock(), project).value_or(workspace::DigestosDosComandos{});
  if (workspace::repositorio_permitido(allowed, *shown)) return std::vector<std::string>{};
  return shown;
}

std::vector<std::vector<std::string>> conteudos_a_manter(AppState& st, const std::filesystem::path& project,
                                                         const std::string& digesto) {
  auto shown = shown_lines(project);
  if (!shown || workspace::digestos_dos_comandos({.repositorio = *shown}).repositorio != digesto) return {};
  // A worktree that cannot be read holds nothing kept for it: at worst its
  // next call asks again.
  std::vector<std::vector<std::string>> in_worktrees;
  if (const auto worktrees = listed_worktrees(project)) {
    for (const auto& worktree : *worktrees) {
      if (auto lines = shown_lines(worktree)) in_worktrees.push_back(std::move(*lines));
    }
  }
  const auto before =
      workspace::comandos_confirmados(*st.store.lock(), project).value_or(workspace::DigestosDosComandos{});
  return workspace::conteudos_mantidos(std::move(*shown), before, in_worktrees);
}

}  // namespace morvik::estado
