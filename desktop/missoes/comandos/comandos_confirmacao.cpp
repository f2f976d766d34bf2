/*
 * Reads which of an open project's commands still wait for the user's answer, and carries that
 * answer back. Reading compares the commands the project has now with the digests kept in the
 * store and returns the pending parts together with their digests. Confirming takes digests of the
 * same type, checks their form, hands them to answer_project_commands and then deals with the
 * panes that were held meanwhile. The registration at the end binds both to the names the window
 * calls.
 */
#include "desktop/missoes/comandos/comandos_confirmacao.hpp"

#include "core/base/idioma.hpp"
#include "core/store/store.hpp"
#include "desktop/estado/como_o_seu.hpp"
#include "desktop/estado/programas_retidos.hpp"
#include "desktop/missoes/tarefa/inicio_tarefa.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"

namespace morvik::missoes {
namespace {

// A missing digest passes, as it stands for a part the answer does not cover; a present one must
// satisfy digesto_valido.
bool digest_given_well(const std::optional<std::string>& digest) {
  return !digest || workspace::digesto_valido(*digest);
}

}  // namespace

Resultado<ComandosPendentes> comandos_do_projeto_ler(estado::AppState& st, std::int64_t id) {
  const auto folder = estado::pasta_do_projeto_aberto(st, id);
  if (!folder) return std::unexpected(folder.error());
  const auto config = workspace::load_project_json(*folder);
  if (!config) return std::unexpected(config.error());
  auto comandos = paineis::project_commands(*folder, *config);
  if (!comandos) return std::unexpected(comandos.error());
  // Has to run before a_confirmar, so that whatever it puts into the commands is compared too.
  estado::com_a_oferta_como_o_seu(st, *folder, *comandos);
  // When nothing comes back for this folder, empty digests stand in, so no part counts as already
  // allowed. The store lock is a temporary that ends with this statement.
  const auto allowed =
      workspace::comandos_confirmados(*st.store.lock(), *folder).value_or(workspace::DigestosDosComandos{});
  const auto pendentes = workspace::a_confirmar(*comandos, allowed);
  // Worked out before the return below moves the commands away. Unless the repository part is
  // pending the list stays empty, and the JSON then leaves the field out.
  auto changed = pendentes.repositorio ? workspace::linhas_alteradas(allowed, comandos->repositorio)
                                       : std::vector<std::string>{};
  return ComandosPendentes{workspace::so_os_pendentes(std::move(*comandos), pendentes), pendentes, std::move(changed)};
}

Resultado<paineis::PaineisDoAgente> comandos_do_projeto_confirmar(estado::AppState& st, const MissionHandle& h,
                                                                  std::int64_t id,
                                                                  workspace::DigestosDosComandos digestos, bool sim) {
  // Checked before the folder is looked up or anything is answered, so one malformed digest
  // rejects the whole call, even when the answer is no.
  if (!digest_given_well(digestos.preparo) || !digest_given_well(digestos.navegador) ||
      !digest_given_well(digestos.agentes) || !digest_given_well(digestos.tipos) ||
      !digest_given_well(digestos.repositorio) || !digest_given_well(digestos.comoOSeu)) {
    return falha(tr("resumo dos comandos inválido", "invalid digest of the commands"));
  }
  const auto folder = estado::pasta_do_projeto_aberto(st, id);
  if (!folder) return std::unexpected(folder.error());
  // What is kept of the repository is read from it, never taken from the window.
  digestos.repositorioPermitido = sim && digestos.repositorio
                                      ? estado::conteudos_a_manter(st, *folder, *digestos.repositorio)
                                      : std::vector<std::vector<std::string>>{};
  const MissionCallbacks callbacks = mission_callbacks(h);
  // A refusal is passed on as nullopt: its digests were checked above but go no further.
  if (auto answered = answer_project_commands(st, callbacks, *folder, sim ? std::optional(digestos) : std::nullopt);
      !answered) {
    return std::unexpected(answered.error());
  }
  if (!sim) return paineis::show_held_panes_as_shells(st, *folder);
  // Allowed without an agents digest, as when just preparo is set, no pane is released and the
  // answer is empty.
  if (!digestos.agentes) return paineis::PaineisDoAgente{};
  return paineis::release_panes_held_for_their_agent(st, callbacks.emit_agent_state, *folder);
}

void registrar_comandos_de_confirmacao(comandos::Comandos& c) {
  using comandos::arg;
  c.add(
      "comandos_do_projeto_ler", [](estado::AppState& st, std::int64_t id) { return comandos_do_projeto_ler(st, id); },
      comandos::estado<estado::AppState>(), arg<std::int64_t>("id"));
  c.add(
      "comandos_do_projeto_perguntas", [](estado::AppState& st) { return paineis::project_commands_questions(st); },
      comandos::estado<estado::AppState>());
  // The digests are copied into the call, which fills repositorioPermitido on its own copy.
  c.add(
      "comandos_do_projeto_confirmar",
      [](janela::App& app, estado::AppState& st, std::int64_t id, const workspace::DigestosDosComandos& digestos,
         bool sim) { return comandos_do_projeto_confirmar(st, app_mission_handle(app), id, digestos, sim); },
      comandos::app_handle, comandos::estado<estado::AppState>(), arg<std::int64_t>("id"),
      arg<workspace::DigestosDosComandos>("digestos"), arg<bool>("sim"));
}

}  // namespace morvik::missoes
