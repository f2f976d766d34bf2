#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/agents/tracker.hpp"
#include "core/store/layout_codec.hpp"
#include "core/workspace/comandos_do_projeto.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/paineis/ui.hpp"

// Asking the user to allow a project's own commands before they first run.
namespace morvik::paineis {

// The parts of the project's commands the user has not allowed as they are
// now; a store that cannot be read allows nothing. Takes the store lock.
workspace::DigestosDosComandos pending_project_commands(estado::AppState& st, const std::filesystem::path& project,
                                                        const workspace::ProjectConfig& config);

// The project's file's commands and the programs its repository's own git
// configuration names. Runs git.
Resultado<workspace::ComandosDoProjeto> project_commands(const std::filesystem::path& project,
                                                         const workspace::ProjectConfig& config);

// The parts of `comandos` the user has not allowed as they are now. Takes the
// store lock.
workspace::DigestosDosComandos pending_commands(estado::AppState& st, const std::filesystem::path& project,
                                                const workspace::ComandosDoProjeto& comandos);

// Why a step that would start the repository's programs (a checkout, a
// merge) may not, naming them, with the project's question held; none once
// they are allowed. Runs git: the caller holds no lock.
std::optional<std::string> repository_programs_refusal(estado::AppState& st, const std::filesystem::path& project);

// Whether git cannot run in the project at all until the user allows the
// repository's programs (a setting no switch holds back), and allowing them
// lifts that (`estado::recusa_do_git`): the project's question is then held,
// so a step refused for it comes with the question that lifts it. Runs git:
// the caller holds no lock.
bool hold_question_if_git_refused(estado::AppState& st, const std::filesystem::path& project);

// A project's own commands wait for the user's answer.
struct ComandosAguardando {
  std::int64_t projeto = 0;
};
inline constexpr Evento<ComandosAguardando> kComandosDoProjeto{"comandos-do-projeto"};

// An open question: the project it is about, as its tab names it.
struct PerguntaDeComandos {
  std::int64_t projeto = 0;
  std::string nome;
  std::string pasta;

  bool operator==(const PerguntaDeComandos&) const = default;
};

// Keeps the project's question open until an answer settles it. A task's
// wait is held and settled under `open_missions`, so an answer never settles
// a wait it did not see. Thread: any.
void hold_project_commands_question(estado::AppState& st, const std::filesystem::path& project);
void settle_project_commands_question(estado::AppState& st, const std::filesystem::path& project);

// The open questions of the open projects, in tab order.
std::vector<PerguntaDeComandos> project_commands_questions(estado::AppState& st);

// "comandos-do-projeto" {projeto: id} to every window, while the project is
// open: its held question changed. A window lists the questions with
// `comandos_do_projeto_perguntas` and reads what to show with
// `comandos_do_projeto_ler`.
void ask_project_commands(Ui& ui, estado::AppState& st, const std::filesystem::path& project);

// The pane notice when the project's file chose `agent` for the first pane
// and the user has not allowed the agents it chooses; none when it may start.
std::optional<std::string> repository_agent_held(estado::AppState& st, const std::filesystem::path& project,
                                                 AgentKind agent);

// Why `agent` may not start as the maestro (the planning and the
// consolidation agent) when the project's file chose it as its maestro, or
// names none and sets the maestro's model or effort, and the user has not
// allowed the agents it chooses; none when it may start.
// Holds the project's question when it answers a reason.
std::optional<std::string> repository_maestro_held(estado::AppState& st, const std::filesystem::path& project,
                                                   AgentKind agent);

// A project's layout as an answer left it.
struct LayoutDoProjeto {
  std::int64_t projeto = 0;
  store::Node layout;

  bool operator==(const LayoutDoProjeto&) const = default;
};

// What an answer about the agents did to the first panes that opened a shell
// in place of the agent the project's file chose.
struct PaineisDoAgente {
  // Their shell ended: each starts again, now with the agent.
  std::vector<std::string> reiniciar;
  // The layouts it changed, each once.
  std::vector<LayoutDoProjeto> layouts;

  bool operator==(const PaineisDoAgente&) const = default;
};

// Once the user allowed the agents the project's file chooses: a held pane
// whose shell the user is using (they typed into it, or a job it started
// runs in front) keeps it, shown as a shell, and the agent gets a new pane
// beside it; any other held pane's shell ends, so its next start runs the
// agent.
PaineisDoAgente release_panes_held_for_their_agent(
    estado::AppState& st, const std::function<void(const std::string&, std::optional<agents::AgentState>)>& on_state,
    const std::filesystem::path& project);

// Once the user refused them: each held pane is shown as the shell it runs.
PaineisDoAgente show_held_panes_as_shells(estado::AppState& st, const std::filesystem::path& project);

// Holds the question and asks when the project turns browser tools on that
// the user has not allowed.
void ask_if_browser_tools_pending(Ui& ui, estado::AppState& st, const std::filesystem::path& project);

}  // namespace morvik::paineis

template <>
struct morvik::json::Record<morvik::paineis::ComandosAguardando> {
  using T = morvik::paineis::ComandosAguardando;
  static constexpr std::string_view name = "ComandosAguardando";
  static constexpr auto fields = std::tuple{json::required("projeto", &T::projeto)};
};

template <>
struct morvik::json::Record<morvik::paineis::PerguntaDeComandos> {
  using T = morvik::paineis::PerguntaDeComandos;
  static constexpr std::string_view name = "PerguntaDeComandos";
  static constexpr auto fields = std::tuple{
      json::required("projeto", &T::projeto),
      json::required("nome", &T::nome),
      json::required("pasta", &T::pasta),
  };
};

template <>
struct morvik::json::Record<morvik::paineis::LayoutDoProjeto> {
  using T = morvik::paineis::LayoutDoProjeto;
  static constexpr std::string_view name = "LayoutDoProjeto";
  static constexpr auto fields = std::tuple{
      json::required("projeto", &T::projeto),
      json::required("layout", &T::layout),
  };
};

template <>
struct morvik::json::Record<morvik::paineis::PaineisDoAgente> {
  using T = morvik::paineis::PaineisDoAgente;
  static constexpr std::string_view name = "PaineisDoAgente";
  static constexpr auto fields = std::tuple{
      json::required("reiniciar", &T::reiniciar),
      json::required("layouts", &T::layouts),
  };
};
