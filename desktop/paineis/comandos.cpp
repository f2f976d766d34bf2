/*
 * Connects the UI's command names to the pane, layout and terminal functions. Each registration
 * pairs a lambda with the sources its parameters are filled from: the app, the calling window, the
 * shared state or a named argument of the call. The lambdas hold little logic of their own. They
 * build an AppUi on the app where the function below may announce something, call that function on
 * the state and hand its result back. Commands that change the layout pass their new tree through
 * one helper, so the UI gets the whole tree as JSON text.
 */
#include "desktop/paineis/comandos.hpp"

#include "core/store/layout_codec.hpp"
#include "desktop/comandos/compartilhar.hpp"
#include "desktop/paineis/entrada.hpp"
#include "desktop/paineis/espera_do_login.hpp"
#include "desktop/paineis/historico.hpp"
#include "desktop/paineis/lancamento.hpp"
#include "desktop/paineis/layout.hpp"

namespace morvik::paineis {
namespace {

using AppState = morvik::estado::AppState;
using comandos::app_handle;
using comandos::arg;

// A layout answered as the text the UI reads.
Resultado<comandos::JsonDe<store::Node>> tree_answer(Resultado<store::Node> tree) {
  // An error from the layout function passes through unchanged. Only a tree that cannot be turned
  // into text gets the "JSON error: " prefix, which tells the two failures apart.
  if (!tree) return std::unexpected(tree.error());
  auto text = layout_text(*tree);
  if (!text) return falha("JSON error: " + text.error().texto);
  return comandos::JsonDe<store::Node>{std::move(*text)};
}

}  // namespace

// The sources after each lambda stand in the order of its parameters. A parameter added, removed
// or moved needs the same change in that list, and the text given to `arg` is the name the UI must
// use.
void registrar_comandos_de_paineis(comandos::Comandos& c) {
  c.add(
      "pty_spawn",
      [](janela::App& app, std::string window, AppState& st, std::string pane, std::uint16_t cols,
         std::uint16_t rows) -> comandos::Depois<Resultado<PtySpawnResult>> {
        // The label of the calling window picks the view: the sharing window mirrors the pane, and
        // any other window draws it.
        const auto view = window == comandos::kSharingWindowLabel ? PaneView::mirrors : PaneView::draws;
        // Either wait is enough to take the deferred path, which is why the command answers with a
        // `Depois` and not a plain result. That path is handed the app itself, since the AppUi
        // below is a local that ends with this call.
        if (start_waits_for_login_shell(st, pane) || start_waits_for_opencode_probe(st, pane)) {
          return pty_spawn_when_free(app, pane, cols, rows, view);
        }
        AppUi ui(app);
        return pty_spawn(st, ui, pane, cols, rows, view);
      },
      app_handle, comandos::calling_window, comandos::estado<AppState>(), arg<std::string>("pane"),
      arg<std::uint16_t>("cols"), arg<std::uint16_t>("rows"));
  // The function already returns JSON text, so it is wrapped as such; the map type only states
  // what the text holds.
  c.add(
      "agent_states",
      [](AppState& st) { return comandos::JsonDe<std::map<std::string, agents::AgentState>>{agent_states(st)}; },
      comandos::estado<AppState>());
  c.add(
      "pane_send",
      [](janela::App& app, AppState& st, std::string target, std::string text, bool submit) {
        AppUi ui(app);
        return pane_send(st, ui, target, text, submit);
      },
      app_handle, comandos::estado<AppState>(), arg<std::string>("target"), arg<std::string>("text"),
      arg<bool>("submit"));
  c.add(
      "pane_set_agent",
      [](janela::App& app, AppState& st, std::string pane, std::optional<AgentKind> agent) {
        AppUi ui(app);
        return tree_answer(pane_set_agent(st, ui, pane, agent));
      },
      app_handle, comandos::estado<AppState>(), arg<std::string>("pane"), arg<std::optional<AgentKind>>("agent"));
  c.add(
      "layout_set_ratio",
      [](AppState& st, std::vector<std::uint8_t> path, float ratio) {
        return tree_answer(layout_set_ratio(st, path, ratio));
      },
      comandos::estado<AppState>(), arg<std::vector<std::uint8_t>>("path"), arg<float>("ratio"));
  c.add(
      "layout_close", [](AppState& st, std::string target) { return tree_answer(layout_close(st, target)); },
      comandos::estado<AppState>(), arg<std::string>("target"));
  c.add(
      "layout_novo_bloco", [](AppState& st, std::string target) { return tree_answer(layout_novo_bloco(st, target)); },
      comandos::estado<AppState>(), arg<std::string>("target"));
  c.add(
      "layout_split",
      [](AppState& st, std::string target, store::Dir dir) { return tree_answer(layout_split(st, target, dir)); },
      comandos::estado<AppState>(), arg<std::string>("target"), arg<store::Dir>("dir"));
  c.add(
      "pane_history", [](AppState& st, std::string pane) { return pane_history(st, pane); },
      comandos::estado<AppState>(), arg<std::string>("pane"));
  // This command and `pty_drawn` go straight to the terminals and hand no result back to the UI.
  c.add(
      "pty_ack", [](AppState& st, std::string pane, std::uint32_t chars) { st.pty.acknowledge_output(pane, chars); },
      comandos::estado<AppState>(), arg<std::string>("pane"), arg<std::uint32_t>("chars"));
  c.add(
      "pty_drawn", [](AppState& st, std::string pane, bool drawn) { st.pty.set_output_drawn(pane, drawn); },
      comandos::estado<AppState>(), arg<std::string>("pane"), arg<bool>("drawn"));
  c.add(
      "pty_kill", [](AppState& st, std::string pane) { pty_kill(st, pane); }, comandos::estado<AppState>(),
      arg<std::string>("pane"));
  c.add(
      "pty_resize",
      [](AppState& st, std::string pane, std::uint16_t cols, std::uint16_t rows) {
        return pty_resize(st, pane, cols, rows);
      },
      comandos::estado<AppState>(), arg<std::string>("pane"), arg<std::uint16_t>("cols"), arg<std::uint16_t>("rows"));
  // An AppUi is needed even for plain keys, because typing can change the agent's state, which is
  // then announced.
  c.add(
      "pty_write",
      [](janela::App& app, AppState& st, std::string pane, std::string data) {
        AppUi ui(app);
        return pty_write(st, ui, pane, data);
      },
      app_handle, comandos::estado<AppState>(), arg<std::string>("pane"), arg<std::string>("data"));
}

}  // namespace morvik::paineis
