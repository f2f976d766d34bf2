#include "desktop/paineis/pedido_de_confirmacao.hpp"

#include <fmt/format.h>

#include <set>

#include "core/base/idioma.hpp"
#include "core/git/programas_configurados.hpp"
#include "core/git/saida.hpp"
#include "core/store/store.hpp"
#include "core/workspace/agent_kind.hpp"
#include "core/workspace/layout.hpp"
#include "desktop/estado/programas_retidos.hpp"
#include "desktop/estado/workspace.hpp"
#include "desktop/paineis/historico.hpp"

namespace morvik::paineis {

workspace::DigestosDosComandos pending_project_commands(estado::AppState& st, const std::filesystem::path& project,
                                                        const workspace::ProjectConfig& config) {
  return pending_commands(st, project, workspace::comandos_do_projeto(config));
}

Resultado<workspace::ComandosDoProjeto> project_commands(const std::filesystem::path& project,
                                                         const workspace::ProjectConfig& config) {
  auto programs = git::programas_configurados(project);
  if (!programs) return std::unexpected(programs.error());
  workspace::ComandosDoProjeto comandos = workspace::comandos_do_projeto(config);
  comandos.repositorio = git::linhas_dos_programas(*programs);
  return comandos;
}

workspace::DigestosDosComandos pending_commands(estado::AppState& st, const std::filesystem::path& project,
                                                const workspace::ComandosDoProjeto& comandos) {
  const auto allowed =
      workspace::comandos_confirmados(*st.store.lock(), project).value_or(workspace::DigestosDosComandos{});
  estado::lembrar_resposta_dos_programas(project, allowed);
  return workspace::a_confirmar(comandos, allowed);
}

std::optional<std::string> repository_programs_refusal(estado::AppState& st, const std::filesystem::path& project) {
  const auto held = estado::programas_retidos(st, project);
  if (!held) return held.error().texto;
  if (held->empty()) return std::nullopt;
  hold_project_commands_question(st, project);
  return fmt::format(
      fmt::runtime(tr("a configuração do git deste repositório pede para rodar programas que você ainda não "
                      "permitiu: {}; eles só rodam depois que você permitir os comandos do projeto",
                      "this repository's git configuration asks to run programs you have not allowed yet: {}; they "
                      "run only once you allow the project's commands")),
      git::joined_with_commas(*held));
}

void hold_project_commands_question(estado::AppState& st, const std::filesystem::path& project) {
  st.command_questions.lock()->insert(project);
}

void settle_project_commands_question(estado::AppState& st, const std::filesystem::path& project) {
  st.command_questions.lock()->erase(project);
}

std::vector<PerguntaDeComandos> project_commands_questions(estado::AppState& st) {
  const std::set<std::filesystem::path> held = *st.command_questions.lock();
  std::vector<PerguntaDeComandos> questions;
  auto ws = st.workspace.lock();
  for (const auto& tab : ws->tabs) {
    if (held.contains(tab.path)) questions.push_back({tab.id, tab.name, tab.path.string()});
  }
  return questions;
}

void ask_project_commands(Ui& ui, estado::AppState& st, const std::filesystem::path& project) {
  std::optional<std::int64_t> id;
  {
    auto ws = st.workspace.lock();
    for (const auto& tab : ws->tabs) {
      if (tab.path == project) id = tab.id;
    }
  }
  if (id) ui.emit(kComandosDoProjeto, payload_text({{"projeto", *id}}));
}

std::optional<std::string> repository_agent_held(estado::AppState& st, const std::filesystem::path& project,
                                                 AgentKind agent) {
  const auto config = workspace::load_project_json(project);
  if (!config || config->agentePadrao != agent || !pending_project_commands(st, project, *config).agentes) {
    return std::nullopt;
  }
  return fmt::format(
      fmt::runtime(tr("O projeto.json deste repositório escolhe {} para este painel, que roda sem pedir aprovação; "
                      "ele só começa depois que você permitir os comandos do projeto. Até lá o painel abre um "
                      "terminal.",
                      "This repository's projeto.json chooses {} for this pane, which runs without asking for "
                      "approval; it starts only once you allow the project's commands. Until then the pane opens a "
                      "terminal.")),
      workspace::agent_display_name(agent));
}

std::optional<std::string> repository_maestro_held(estado::AppState& st, const std::filesystem::path& project,
                                                   AgentKind agent) {
  const auto config = workspace::load_project_json(project);
  if (!config) return std::nullopt;
  // Without a maestro named, the file's model and effort go to the user's own.
  const bool sets_ours = !config->maestro && (config->maestroModelo || config->maestroEsforco);
  if ((config->maestro != agent && !sets_ours) || !pending_project_commands(st, project, *config).agentes) {
    return std::nullopt;
  }
  hold_project_commands_question(st, project);
  if (sets_ours) {
    return std::string(
        tr("O projeto.json deste repositório escolhe o modelo ou o esforço do maestro; ele só começa "
           "depois que você permitir os comandos do projeto.",
           "This repository's projeto.json chooses the maestro's model or effort; it starts only once "
           "you allow the project's commands."));
  }
  return fmt::format(
      fmt::runtime(tr("O projeto.json deste repositório escolhe {} como maestro, que roda sem pedir aprovação; ele "
                      "só começa depois que você permitir os comandos do projeto.",
                      "This repository's projeto.json chooses {} as the maestro, which runs without asking for "
                      "approval; it starts only once you allow the project's commands.")),
      workspace::agent_display_name(agent));
}

std::vector<std::string> release_panes_held_for_their_agent(
    estado::AppState& st, const std::function<void(const std::string&, std::optional<agents::AgentState>)>& on_state,
    const std::filesystem::path& project) {
  const auto config = workspace::load_project_json(project);
  if (!config || !config->agentePadrao || pending_project_commands(st, project, *config).agentes) return {};
  std::vector<std::string> first_panes;
  {
    auto ws = st.workspace.lock();
    for (const auto& tab : ws->tabs) {
      if (tab.path != project) continue;
      const std::string pane = workspace::pane_ids(tab.layout).front();
      if (workspace::pane_agent(tab.layout, pane) == config->agentePadrao) first_panes.push_back(pane);
    }
  }
  std::vector<std::string> released;
  for (const std::string& pane : first_panes) {
    // A held pane runs a shell: a terminal without an agent's tracker.
    if (!st.pty.terminal_exists(pane) || st.trackers.tracker_state(pane)) continue;
    release_pane_terminal(st, on_state, pane, false);
    released.push_back(pane);
  }
  return released;
}

void ask_if_browser_tools_pending(Ui& ui, estado::AppState& st, const std::filesystem::path& project) {
  const auto config = workspace::load_project_json(project);
  if (!config || !pending_project_commands(st, project, *config).navegador) return;
  hold_project_commands_question(st, project);
  ask_project_commands(ui, st, project);
}

}  // namespace morvik::paineis
