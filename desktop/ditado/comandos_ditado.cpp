/*
 * Connects dictation to the application's command table and event output. The handlers take their
 * state and arguments from the frame and forward them; the two project commands turn the id into
 * the folder of an open project, then read or write the project file there. A start combines both
 * sides, reading the project's settings and passing the result, even a failed one, to the session.
 * The state built here sends its events through the application until `liberar_ditado` cuts them
 * off.
 */
#include "desktop/ditado/comandos_ditado.hpp"

#include "core/base/idioma.hpp"
#include "core/workspace/projeto_json.hpp"
#include "core/workspace/projeto_json_update.hpp"
#include "desktop/ditado/modelo.hpp"

namespace morvik::ditado {

Resultado<DitadoProjeto> projeto_ditado_ler(estado::AppState& st, std::int64_t id) {
  // The lookup comes first, so an id without an open project returns its error before a project
  // file is read.
  const auto folder = estado::pasta_do_projeto_aberto(st, id);
  if (!folder) return std::unexpected(folder.error());
  auto config = workspace::load_project_json(*folder);
  if (!config) return std::unexpected(config.error());
  return DitadoProjeto{std::move(config->vocabulario), config->ditadoMotor};
}

Resultado<void> projeto_ditado_salvar(estado::AppState& st, std::int64_t id,
                                      const std::vector<std::string>& vocabulario,
                                      std::optional<workspace::Motor> motor) {
  const auto folder = estado::pasta_do_projeto_aberto(st, id);
  if (!folder) return std::unexpected(folder.error());
  return workspace::save_project_dictation(*folder, vocabulario, motor);
}

std::shared_ptr<DitadoState> criar_estado_ditado(janela::App& app, ConfigDitado config) {
  auto ditado = std::make_shared<DitadoState>(std::move(config));
  // The function keeps a reference to `app`, not a share in it, so `liberar_ditado` has to run
  // while the application still exists.
  ditado->emitir.ligar([&app](std::string_view evento, std::string payload) { app.emit(evento, std::move(payload)); });
  return ditado;
}

void liberar_ditado(janela::App& app) {
  // Does nothing when no dictation state is managed.
  if (auto ditado = app.managed().get<DitadoState>()) ditado->liberar();
}

void registrar_comandos_de_ditado(comandos::Comandos& c) {
  using comandos::app_handle;
  using comandos::arg;
  using comandos::estado;
  c.add(
      "projeto_ditado_ler", [](estado::AppState& st, std::int64_t id) { return projeto_ditado_ler(st, id); },
      estado<estado::AppState>(), arg<std::int64_t>("id"));
  c.add(
      "projeto_ditado_salvar",
      [](estado::AppState& st, std::int64_t id, const std::vector<std::string>& vocabulario,
         std::optional<workspace::Motor> motor) { return projeto_ditado_salvar(st, id, vocabulario, motor); },
      estado<estado::AppState>(), arg<std::int64_t>("id"), arg<std::vector<std::string>>("vocabulario"),
      arg<std::optional<workspace::Motor>>("motor"));
  c.add(
      "ditado_modelo", [](DitadoState& ditado) { return ditado_modelo(ditado); }, estado<DitadoState>());
  c.add(
      "ditado_fechar_trecho", [](DitadoState& ditado) { ditado_fechar_trecho(ditado); }, estado<DitadoState>());
  c.add(
      "ditado_cancelar_trecho", [](DitadoState& ditado) { ditado_cancelar_trecho(ditado); }, estado<DitadoState>());
  c.add(
      "ditado_parar", [](DitadoState& ditado) { ditado_parar(ditado); }, estado<DitadoState>());
  c.add(
      "ditado_iniciar",
      [](janela::App& app, DitadoState& ditado, std::optional<std::int64_t> projeto) {
        // Three cases reach the session: empty when no project was given, the settings when they
        // could be read, and the error when they could not. The error is passed on instead of
        // returned, so a project that is not open costs its vocabulary but not the recording.
        std::optional<Resultado<DitadoProjeto>> lido;
        if (projeto) {
          const auto st = app.managed().get<estado::AppState>();
          lido = st ? projeto_ditado_ler(*st, *projeto)
                    : Resultado<DitadoProjeto>(falha(tr("projeto não está aberto", "project is not open")));
        }
        return ditado_iniciar(ditado, std::move(lido));
      },
      app_handle, estado<DitadoState>(), arg<std::optional<std::int64_t>>("projeto"));
  c.add(
      "ditado_modelo_apagar", [](janela::App&, DitadoState& ditado) { return ditado_modelo_apagar(ditado); },
      app_handle, estado<DitadoState>());
  // Answers without a result: a failed download shows up later in the model's state event, not in
  // this command's reply.
  c.add(
      "ditado_modelo_baixar",
      [](janela::App& app) {
        if (auto ditado = app.managed().get<DitadoState>()) ditado_modelo_baixar(*ditado);
      },
      app_handle);
}

}  // namespace morvik::ditado
