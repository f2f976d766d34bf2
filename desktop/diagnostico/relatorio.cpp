/*
 * Gathers the facts behind the diagnostics report. environment_report fills it field by field:
 * assistants, pane mismatches, versions and the open project come from the present state, while
 * the process sections come only from a listing the caller has already taken. With a good listing,
 * keep_pairs decides which registry entries survive, the registry is pruned, and the
 * classification then reads the registry again, so that order must hold. The terminals in the
 * shared AppState are asked several times, and each answer is its own snapshot.
 */
#include "desktop/diagnostico/relatorio.hpp"

#include <gnu/libc-version.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/agents/assistentes.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/base/versao.hpp"
#include "core/git/barreira.hpp"
#include "core/git/interpretadores_do_usuario.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/landlock.hpp"

namespace morvik::diagnostico {
namespace {

std::string git_barrier() {
  // A value here is the reason the barrier is missing, and it goes into the text. tr picks the
  // pattern at run time, so fmt::runtime gives up the compile-time check: both languages must keep
  // the same placeholders, or fmt throws.
  if (const auto absent = git::barreira_ausente()) {
    return fmt::format(fmt::runtime(tr("só a listagem dos programas do repositório (sem a barreira do núcleo: {})",
                                       "the listing of the repository's programs alone (no kernel barrier: {})")),
                       *absent);
  }
  std::string text =
      fmt::format(fmt::runtime(tr("Landlock do núcleo (versão {}) sob a listagem dos programas do repositório",
                                  "the kernel's Landlock (version {}) under the listing of the repository's programs")),
                  plataforma::versao_do_landlock());
  // The shells and interpreters the user's own configuration needs the
  // barrier to let start beyond git.
  for (const auto& [interpreter, setting] :
       git::interpretadores_do_usuario("/").value_or(std::vector<git::InterpretadorDoUsuario>{})) {
    // With no list to read, value_or gives an empty one and the text ends after the Landlock
    // version. Otherwise each interpreter adds one clause to the same line. A Linux path may hold
    // bytes that are not UTF-8, hence utf8_lossy.
    text += fmt::format(
        fmt::runtime(tr("; a barreira deixa {} iniciar, para o seu {}", "; the barrier lets {} start, for your {}")),
        utf8_lossy(interpreter.native()), setting);
  }
  return text;
}

// Panes whose id starts with this are never divergent, whatever the open projects say.
constexpr std::string_view kAssistantPrefix = "assistente-";
constexpr auto kRecentlyClosed = std::chrono::seconds(15);

std::string build_platform() {
#if defined(__x86_64__)
  return "linux x86_64";
#elif defined(__aarch64__)
  return "linux aarch64";
#else
  return "linux unknown";
#endif
}

// The pseudo-terminal layer is the C library's openpty; its version is the
// library's major and minor.
std::string terminal_engine() {
  std::string_view version = gnu_get_libc_version();
  // Cuts before the second dot: "2.39.1" would become "2.39", while "2.39" has no second dot and
  // stays whole.
  if (const auto first = version.find('.'); first != std::string_view::npos) {
    if (const auto second = version.find('.', first + 1); second != std::string_view::npos) {
      version = version.substr(0, second);
    }
  }
  return "openpty " + std::string(version);
}

std::vector<CliDiagnostico> installed_clis() {
  // Read once before the loop, so every row is searched for in the same path. A program that is
  // not found still gets an entry, with caminho empty.
  const std::string search_path = plataforma::refresh_path_from_registry();
  std::vector<CliDiagnostico> clis;
  for (const auto& row : agents::assistant_table()) {
    const auto found = plataforma::which_with_pathext(row.program, search_path);
    clis.push_back(
        {std::string(row.id), std::string(row.display_name), found ? std::optional(found->string()) : std::nullopt});
  }
  return clis;
}

// With telas {a, b} and live {b, c}, a has no process. The second loop does not consult telas:
// both b and c go through pane_is_divergent, and only a pane that nothing knows is reported.
DivergenciaPaineis pane_mismatches(estado::AppState& st, const std::vector<std::string>& telas) {
  const std::vector<std::string> live = st.pty.list_terminal_panes();
  DivergenciaPaineis divergencia;
  for (const auto& pane : telas) {
    if (std::ranges::find(live, pane) == live.end()) divergencia.painel_sem_processo.push_back(pane);
  }
  for (const auto& pane : live) {
    if (pane_is_divergent(st, pane)) divergencia.processo_sem_painel.push_back(pane);
  }
  return divergencia;
}

// The pairs the prune keeps: every listed process, and each registry entry
// that is still the process it names although the listing did not show it so.
std::vector<ParManter> keep_pairs(const std::vector<plataforma::ProcessInfo>& listing,
                                  const std::vector<Entrada>& registry,
                                  const std::vector<std::uint32_t>& terminal_pids) {
  std::vector<ParManter> keep;
  keep.reserve(listing.size());
  for (const auto& process : listing) keep.push_back({process.pid, process.start_time});
  for (const auto& entry : registry) {
    // The pid alone is not enough, since the system reuses pids. An entry for pid 500 started at
    // 10 does not match a listed pid 500 started at 90; unless 500 is a terminal's pid, the start
    // time read below differs too and the entry is dropped.
    const bool listed = std::ranges::any_of(
        listing, [&](const auto& process) { return process.pid == entry.pid && process.start_time == entry.inicio; });
    if (listed) continue;
    // For a pid the terminals report, the pid is enough and its start time is not read again.
    if (std::ranges::find(terminal_pids, entry.pid) != terminal_pids.end()) {
      keep.push_back({entry.pid, entry.inicio});
    } else if (plataforma::process_start_time(entry.pid) == entry.inicio) {
      keep.push_back({entry.pid, entry.inicio});
    }
  }
  return keep;
}

ProjetoDiagnostico active_project(estado::AppState& st) {
  // The lock is held for this statement only. The lookup then works on the copy, which has to
  // outlive the project pointer.
  const estado::Workspace copy = *st.workspace.lock();
  if (!copy.active) return {};
  const estado::OpenProject* project = estado::find_open_project(copy, *copy.active);
  // An active id without a matching open project gives the same default result as no active one:
  // not open, 0 panes, no name.
  if (project == nullptr) return {};
  return {.aberto = true,
          .paineis = static_cast<std::uint32_t>(estado::layout_pane_ids(project->layout).size()),
          .nome = project->name};
}

}  // namespace

// The initializers run in order, live pids before closed ones, so a terminal that closes between
// the two reads can show up in both lists instead of slipping through.
ContextoPaineis terminal_context(estado::AppState& st) {
  return {.pids_vivos = st.pty.terminal_pids(),
          .pids_fechados = st.pty.closed_terminal_pids(kRecentlyClosed),
          .pid_proprio = static_cast<std::uint32_t>(getpid())};
}

bool pane_is_divergent(estado::AppState& st, const std::string& pane) {
  if (pane.starts_with(kAssistantPrefix)) return false;
  if (estado::project_id_of_pane(st, pane)) return false;
  // The roles are locked only after the project lookup has returned, so this lock is not held
  // during it.
  return !st.pane_roles.lock()->contains(pane);
}

RelatorioDiagnostico environment_report(estado::AppState& st, const std::vector<std::string>& telas,
                                        const Listagem& listagem) {
  RelatorioDiagnostico relatorio;
  relatorio.clis = installed_clis();
  relatorio.divergencia = pane_mismatches(st, telas);
  // On failure only the error text is set. The leftovers and outside agents stay empty, so a
  // reader needs erro_processos to tell "none" from "unknown"; the other fields are filled all the
  // same.
  if (!listagem) {
    relatorio.erro_processos = listagem.error().texto;
  } else {
    const auto keep = keep_pairs(*listagem, st.process_registry.registro_listar(), st.pty.terminal_pids());
    // A failed prune only leaves stale entries for the next report.
    (void)st.process_registry.registro_podar(keep);
    // Reads the registry afresh instead of reusing the list from before the prune, so dropped
    // entries no longer take part.
    const auto classificacao =
        classify_processes(*listagem, st.process_registry.registro_listar(), terminal_context(st));
    relatorio.sobrando = classificacao.sobrando;
    relatorio.fora = classificacao.agentes_fora;
  }
  relatorio.versao = std::string(kAppVersion);
  relatorio.plataforma = build_platform();
  relatorio.motor = terminal_engine();
  relatorio.barreira_git = git_barrier();
  relatorio.projeto = active_project(st);
  // Names the overlay's heading over the leftovers, under which the page shows it.
  relatorio.nota_windows =
      tr("No Linux, os processos que saíram da sessão do painel aparecem em \"Sobrando do Morvik\".",
         "On Linux, processes that left their pane's session appear under \"Left over from Morvik\".");
  return relatorio;
}

}  // namespace morvik::diagnostico
