#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/workspace/comandos_do_projeto.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor/motor.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"

// The window's side of allowing a project's own commands: what waits for the
// user's answer, and the answer.
namespace morvik::missoes {

// What the window shows, and the digests it hands back with the answer.
struct ComandosPendentes {
  workspace::ComandosDoProjeto comandos{};
  workspace::DigestosDosComandos digestos{};
  // The repository part's lines that were not in what the user last allowed
  // of it: changed since, or new to the list.
  std::vector<std::string> repositorioAlterado{};

  bool operator==(const ComandosPendentes&) const = default;
};

// The parts of the open project's commands not allowed as they are now;
// both empty when nothing waits.
Resultado<ComandosPendentes> comandos_do_projeto_ler(estado::AppState& st, std::int64_t id);

// Allowing records the digests the window showed (a part changed since then
// asks again), and for the repository part the lines it shows, beside those
// allowed before that a worktree still holds and starts the tasks that waited; refusing fails their
// preparation and records nothing, so the next start asks again. Answers
// what became of the first panes held for the file's agent: those whose
// terminal ended for the agent now allowed, which the window starts again,
// and the layouts that changed, which it shows.
Resultado<paineis::PaineisDoAgente> comandos_do_projeto_confirmar(estado::AppState& st, const MissionHandle& h,
                                                                  std::int64_t id,
                                                                  workspace::DigestosDosComandos digestos, bool sim);

void registrar_comandos_de_confirmacao(comandos::Comandos& comandos);

}  // namespace morvik::missoes

template <>
struct morvik::json::Record<morvik::missoes::ComandosPendentes> {
  using T = morvik::missoes::ComandosPendentes;
  static constexpr std::string_view name = "ComandosPendentes";
  static constexpr auto fields = std::tuple{
      defaulted("comandos", &T::comandos),
      defaulted("digestos", &T::digestos),
      defaulted("repositorioAlterado", &T::repositorioAlterado).left_out_when_empty(),
  };
};
