/*
 * Shows one project in a window of its own, ends that sharing, and decides which calls the window
 * may make. The project shared and the notices held for it live in AppState: opening replaces
 * them, a failed opening puts them back, and ending takes them out and announces it to the
 * windows. `sharing_window_filter` runs ahead of the dispatcher and judges a call by its table
 * entry, the project its pane belongs to and the project shared at that moment.
 */
#include "desktop/comandos/compartilhar.hpp"

#include <nlohmann/json.hpp>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "desktop/estado/compartilhar.hpp"
#include "desktop/estado/views.hpp"

namespace morvik::comandos {
namespace {

using estado::AppState;

std::string sharing_address(std::int64_t projeto) {
  return fmt::format("index.html?janela=compartilhar&projeto={}", projeto);
}

// Shows the project in the sharing window, made when there is none. When the
// window cannot be made, the sharing that was in place before comes back, so
// no sharing stays set without a window to show it.
Resultado<void> compartilhar_abrir(janela::App& app, AppState& st, std::int64_t projeto) {
  // Set before the address is shown, so calls from the new page are judged against this project
  // and not the one before.
  auto previous = estado::begin_sharing(st, projeto);
  const std::string address = sharing_address(projeto);
  auto& windows = app.windows();
  if (windows.has_window(kSharingWindowLabel)) {
    // dump() turns the address into a quoted and escaped string literal for the script.
    // location.replace leaves no history entry, so the window cannot go back to the earlier
    // project.
    windows.evaluate_script(kSharingWindowLabel, "location.replace(" + nlohmann::json(address).dump() + ")");
    // The window shows the new address whether or not it takes the focus.
    (void)windows.focus(kSharingWindowLabel);
  } else {
    janela::WindowConfig config;
    config.label = kSharingWindowLabel;
    config.url = address;
    config.title = tr("Morvik · compartilhando", "Morvik · sharing");
    config.width = 1280;
    config.height = 800;
    // Returning here also skips the event below, so no window hears of a sharing that did not come
    // about.
    if (auto created = app.create_window(std::move(config)); !created) {
      estado::restore_sharing(st, std::move(previous));
      return created;
    }
  }
  app.emit(kCompartilhamentoMudou, nlohmann::json{{"projeto", projeto}});
  return {};
}

std::vector<estado::EstadoCompartilhamento> compartilhar_fechar(janela::App& app, AppState& st) {
  auto notices = end_sharing(app, st);
  // A window already gone needs nothing more.
  if (app.windows().has_window(kSharingWindowLabel)) (void)app.windows().close(kSharingWindowLabel);
  return notices;
}

Resultado<estado::PaineisCompartilhados> compartilhar_paineis(AppState& st) {
  const auto closed = [] { return falha(tr("Projeto encerrado", "Project closed")); };
  const auto projeto = estado::shared_project(st);
  if (!projeto) return closed();
  // `project` points into the workspace, so the lock is held until the answer has been built from
  // it.
  auto ws = st.workspace.lock();
  const auto* project = estado::find_open_project(*ws, *projeto);
  // A project can be closed while it is still the shared one; the page then gets the same text as
  // when nothing is shared.
  if (project == nullptr) return closed();
  return estado::PaineisCompartilhados{*project};
}

// Reads the pane from the raw arguments, since the filter runs before decoding. Missing or
// malformed input counts as no pane: {"pane":1} gives nullopt, just like {}.
std::optional<std::string> pane_of_call(const nlohmann::json& args) {
  if (!args.is_object()) return std::nullopt;
  const auto found = args.find("pane");
  if (found == args.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::vector<estado::EstadoCompartilhamento> end_sharing(janela::App& app, AppState& st) {
  auto notices = estado::take_sharing(st);
  app.emit(kCompartilhamentoMudou, nlohmann::json{{"projeto", nullptr}});
  app.emit(kCompartilhamentoEncerrado, json::to_text(notices));
  return notices;
}

void registrar_comandos_de_compartilhamento(Comandos& c) {
  const auto st = estado<AppState>();
  c.add("compartilhar_abrir", compartilhar_abrir, app_handle, st, arg<std::int64_t>("projeto"));
  c.add("compartilhar_fechar", compartilhar_fechar, app_handle, st);
  c.add("compartilhar_paineis", compartilhar_paineis, st);
}

bool sharing_window_filter(janela::App& app, const janela::Invocation& call, janela::Responder responder,
                           const std::function<bool(const janela::Invocation&, janela::Responder)>& dispatch) {
  const ComandoDaTabela* comando = procurar_comando(call.command);
  // An unknown name is treated as a command of the main window: the sharing window is refused it,
  // while other windows go on to `dispatch`, which reports it as not found.
  const auto janelas = comando != nullptr ? comando->janelas : estado::Janelas::principal;
  if (call.label == kSharingWindowLabel) {
    auto st = app.managed().get<AppState>();
    std::optional<std::int64_t> pane_project;
    if (const auto pane = pane_of_call(call.args); pane && st) pane_project = estado::project_id_of_pane(*st, *pane);
    // Without a managed AppState both projects stay empty, and the call is judged as if nothing
    // were shared.
    const auto shared = st ? estado::shared_project(*st) : std::nullopt;
    if (!estado::sharing_allowed_command(janelas, pane_project, shared)) {
      log::warn("app_lib", "compartilhar: comando negado {}", call.command);
      responder.reject(tr("negado na janela de compartilhamento", "denied in the sharing window"));
      // True means the call has been taken; it was answered just above, so nobody else may answer
      // it.
      return true;
    }
    return dispatch(call, std::move(responder));
  }
  if (janelas == estado::Janelas::so_compartilhando) {
    responder.reject(tr("só na janela de compartilhamento", "only in the sharing window"));
    return true;
  }
  return dispatch(call, std::move(responder));
}

}  // namespace morvik::comandos
