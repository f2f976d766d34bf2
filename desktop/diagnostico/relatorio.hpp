#pragma once
// The diagnostics report: what the application knows of its environment, the
// processes it may have left behind and where panes and terminals disagree.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/json_record.hpp"
#include "core/diagnostico/sobrando.hpp"
#include "core/plataforma/processos.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::diagnostico {

struct ProjetoDiagnostico {
  bool aberto = false;
  std::uint32_t paineis = 0;
  std::optional<std::string> nome;

  bool operator==(const ProjetoDiagnostico&) const = default;
};

struct CliDiagnostico {
  std::string id;
  std::string nome;
  std::optional<std::string> caminho;

  bool operator==(const CliDiagnostico&) const = default;
};

struct DivergenciaPaineis {
  std::vector<std::string> painel_sem_processo;
  std::vector<std::string> processo_sem_painel;

  bool operator==(const DivergenciaPaineis&) const = default;
};

struct RelatorioDiagnostico {
  std::string versao;
  std::string plataforma;
  std::string motor;
  // What keeps a repository's programs from running before the user allowed
  // them: the kernel's barrier under the listing, or the listing alone.
  std::string barreira_git;
  ProjetoDiagnostico projeto;
  std::vector<CliDiagnostico> clis;
  std::vector<ProcessoSobrando> sobrando;
  std::vector<AgenteFora> fora;
  DivergenciaPaineis divergencia;
  std::optional<std::string> erro_processos;
  std::optional<std::string> nota_windows;

  bool operator==(const RelatorioDiagnostico&) const = default;
};

using Listagem = Resultado<std::vector<plataforma::ProcessInfo>>;

// Builds the report from one process listing, good or failed. Never fails.
// After a good listing it prunes the process registry of entries whose
// process has ended or whose id another process now holds; after a failed one
// the registry is left as it is.
RelatorioDiagnostico environment_report(estado::AppState& st, const std::vector<std::string>& telas,
                                        const Listagem& listagem);

// The report as text in the UI language, one line each, personal data
// replaced last.
std::string diagnostics_report(const RelatorioDiagnostico& relatorio, const std::optional<std::string>& home,
                               const std::optional<std::string>& user);

// True when a pane with a live terminal belongs to nothing the application
// knows: not an assistant's terminal, in no open project, no mission's pane.
bool pane_is_divergent(estado::AppState& st, const std::string& pane);

// What the terminals of the application say about their children right now.
ContextoPaineis terminal_context(estado::AppState& st);

}  // namespace morvik::diagnostico

template <>
struct morvik::json::Record<morvik::diagnostico::ProjetoDiagnostico> {
  using T = morvik::diagnostico::ProjetoDiagnostico;
  static constexpr std::string_view name = "ProjetoDiagnostico";
  static constexpr auto fields = std::tuple{
      json::required("aberto", &T::aberto),
      json::required("paineis", &T::paineis),
      json::optional("nome", &T::nome),
  };
};

template <>
struct morvik::json::Record<morvik::diagnostico::CliDiagnostico> {
  using T = morvik::diagnostico::CliDiagnostico;
  static constexpr std::string_view name = "CliDiagnostico";
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("nome", &T::nome),
      json::optional("caminho", &T::caminho),
  };
};

template <>
struct morvik::json::Record<morvik::diagnostico::ProcessoSobrando> {
  using T = morvik::diagnostico::ProcessoSobrando;
  static constexpr std::string_view name = "ProcessoSobrando";
  static constexpr auto fields = std::tuple{
      json::required("pid", &T::pid),   json::required("ppid", &T::ppid),     json::required("inicio", &T::inicio),
      json::required("nome", &T::nome), json::required("painel", &T::painel), json::required("motivo", &T::motivo),
  };
};

template <>
struct morvik::json::Record<morvik::diagnostico::AgenteFora> {
  using T = morvik::diagnostico::AgenteFora;
  static constexpr std::string_view name = "ProcessoFora";
  static constexpr auto fields = std::tuple{
      json::required("pid", &T::pid),
      json::required("ppid", &T::ppid),
      json::required("nome", &T::nome),
  };
};

template <>
struct morvik::json::Record<morvik::diagnostico::DivergenciaPaineis> {
  using T = morvik::diagnostico::DivergenciaPaineis;
  static constexpr std::string_view name = "DivergenciaPaineis";
  static constexpr auto fields = std::tuple{
      json::required("painel_sem_processo", &T::painel_sem_processo),
      json::required("processo_sem_painel", &T::processo_sem_painel),
  };
};

template <>
struct morvik::json::Record<morvik::diagnostico::RelatorioDiagnostico> {
  using T = morvik::diagnostico::RelatorioDiagnostico;
  static constexpr std::string_view name = "RelatorioDiagnostico";
  static constexpr auto fields = std::tuple{
      json::required("versao", &T::versao),
      json::required("plataforma", &T::plataforma),
      json::required("motor", &T::motor),
      json::required("barreira_git", &T::barreira_git),
      json::required("projeto", &T::projeto),
      json::required("clis", &T::clis),
      json::required("sobrando", &T::sobrando),
      json::required("fora", &T::fora),
      json::required("divergencia", &T::divergencia),
      json::optional("erro_processos", &T::erro_processos),
      json::optional("nota_windows", &T::nota_windows),
  };
};
