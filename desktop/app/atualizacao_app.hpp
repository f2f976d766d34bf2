#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "core/base/erro.hpp"
#include "desktop/atualizacao/servico.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::app {

// The address of latest.json: the build's, or MORVIK_ATUALIZACAO_URL when
// the process runs under automation (MORVIK_WEBDRIVER=1) and names one.
std::string endpoint_de_atualizacao();

// Whether `versao` is newer than the running version; an unreadable version is an error.
Resultado<bool> versao_mais_nova(const std::string& versao);

// The update service of this start: over the real updater when there is an
// endpoint, else one that never offers anything. `executavel` is the running
// executable; the desktop library is beside it.
std::shared_ptr<atualizacao::ServicoAtualizacao> criar_servico_atualizacao(janela::App& app,
                                                                           const std::filesystem::path& executavel);

// Runs just before the new program takes over: every pane's scrollback and
// size are saved and every terminal ended, then the usage probe stops.
void preparar_saida(janela::App& app);

}  // namespace morvik::app
