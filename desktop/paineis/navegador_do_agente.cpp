/*
 * Gives an agent about to start in a pane its project's browser tools, and turns the warnings into
 * text for the pane. The checks run in a fixed order: an open project, a readable file, tools
 * switched on, commands confirmed, profile folders accepted. Each one that fails returns before
 * the launch is passed on, so the launch changes only in the last step.
 */
#include "desktop/paineis/navegador_do_agente.hpp"

#include "core/base/idioma.hpp"
#include "core/git/gitignore.hpp"
#include "core/navegador/arquivos.hpp"
#include "core/navegador/ferramentas.hpp"
#include "core/plataforma/abrir.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/workspace/projeto_json.hpp"
#include "desktop/estado/arquivos_do_painel.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"
#include "desktop/paineis/ui.hpp"

namespace morvik::paineis {

std::vector<std::string> browser_args_for_agent(estado::AppState& st, const std::string& pane, AgentKind agent,
                                                agents::AgentLaunch& launch) {
  // A missing npx does not return here. The result travels in the context, so an off or
  // unconfirmed project is answered first.
  const bool npx_found = plataforma::which_with_pathext("npx", plataforma::refresh_path_from_registry()).has_value();
  const auto project = estado::project_path_of_pane(st, pane);
  if (!project) return {};
  const auto config = workspace::load_project_json(*project);
  if (!config || !config->navegador.ligado) return {};
  // Only the browser part of the pending commands counts here. Checking it before the login block
  // keeps an unconfirmed project's .gitignore from being written.
  if (pending_project_commands(st, *project, *config).navegador) {
    return {std::string(
        tr("As ferramentas de navegador deste projeto só começam depois que você confirmar os comandos dele.",
           "This project's browser tools start only once you have confirmed its commands."))};
  }
  if (config->navegador.manterLogin) {
    git::ensure_project_gitignore(*project);
    // The browser servers make their profiles where they are told; a
    // committed link on the way would put them, and the logins in them,
    // outside the project.
    for (const auto servidor : config->navegador.servidores) {
      // The first refused folder ends the whole setup: with two servers listed, one refusal leaves
      // both out.
      if (auto checked = navegador::checked_browser_profile_dir(*project, pane, servidor); !checked) {
        return {checked.error().texto};
      }
    }
  }
  const navegador::AgentBrowserContext context{pane,
                                               st.sessions_dir,
                                               *project,
                                               config->navegador,
                                               agent,
                                               npx_found,
                                               navegador::chromium_for_servers(plataforma::chrome_candidates())};
  return navegador::append_browser_setup(navegador::configure_browser_for_agent(context), launch);
}

std::string browser_warning_lines(const std::vector<std::string>& warnings) {
  std::string lines;
  for (const auto& warning : warnings) lines += pane_notice_line(warning);
  return lines;
}

}  // namespace morvik::paineis
