/*
 * Ties command names to type-erased bodies and runs each call where its table entry says: in place
 * on the UI thread, or as a job on one of two pools. Registration stores the table's choice beside
 * the body, and dispatch reads it from there. The map has no lock and jobs keep pointers into it,
 * so registration has to be over before calls arrive.
 */
#include "desktop/comandos/comandos.hpp"

namespace morvik::comandos {
namespace {

// A body that throws still answers its call, wherever it runs: on the UI
// thread the exception would cross the toolkit's callbacks, and on a pool it
// would end the process.
void run_guarded(const Corpo& corpo, const Chamada& chamada, const janela::Responder& responder) {
  try {
    corpo(chamada, responder);
  } catch (...) {
    // A body may have answered before it threw; that first answer then stands.
    if (!responder.answered()) responder.reject(std::string(kTrabalhoInterrompido));
  }
}

}  // namespace

Comandos::Comandos(janela::App& app, std::size_t tarefas, std::size_t bloqueantes)
    : app_(app), tarefas_(tarefas), bloqueantes_(bloqueantes) {}

Comandos::~Comandos() {
  // Jobs use `this`, so both pools end while every member is still alive.
  tarefas_.join();
  bloqueantes_.join();
}

void Comandos::add_erased(std::string_view nome, Assinatura assinatura, Corpo corpo) {
  const ComandoDaTabela* entrada = procurar_comando(nome);
  if (entrada == nullptr) throw std::logic_error("command not in the table: " + std::string(nome));
  if (!corpos_.emplace(std::string(nome), Registrado{entrada->execucao, std::move(assinatura), std::move(corpo)})
           .second) {
    throw std::logic_error("command registered twice: " + std::string(nome));
  }
}

const Assinatura* Comandos::assinatura(std::string_view nome) const {
  const auto found = corpos_.find(std::string(nome));
  return found == corpos_.end() ? nullptr : &found->second.assinatura;
}

bool Comandos::invoke(const janela::Invocation& call, janela::Responder responder) {
  if (procurar_comando(call.command) == nullptr) return false;
  const auto found = corpos_.find(call.command);
  if (found == corpos_.end()) return false;
  const Registrado& registrado = found->second;
  if (registrado.execucao == Execucao::ui) {
    run_guarded(registrado.corpo, Chamada{app_, call, pendentes_}, responder);
    return true;
  }
  auto& pool = registrado.execucao == Execucao::tarefa ? tarefas_ : bloqueantes_;
  // `call` is copied, as the caller's may be gone when the job runs; the body's address holds,
  // since an unordered_map never moves its elements.
  pool.post([this, corpo = &registrado.corpo, call, responder = std::move(responder)] {
    run_guarded(*corpo, Chamada{app_, call, pendentes_}, responder);
  });
  return true;
}

}  // namespace morvik::comandos
