/*
 * Runs folder readings on the pool, one at a time for each project id. A request for an id without
 * an entry in `em_curso_` adds one and posts `run`; otherwise it changes the entry, which the
 * running loop looks at after its reading. Both sides decide under `mutex_`, so a request either
 * reaches the current loop or finds the entry gone and posts a new one.
 */
#include "desktop/estado/leituras_do_git.hpp"

#include <set>
#include <utility>

#include "core/base/thread_body.hpp"
#include "desktop/estado/leitura_do_projeto.hpp"

namespace morvik::estado {

LeiturasDoGit::LeiturasDoGit(Guarded<Workspace>& workspace, std::size_t threads)
    : workspace_(workspace), pool_(threads) {}

void LeiturasDoGit::ler(std::int64_t id, Lida lida) { pedir(id, std::move(lida), true); }

void LeiturasDoGit::ler_pendentes(const Lida& lida) {
  // Copies the set, so the workspace lock ends with this statement and is not held while requests
  // are made.
  const std::set<std::int64_t> pending = workspace_.lock()->por_ler;
  // A reading under way reads what is pending already.
  for (const std::int64_t id : pending) pedir(id, lida, false);
}

void LeiturasDoGit::pedir(std::int64_t id, Lida lida, bool again_if_running) {
  {
    std::lock_guard lock(mutex_);
    if (const auto running = em_curso_.find(id); running != em_curso_.end()) {
      running->second.lida = std::move(lida);
      // Once set, the wish for another round stays: a later pending request can't cancel it.
      running->second.de_novo = running->second.de_novo || again_if_running;
      return;
    }
    em_curso_.emplace(id, Pedido{std::move(lida), false});
  }
  pool_.post([this, id] { run(id); });
}

void LeiturasDoGit::run(std::int64_t id) {
  for (bool again = true; again;) {
    bool open = false;
    // What throws is logged, and the project is not left marked as being read.
    run_round("app_lib::state", "leitura do projeto", [&] { open = reler_projeto(workspace_, id); });
    Lida lida;
    {
      std::lock_guard lock(mutex_);
      auto pedido = em_curso_.find(id);
      // Taken after the reading, so a callback replaced meanwhile is the one called.
      lida = pedido->second.lida;
      again = open && pedido->second.de_novo;
      if (again) {
        pedido->second.de_novo = false;
      } else {
        em_curso_.erase(pedido);
      }
    }
    if (open && lida) run_round("app_lib::state", "aviso de leitura do projeto", lida);
  }
}

}  // namespace morvik::estado
