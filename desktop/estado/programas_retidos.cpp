#include "desktop/estado/programas_retidos.hpp"

#include <functional>
#include <mutex>
#include <string_view>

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

struct Reader {
  explicit Reader(store::Store opened) : store(std::move(opened)) {}
  std::mutex mutex;
  store::Store store;
};

// Of the answers kept, read on each call, those `pick` makes a predicate of
// (none where it gives an empty one); `what` names them in a warning.
git::RespostasGuardadas kept_answers(
    std::shared_ptr<Reader> reader, std::string_view what,
    std::function<git::ProgramasPermitidos(const workspace::DigestosDosComandos&)> pick) {
  return [reader, what, pick = std::move(pick)] {
    std::vector<std::pair<std::filesystem::path, git::ProgramasPermitidos>> answers;
    std::lock_guard lock(reader->mutex);
    const auto stored = workspace::todos_os_comandos_confirmados(reader->store);
    if (!stored) {
      log::warn("app_lib::state", "{}: {}", what, stored.error().texto);
      return answers;
    }
    for (const auto& [project, allowed] : *stored) {
      if (auto allows = pick(allowed)) answers.emplace_back(project, std::move(allows));
    }
    return answers;
  };
}

// An answer letting a repository's git run as the user's own holds for the
// repository's lines as they were when the user gave it.
git::ProgramasPermitidos as_own(const workspace::DigestosDosComandos& permitidos) {
  if (!permitidos.comoOSeu) return {};
  return [given = *permitidos.comoOSeu](const std::vector<std::string>& linhas) {
    return workspace::digestos_dos_comandos({.comoOSeu = linhas}).comoOSeu == given;
  };
}

}  // namespace

Resultado<void> buscar_respostas_dos_programas(const std::filesystem::path& db) {
  auto opened = store::open_store(db);
  if (!opened) return std::unexpected(opened.error());
  auto reader = std::make_shared<Reader>(std::move(*opened));
  git::buscar_respostas_em(kept_answers(reader, "respostas dos programas", [](const auto& allowed) {
    return allowed.repositorio || !allowed.repositorioPermitido.empty() ? as_answered(allowed)
                                                                        : git::ProgramasPermitidos{};
  }));
  git::buscar_respostas_como_o_seu_em(kept_answers(reader, "respostas do git como o seu", as_own));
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
