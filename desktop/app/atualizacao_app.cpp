/*
 * Builds the update service of a start and hands the updater what it needs from the application:
 * an endpoint, a version comparison, a check of the new program and callbacks for leaving. The
 * instance is looked up in the managed state, so it must be registered there before the service is
 * created.
 */
#include "desktop/app/atualizacao_app.hpp"

#include <cstdlib>
#include <stdexcept>

#include "core/base/versao.hpp"
#include "desktop/app/app_context.hpp"
#include "desktop/app/app_run.hpp"
#include "desktop/app/instancia.hpp"
#include "desktop/app/window_events.hpp"
#include "desktop/atualizacao/atualizador_real.hpp"
#include "desktop/ditado/comandos_ditado.hpp"

namespace morvik::app {

std::string endpoint_de_atualizacao() {
  if (automation_requested()) {
    // An unset or empty variable falls through to the build's endpoint.
    if (const char* url = std::getenv("MORVIK_ATUALIZACAO_URL"); url != nullptr && *url != '\0') return url;
  }
  const auto settings = updater_settings();
  return settings.endpoints.empty() ? std::string() : settings.endpoints.front();
}

Resultado<bool> versao_mais_nova(const std::string& versao) {
  try {
    // Parsed versions are compared, not text, so 0.10.0 is newer than 0.9.0; an equal version
    // gives false.
    return parse_semver(versao) > parse_semver(std::string(kAppVersion));
  } catch (const std::invalid_argument&) {
    return falha("versão inválida: " + versao);
  }
}

std::shared_ptr<atualizacao::ServicoAtualizacao> criar_servico_atualizacao(janela::App& app,
                                                                           const std::filesystem::path& executavel) {
  const std::string endpoint = endpoint_de_atualizacao();
  if (endpoint.empty()) return std::make_shared<atualizacao::ServicoAtualizacao>();
  const auto instancia = app.managed().get<InstanciaDoApp>();
  atualizacao::ConfigAtualizadorReal config;
  config.endpoint = endpoint;
  config.mais_nova = &versao_mais_nova;
  config.instalacao.chave_publica = updater_settings().pubkey;
  config.instalacao.par = {executavel, executavel.parent_path() / "libmorvik-desktop.so"};
  // Checked before anything is ended: a build that cannot start leaves this
  // one running as it was, with its terminals and its single-instance guard.
  config.instalacao.verificar_inicio = &atualizador::verificar_novo_par;
  config.preparar_saida = [&app] { preparar_saida(app); };
  // Holds the instance by shared pointer, so its guard can still be released whenever the updater
  // calls this; it is null when no instance was registered.
  config.liberar_instancia = [instancia] {
    if (instancia) instancia->liberar();
  };
  if (instancia) config.argumentos = instancia->argumentos();
  return std::make_shared<atualizacao::ServicoAtualizacao>(
      std::make_unique<atualizacao::AtualizadorReal>(std::move(config)));
}

void preparar_saida(janela::App& app) {
  shutdown_cleanup(app);
  stop_usage_probe(app);
  ditado::liberar_ditado(app);
}

}  // namespace morvik::app
