#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "desktop/janela/single_instance.hpp"

namespace morvik::app {

// This process as the running instance: the arguments it was started with
// and the single-instance guard, which a restart lets go first so the new
// program can take it.
class InstanciaDoApp {
 public:
  InstanciaDoApp(std::vector<std::string> argumentos, std::unique_ptr<janela::SingleInstance> guarda)
      : argumentos_(std::move(argumentos)), guarda_(std::move(guarda)) {}

  const std::vector<std::string>& argumentos() const { return argumentos_; }

  // Closes the lock and the socket; later launches find no running instance.
  void liberar() {
    std::unique_ptr<janela::SingleInstance> guarda;
    {
      std::lock_guard lock(mutex_);
      guarda = std::move(guarda_);
    }
  }

 private:
  const std::vector<std::string> argumentos_;
  std::mutex mutex_;
  std::unique_ptr<janela::SingleInstance> guarda_;
};

}  // namespace morvik::app
