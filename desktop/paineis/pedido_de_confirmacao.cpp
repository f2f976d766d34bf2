/*
 * Holds back the commands a project brings with it until the user allows them, and keeps track of
 * the question to ask. Commands from the project's file, and programs from its git configuration,
 * are compared with the digests confirmed in the store; whatever is left over is pending. Projects
 * with a question waiting are kept in `st.command_questions`, from which the question list for
 * open tabs is built. Once the user has answered, the panes that opened a shell in place of the
 * chosen agent are either released for a restart or kept as shells.
 */
#include "desktop/paineis/pedido_de_confirmacao.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "core/base/idioma.hpp"
#include "core/git/programas_configurados.hpp"
#include "core/git/saida.hpp"
#include "core/plataforma/processos.hpp"
#include "core/store/store.hpp"
#include "core/workspace/agent_kind.hpp"
#include "core/workspace/layout.hpp"
#include "desktop/estado/programas_retidos.hpp"
#include "desktop/estado/recusa_do_git.hpp"
#include "desktop/estado/workspace.hpp"
#include "desktop/paineis/historico.hpp"
#include "desktop/paineis/layout.hpp"

namespace morvik::paineis {
namespace {

// `projeto` is the id of the project's tab. Both fields are copies, so they stay usable after the
// workspace lock is gone.
struct HeldPane {
  std::int64_t projeto = 0;
  std::string pane;
};

// The first panes of the project's tabs that run a shell in place of the
// agent its file chose: their layout names that agent, and their terminal
// has no agent's tracker.
std::vector<HeldPane> held_first_panes(estado::AppState& st, const std::filesystem::path& project, AgentKind agent) {
  std::vector<HeldPane> held;
  {
    // The block releases the workspace lock before the terminals and trackers are consulted.
    auto ws = st.workspace.lock();
    for (const auto& tab : ws->tabs) {
      if (tab.path != project) continue;
      // Only the first pane counts, so the same agent in a later split is not taken as held.
      // `front` relies on a layout having at least one pane.
      const std::string pane = workspace::pane_ids(tab.layout).front();
      if (workspace::pane_agent(tab.layout, pane) == agent) held.push_back({tab.id, pane});
    }
  }
  // A pane whose layout names the agent is dropped if it has no terminal, as there is no shell to
  // replace, or if it has a tracker in whatever state, as the agent itself is there.
  std::erase_if(held, [&](const HeldPane& p) {
    return !st.pty.terminal_exists(p.pane) || st.trackers.tracker_state(p.pane).has_value();
  });
  return held;
}

// The user typed into the pane's shell, or a job it started runs in front
// of it: ending the shell would end what they are doing.
bool shell_in_use(estado::AppState& st, const std::string& pane) {
  // One recorded input is enough, however old it is or whether its command has ended.
  if (st.last_input.lock()->contains(pane)) return true;
  const auto pid = st.pty.terminal_pid(pane);
  // A terminal without a pid counts as not in use.
  return pid && plataforma::runs_a_foreground_job(*pid);
}

void keep_as_shell(estado::AppState& st, const std::string& pane, std::optional<AgentKind> beside) {
  // A layout that could not change (its tab closed meanwhile, or the store
  // refused the save) is answered as it now stands.
  (void)pane_keep_as_shell(st, pane, beside);
}

// Goes through the tabs and not the ids, so an id listed twice gives one layout and a tab closed
// meanwhile gives none.
std::vector<LayoutDoProjeto> layouts_of(estado::AppState& st, const std::vector<std::int64_t>& projects) {
  std::vector<LayoutDoProjeto> layouts;
  auto ws = st.workspace.lock();
  for (const auto& tab : ws->tabs) {
    if (std::ranges::find(projects, tab.id) != projects.end()) layouts.push_back({tab.id, tab.layout});
  }
  return layouts;
}

}  // namespace

// Covers the commands of the project's file only. Programs from the git configuration come in
// through `project_commands`.
workspace::DigestosDosComandos pending_project_commands(estado::AppState& st, const std::filesystem::path& project,
                                                        const workspace::ProjectConfig& config) {
  return pending_commands(st, project, workspace::comandos_do_projeto(config));
}

Resultado<workspace::ComandosDoProjeto> project_commands(const std::filesystem::path& project,
                                                         const workspace::ProjectConfig& config) {
  auto programs = git::programas_configurados(project);
  // A git configuration that cannot be read is an error, not a project without programs; otherwise
  // its programs would go unmentioned in the question.
  if (!programs) return std::unexpected(programs.error());
  workspace::ComandosDoProjeto comandos = workspace::comandos_do_projeto(config);
  if (git::pede_resposta(*programs)) comandos.repositorio = git::linhas_dos_programas(*programs);
  return comandos;
}

workspace::DigestosDosComandos pending_commands(estado::AppState& st, const std::filesystem::path& project,
                                                const workspace::ComandosDoProjeto& comandos) {
  // A project never confirmed gets empty digests, so whatever it asks for is compared against
  // nothing allowed. The store's lock lasts for this statement only.
  const auto allowed =
      workspace::comandos_confirmados(*st.store.lock(), project).value_or(workspace::DigestosDosComandos{});
  return workspace::a_confirmar(comandos, allowed);
}

std::optional<std::string> repository_programs_refusal(estado::AppState& st, const std::filesystem::path& project) {
  const auto held = estado::programas_retidos(st, project);
  // Failing to find out is a refusal too, but no question is held: there is no list of programs to
  // ask about.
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

bool hold_question_if_git_refused(estado::AppState& st, const std::filesystem::path& project) {
  const auto refusal = estado::recusa_do_git(st, project);
  // Only a refusal that the user's answer can settle holds a question. For other refusals the
  // caller gets false and the set stays as it was.
  if (!refusal || !refusal->pergunta) return false;
  hold_project_commands_question(st, project);
  return true;
}

// Only records the project and sends nothing to the window. The paths form a set, so holding one
// twice still leaves one question, and a single settle removes it.
void hold_project_commands_question(estado::AppState& st, const std::filesystem::path& project) {
  st.command_questions.lock()->insert(project);
}

void settle_project_commands_question(estado::AppState& st, const std::filesystem::path& project) {
  st.command_questions.lock()->erase(project);
}

std::vector<PerguntaDeComandos> project_commands_questions(estado::AppState& st) {
  // Copied so that the lock on the questions is released before the workspace is locked. A held
  // project with no open tab is left out of the answer but stays in the set, and is listed once a
  // tab has its path.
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
  // Sent after the workspace lock is released. A project with no open tab sends nothing.
  if (id) ui.emit(kComandosDoProjeto, payload_text({{"projeto", *id}}));
}

std::optional<std::string> repository_agent_held(estado::AppState& st, const std::filesystem::path& project,
                                                 AgentKind agent) {
  const auto config = workspace::load_project_json(project);
  // An agent other than the file's choice is not held, and neither is any agent when the file
  // names none, since an empty optional differs from every value. Unlike the maestro's check, this
  // one leaves holding the question to the caller.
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
  // A file that sets just maestroEsforco holds back whichever agent is the maestro. A file that
  // names Claude and a model does not hold back Codex: the names differ, and the model belongs to
  // the named maestro.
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

PaineisDoAgente release_panes_held_for_their_agent(
    estado::AppState& st, const std::function<void(const std::string&, std::optional<agents::AgentState>)>& on_state,
    const std::filesystem::path& project) {
  const auto config = workspace::load_project_json(project);
  // Does nothing while the agents are still pending, so it has to be called after the confirmation
  // is stored.
  if (!config || !config->agentePadrao || pending_project_commands(st, project, *config).agentes) return {};
  PaineisDoAgente out;
  std::vector<std::int64_t> changed;
  for (const HeldPane& held : held_first_panes(st, project, *config->agentePadrao)) {
    // A shell in use is kept and its changed layout returned. An idle one loses its terminal and
    // is listed in `reiniciar`; the agent is not started here, and its layout needs no change
    // because it already names that agent.
    if (shell_in_use(st, held.pane)) {
      keep_as_shell(st, held.pane, config->agentePadrao);
      changed.push_back(held.projeto);
      continue;
    }
    release_pane_terminal(st, on_state, held.pane, false);
    out.reiniciar.push_back(held.pane);
  }
  // Read after the loop, so the layouts include the changes made in it.
  out.layouts = layouts_of(st, changed);
  return out;
}

// The counterpart for agents still pending. No terminal is ended, so there is no need to ask
// whether a shell is in use, and `reiniciar` stays empty.
PaineisDoAgente show_held_panes_as_shells(estado::AppState& st, const std::filesystem::path& project) {
  const auto config = workspace::load_project_json(project);
  if (!config || !config->agentePadrao || !pending_project_commands(st, project, *config).agentes) return {};
  std::vector<std::int64_t> changed;
  for (const HeldPane& held : held_first_panes(st, project, *config->agentePadrao)) {
    keep_as_shell(st, held.pane, std::nullopt);
    changed.push_back(held.projeto);
  }
  return PaineisDoAgente{{}, layouts_of(st, changed)};
}

void ask_if_browser_tools_pending(Ui& ui, estado::AppState& st, const std::filesystem::path& project) {
  const auto config = workspace::load_project_json(project);
  if (!config || !pending_project_commands(st, project, *config).navegador) return;
  // Held before it is sent, so the question is still on record for a window that missed the event.
  hold_project_commands_question(st, project);
  ask_project_commands(ui, st, project);
}

}  // namespace morvik::paineis
