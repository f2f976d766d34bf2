#include "desktop/estado/programas_retidos.hpp"

#include <mutex>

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
      if (allowed.repositorio) answers.emplace_back(project, as_answered(allowed));
    }
    return answers;
  });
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
