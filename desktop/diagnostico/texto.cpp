/*
 * Writes the report as plain text, section by section, into one string. Labels come from a
 * Portuguese and an English pattern, of which tr picks one, and the values are put in as they
 * stand. A failed process listing adds an error line without stopping the rest. Redaction runs
 * once over the finished text, so values from every section pass through it.
 */
#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/diagnostico/redacao.hpp"
#include "desktop/diagnostico/relatorio.hpp"

namespace morvik::diagnostico {
namespace {

// One line of the report from a translated pattern.
template <class... Args>
void line(std::string& out, std::string_view pt, std::string_view en, const Args&... args) {
  // The pattern is only known at run time, so the compiler does not check it: pt and en must both
  // fit args in number and order, as the plain {} are filled from left to right.
  out += fmt::format(fmt::runtime(tr(pt, en)), args...);
  out += '\n';
}

}  // namespace

std::string diagnostics_report(const RelatorioDiagnostico& r, const std::optional<std::string>& home,
                               const std::optional<std::string>& user) {
  std::string out;
  line(out, "Diagnóstico do Morvik", "Morvik diagnostics");
  line(out, "Versão: {}", "Version: {}", r.versao);
  line(out, "Plataforma: {}", "Platform: {}", r.plataforma);
  line(out, "Motor do terminal: {}", "Terminal engine: {}", r.motor);
  line(out, "Barreira do git: {}", "Git barrier: {}", r.barreira_git);
  if (r.projeto.aberto) {
    line(out, "Projeto aberto: sim, {} painéis", "Project open: yes, {} panes", r.projeto.paineis);
  } else {
    line(out, "Projeto aberto: não", "Project open: no");
  }
  line(out, "Assistentes:", "Assistants:");
  for (const auto& cli : r.clis) {
    if (cli.caminho) {
      line(out, "  - {}: {}", "  - {}: {}", cli.nome, *cli.caminho);
    } else {
      line(out, "  - {}: não encontrado", "  - {}: not found", cli.nome);
    }
  }
  // environment_report leaves both process lists empty after a failed listing, so the lines below
  // still say "none" and 0. This line is what tells the reader that they are unknown.
  if (r.erro_processos) {
    line(out, "Não consegui listar os processos: {}", "Could not list the processes: {}", *r.erro_processos);
  }
  if (r.sobrando.empty()) {
    line(out, "Processos sobrando: nenhum", "Leftover processes: none");
  } else {
    line(out, "Processos sobrando: {}", "Leftover processes: {}", r.sobrando.size());
    for (const auto& p : r.sobrando)
      line(out, "  - PID {} (PPID {}) {}: {}", "  - PID {} (PPID {}) {}: {}", p.pid, p.ppid, p.nome, p.motivo);
  }
  line(out, "Agentes fora do Morvik (só informativo): {}", "Agents outside Morvik (informational only): {}",
       r.fora.size());
  for (const auto& a : r.fora) line(out, "  - PID {} (PPID {}) {}", "  - PID {} (PPID {}) {}", a.pid, a.ppid, a.nome);
  const auto& d = r.divergencia;
  if (d.painel_sem_processo.empty() && d.processo_sem_painel.empty()) {
    line(out, "Divergências entre painéis: nenhuma", "Pane mismatches: none");
  } else {
    line(out, "Divergências entre painéis:", "Pane mismatches:");
    for (const auto& pane : d.painel_sem_processo) {
      line(out, "  - painel sem processo: {}", "  - pane without process: {}", pane);
    }
    for (const auto& pane : d.processo_sem_painel) {
      line(out, "  - processo sem painel: {}", "  - process without pane: {}", pane);
    }
  }
  if (r.nota_windows) {
    // Appended as it is, not through line(): the note is already translated, and a brace in it
    // would be taken for a placeholder.
    out += *r.nota_windows;
    out += '\n';
  }
  return redact_private_data(out, home, user);
}

}  // namespace morvik::diagnostico
