#include "desktop/estado/programas_retidos.hpp"

#include <functional>
#include <mutex>
#include <string_view>

#include "core/base/log.hpp"
#include "core/git/programas_configurados.hpp"
#include "core/git/retencao.hpp"

namespace morvik::estado {
namespace {

git::ProgramasPermitidos as_answered(const workspace::DigestosDosComandos& permitidos) {
  return [allowed = workspace::DigestosDosComandos{.repositorio = permitidos.repositorio}](
             const std::vector<std::string>& linhas) {
    return !workspace::a_confirmar({.repositorio = linhas}, allowed).repositorio;
  };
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
    return allowed.repositorio ? as_answered(allowed) : git::ProgramasPermitidos{};
  }));
  git::buscar_respostas_como_o_seu_em(kept_answers(reader, "respostas do git como o seu", as_own));
  return {};
}

Resultado<std::vector<std::string>> programas_retidos(AppState& st, const std::filesystem::path& project) {
  auto programs = git::programas_configurados(project);
  if (!programs) return std::unexpected(programs.error());
  if (!git::pede_resposta(*programs)) return std::vector<std::string>{};
  auto shown = git::linhas_dos_programas(*programs);
  const auto allowed =
      workspace::comandos_confirmados(*st.store.lock(), project).value_or(workspace::DigestosDosComandos{});
  if (!workspace::a_confirmar({.repositorio = shown}, allowed).repositorio) return std::vector<std::string>{};
  return shown;
}

}  // namespace morvik::estado
