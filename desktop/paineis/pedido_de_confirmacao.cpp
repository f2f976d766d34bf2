#include "desktop/paineis/pedido_de_confirmacao.hpp"

#include <fmt/format.h>

#include <set>

#include "core/base/idioma.hpp"
#include "core/store/store.hpp"
#include "core/workspace/agent_kind.hpp"
#include "desktop/estado/workspace.hpp"

namespace morvik::paineis {

workspace::DigestosDosComandos pending_project_commands(estado::AppState& st, const std::filesystem::path& project,
                                                        const workspace::ProjectConfig& config) {
  const workspace::ComandosDoProjeto comandos = workspace::comandos_do_projeto(config);
  auto allowed = workspace::comandos_confirmados(*st.store.lock(), project);
  return workspace::a_confirmar(comandos, allowed.value_or(workspace::DigestosDosComandos{}));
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

bool repository_maestro_held(estado::AppState& st, const std::filesystem::path& project, AgentKind agent) {
  const auto config = workspace::load_project_json(project);
  return config && config->maestro == agent && pending_project_commands(st, project, *config).agentes;
}

void ask_if_browser_tools_pending(Ui& ui, estado::AppState& st, const std::filesystem::path& project) {
  const auto config = workspace::load_project_json(project);
  if (!config || !pending_project_commands(st, project, *config).navegador) return;
  hold_project_commands_question(st, project);
  ask_project_commands(ui, st, project);
}

}  // namespace morvik::paineis
