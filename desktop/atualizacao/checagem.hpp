#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "desktop/atualizacao/servico.hpp"

namespace morvik::atualizacao {

inline constexpr std::chrono::seconds kPrimeiraChecagem{30};
inline constexpr std::chrono::seconds kIntervaloChecagem{21'600};

// Waits the given time; false ends the loop.
using Dormir = std::function<bool(std::chrono::seconds)>;

// The update thread's body: waits 30 s, then checks and announces what
// changed, then waits 21,600 s and checks again. A check that throws is
// logged and the next one runs at its time.
void update_check_loop(const std::shared_ptr<ServicoAtualizacao>& servico, const Anunciar& anunciar,
                       const Dormir& dormir);

// The update thread, owned by the application's managed objects: it runs
// the loop over real waits until it is destroyed, which ends the wait under
// way and joins the thread (after a check under way, bounded by its limit).
// `anunciar` may be called until then, from the thread.
class ChecagemAtualizacao {
 public:
  ChecagemAtualizacao(std::shared_ptr<ServicoAtualizacao> servico, Anunciar anunciar);
  ~ChecagemAtualizacao();
  ChecagemAtualizacao(const ChecagemAtualizacao&) = delete;
  ChecagemAtualizacao& operator=(const ChecagemAtualizacao&) = delete;

 private:
  bool dormir(std::chrono::seconds tempo);

  std::mutex mutex_;
  std::condition_variable acordar_;
  bool parado_ = false;
  std::thread thread_;
};

}  // namespace morvik::atualizacao
