#include "desktop/atualizacao/checagem.hpp"

#include <thread>

#include "core/base/log.hpp"
#include "core/base/thread_body.hpp"

namespace morvik::atualizacao {

void update_check_loop(const std::shared_ptr<ServicoAtualizacao>& servico, const Anunciar& anunciar,
                       const Dormir& dormir) {
  if (!dormir(kPrimeiraChecagem)) return;
  do {
    if (auto status = checar_atualizacao(*servico)) {
      if (status->versao) log::info("app_lib::atualizacao", "atualização: versão nova: {}", *status->versao);
      anunciar(*status);
    }
  } while (dormir(kIntervaloChecagem));
}

void lancar_checagem_atualizacao(std::shared_ptr<ServicoAtualizacao> servico, Anunciar anunciar) {
  log::info("app_lib::atualizacao", "atualização: {}", "checagem ligada");
  std::thread([servico = std::move(servico), anunciar = std::move(anunciar)] {
    run_thread_body("app_lib::atualizacao", "da checagem de atualização", [&] {
      update_check_loop(servico, anunciar, [](std::chrono::seconds tempo) {
        std::this_thread::sleep_for(tempo);
        return true;
      });
    });
  }).detach();
}

}  // namespace morvik::atualizacao
