/*
 * Reads and saves a project's browser settings, tells whether a pane's project has the tools on,
 * and opens the project's site in Chrome. Each call first resolves a project id or a pane to the
 * folder of an open project and then works on the project file there, so nothing is remembered
 * between calls. Saving also records the user's consent to the commands the settings lead to.
 * Failures travel back as error results, except in navegador_do_painel, which turns them into
 * false.
 */
#include "desktop/comandos/navegador.hpp"

#include <fmt/format.h>

#include <system_error>

#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/uuid.hpp"
#include "core/git/gitignore.hpp"
#include "core/navegador/arquivos.hpp"
#include "core/plataforma/abrir.hpp"
#include "core/workspace/comandos_do_projeto.hpp"
#include "core/workspace/projeto_json.hpp"
#include "core/workspace/projeto_json_update.hpp"
#include "desktop/estado/arquivos_do_painel.hpp"

namespace morvik::comandos {
namespace {

// The system's temporary folder is the user's machine's, not the project's.
Resultado<std::filesystem::path> throwaway_profile() {
  // The UUID gives each opening a profile of its own, so two of them never share cookies or a
  // running browser.
  auto profile = std::filesystem::temp_directory_path() / ("morvik-chrome-" + uuid_v4());
  std::error_code error;
  std::filesystem::create_directories(profile, error);
  if (error) return falha(erro_do_sistema(error));
  return profile;
}

}  // namespace

Resultado<workspace::ConfigNavegador> navegador_ler(estado::AppState& st, std::int64_t id) {
  const auto folder = estado::pasta_do_projeto_aberto(st, id);
  if (!folder) return std::unexpected(folder.error());
  auto config = workspace::load_project_json(*folder);
  if (!config) return std::unexpected(config.error());
  return std::move(config->navegador);
}

Resultado<void> navegador_salvar(estado::AppState& st, std::int64_t id, const workspace::ConfigNavegador& config) {
  const auto folder = estado::pasta_do_projeto_aberto(st, id);
  if (!folder) return std::unexpected(folder.error());
  // The save comes first and ends the call when it fails: settings that were not written must
  // neither touch ".gitignore" nor be confirmed as the user's choice.
  if (auto saved = workspace::save_project_browser(*folder, config); !saved) return saved;
  // Only a kept login puts profiles inside the project folder, so other settings leave
  // ".gitignore" alone.
  if (config.ligado && config.manterLogin) git::ensure_project_gitignore(*folder);
  // Tools the user turned on here are the user's own choice, not the repository's.
  const auto digest = workspace::digestos_dos_comandos(workspace::comandos_do_navegador(config));
  // Only the browser digest is filled in; the other members keep their defaults. The store stays
  // locked until the confirmation is done.
  return workspace::confirmar_comandos(*st.store.lock(), *folder, {.navegador = digest.navegador});
}

bool navegador_do_painel(estado::AppState& st, const std::string& pane) {
  const auto folder = estado::project_path_of_pane(st, pane);
  if (!folder) return false;
  // Reads the file again at each call, so an edit made outside the program shows at once.
  const auto config = workspace::load_project_json(*folder);
  return config && config->navegador.ligado;
}

Resultado<bool> abrir_no_chrome(estado::AppState& st, const std::string& pane) {
  const auto folder = estado::project_path_of_pane(st, pane);
  if (!folder)
    return falha(tr("painel não pertence a nenhum projeto aberto", "pane does not belong to any open project"));
  const auto config = workspace::load_project_json(*folder);
  if (!config) return std::unexpected(config.error());
  const auto& navegador = config->navegador;
  // The refusals come before the profile is chosen, so a refused call leaves no folder behind.
  if (!navegador.ligado) {
    return falha(tr("o navegador não está ligado neste projeto", "the browser is not enabled in this project"));
  }
  // This check also protects front() below, which is undefined on an empty list.
  if (navegador.servidores.empty()) {
    return falha(tr("nenhum servidor de navegador configurado", "no browser server configured"));
  }
  // With the login kept, the profile belongs to the pane and the first server: for servers
  // "playwright" and "devtools" the folder's name is the pane id followed by "-playwright". Later
  // servers in the list play no part.
  auto profile = navegador.manterLogin
                     ? navegador::create_browser_profile_dir(*folder, pane, navegador.servidores.front())
                     : throwaway_profile();
  if (!profile) return std::unexpected(profile.error());
  if (auto opened = plataforma::open_chrome(navegador.url, *profile); !opened) {
    // The format string is picked at run time by language, so fmt cannot check it at compile time
    // and needs `fmt::runtime`. Both translations must keep exactly one placeholder.
    return falha(fmt::format(fmt::runtime(tr("não foi possível abrir o Chrome: {}", "could not open Chrome: {}")),
                             opened.error().texto));
  }
  return navegador.manterLogin;
}

// The descriptors after each body follow the order of its parameters, and the names given to `arg`
// are the JSON keys callers must send.
void registrar_comandos_de_navegador(Comandos& c) {
  c.add(
      "navegador_ler", [](estado::AppState& st, std::int64_t id) { return navegador_ler(st, id); },
      estado<estado::AppState>(), arg<std::int64_t>("id"));
  c.add(
      "navegador_salvar",
      [](estado::AppState& st, std::int64_t id, const workspace::ConfigNavegador& config) {
        return navegador_salvar(st, id, config);
      },
      estado<estado::AppState>(), arg<std::int64_t>("id"), arg<workspace::ConfigNavegador>("config"));
  c.add(
      "navegador_do_painel",
      [](estado::AppState& st, const std::string& pane) { return navegador_do_painel(st, pane); },
      estado<estado::AppState>(), arg<std::string>("pane"));
  c.add(
      "abrir_no_chrome", [](estado::AppState& st, const std::string& pane) { return abrir_no_chrome(st, pane); },
      estado<estado::AppState>(), arg<std::string>("pane"));
  c.add("chrome_disponivel", [] { return plataforma::chrome_available(); });
}

}  // namespace morvik::comandos
