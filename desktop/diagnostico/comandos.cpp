/*
 * Registers the three diagnostics commands: the report as data, the same report as redacted text,
 * and the ending of one leftover process. Their handlers reach the system through a shared
 * ServicosDiagnostico, which lets a caller swap the process listing, the kill and the start-time
 * lookup. Each handler takes a new listing when it runs and turns an exception into an error
 * answer.
 */
#include "desktop/diagnostico/comandos.hpp"

#include <exception>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/diagnostico/redacao.hpp"
#include "core/plataforma/pastas.hpp"

namespace morvik::diagnostico {
namespace {

// A job that throws must not take the application down: its reason becomes
// the command's answer.
template <class Job>
auto guarded(Job job) -> decltype(job()) {
  // The return type is the job's own, so a job passed here must return a Resultado that falha can
  // convert to.
  try {
    return job();
  } catch (const std::exception& e) {
    return falha(fmt::format(
        fmt::runtime(tr("Não consegui fazer o diagnóstico: {}", "Could not run the diagnosis: {}")), e.what()));
  } catch (...) {
    return falha(
        fmt::format(fmt::runtime(tr("Não consegui fazer o diagnóstico: {}", "Could not run the diagnosis: {}")),
                    tr("erro desconhecido", "unknown error")));
  }
}

// No home folder is a normal outcome: the report is then written without a home to hide.
std::optional<std::string> home_text() {
  const auto home = plataforma::home_dir();
  if (!home) return std::nullopt;
  // Not-UTF-8 bytes become replacement characters, as any text the user reads.
  return utf8_lossy(home->string());
}

// The range check comes before the listing: 2147483647 passes, while 4294967295 would turn into -1
// once cast to a signed id. The start time goes along with the id because the system reuses ids.
Resultado<void> end_leftover(estado::AppState& st, const ServicosDiagnostico& servicos, std::uint32_t pid,
                             const std::string& inicio) {
  const auto refused = [] {
    return falha(tr("Esse processo já não está sobrando.", "That process is no longer left over."));
  };
  // Beyond the signed range the id would reach kill(2) as a process group.
  if (pid > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return refused();
  // Lists again instead of relying on an earlier report, since the process may have ended since
  // the page showed it.
  const Listagem listagem = servicos.listar();
  if (!listagem) {
    return falha(
        fmt::format(fmt::runtime(tr("Não consegui listar os processos: {}", "Could not list the processes: {}")),
                    listagem.error().texto));
  }
  return end_leftover_process(pid, inicio, *listagem, st.process_registry.registro_listar(), terminal_context(st),
                              servicos.encerrar, servicos.inicio_de);
}

}  // namespace

// The cast in encerrar relies on the range check made in end_leftover; another caller has to keep
// ids within the signed range too.
ServicosDiagnostico servicos_do_sistema() {
  return {.listar = [] { return plataforma::list_processes(); },
          .encerrar = [](std::uint32_t pid) { return plataforma::kill_process_tree(static_cast<std::int32_t>(pid)); },
          .inicio_de = [](std::uint32_t pid) { return plataforma::process_start_time(pid); }};
}

void registrar_comandos_de_diagnostico(comandos::Comandos& c, ServicosDiagnostico servicos) {
  using comandos::arg;
  using comandos::estado;
  // The handlers outlive this call, so they share ownership of the services; const keeps a handler
  // from replacing one for the others.
  const auto shared = std::make_shared<const ServicosDiagnostico>(std::move(servicos));
  c.add(
      "diagnostico_coletar",
      [shared](estado::AppState& st, const std::vector<std::string>& telas) {
        // The lambda names its return type so that guarded has a Resultado to put a failure in. A
        // failed listing is handed on as it is and becomes part of the report instead of failing
        // the command.
        return guarded(
            [&]() -> Resultado<RelatorioDiagnostico> { return environment_report(st, telas, shared->listar()); });
      },
      estado<estado::AppState>(), arg<std::vector<std::string>>("telas"));
  c.add(
      "diagnostico_texto",
      [shared](estado::AppState& st, const std::vector<std::string>& telas) {
        return guarded([&]() -> Resultado<std::string> {
          const RelatorioDiagnostico relatorio = environment_report(st, telas, shared->listar());
          const auto home = home_text();
          // The report is built with its real paths, and the home and user name are passed along
          // so they can be hidden when the text is made.
          return diagnostics_report(relatorio, home, user_name_for_redaction(home));
        });
      },
      estado<estado::AppState>(), arg<std::vector<std::string>>("telas"));
  c.add(
      "diagnostico_encerrar",
      [shared](estado::AppState& st, std::uint32_t pid, const std::string& inicio) {
        return guarded([&] { return end_leftover(st, *shared, pid, inicio); });
      },
      estado<estado::AppState>(), arg<std::uint32_t>("pid"), arg<std::string>("inicio"));
}

}  // namespace morvik::diagnostico
