#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/atualizador/instalacao.hpp"
#include "core/atualizador/manifesto.hpp"
#include "desktop/atualizacao/servico.hpp"

namespace morvik::atualizacao {

struct ConfigAtualizadorReal {
  std::string endpoint;  // the address of latest.json
  std::chrono::milliseconds limite_checagem{30'000};
  // Whether an offered version is newer than the running one; an error for
  // a version that cannot be read.
  std::function<Resultado<bool>(const std::string& versao)> mais_nova;
  atualizador::ConfigDeInstalacao instalacao;
  std::function<void()> preparar_saida;
  // Lets go of the single-instance lock and socket, so the new program takes them.
  std::function<void()> liberar_instancia;
  std::vector<std::string> argumentos;  // the process's own, argv[0] first
};

// The updater over the release manifest, minisign-signed files and a restart
// of the replaced executable in place of this process.
class AtualizadorReal final : public Atualizador {
 public:
  explicit AtualizadorReal(ConfigAtualizadorReal config);

  Resultado<std::optional<Oferta>> verificar() override;
  void tomar_pendente() override;
  void descartar_pendente() override;
  // Download, verification and replacement; then `preparar_saida`, the
  // instance lock let go and the new executable run with the original
  // arguments. Returns only on failure.
  Resultado<void> baixar_e_instalar() override;

 private:
  struct Lancamento {
    std::string versao;
    atualizador::PacoteLinux pacote;
  };

  const ConfigAtualizadorReal config_;
  std::mutex mutex_;
  std::optional<Lancamento> encontrada_;
  std::optional<Lancamento> pendente_;
};

}  // namespace morvik::atualizacao
