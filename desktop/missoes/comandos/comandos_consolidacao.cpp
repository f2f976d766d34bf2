/*
 * Carries out the window's requests for the last stretch of a mission, from consolidation to
 * cleanup. Consolidating, running the final acceptance again, returning to review, cleaning up and
 * asking for an adjustment each send one maestro event through dispatch_mission_event, along with
 * a text saying when that event applies. The first two check beforehand that the mission has a
 * final acceptance command. Landing, destination branches, conflicts, kept worktrees and diffs are
 * only bound to their command names here and run in functions declared elsewhere.
 */
#include "desktop/missoes/comandos/comandos_consolidacao.hpp"

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "desktop/missoes/comandos/worktree_mantido.hpp"
#include "desktop/missoes/consolidacao/conflito.hpp"
#include "desktop/missoes/git/diffs.hpp"
#include "desktop/missoes/git/levar_comandos.hpp"
#include "desktop/missoes/motor/motor.hpp"

namespace morvik::missoes {
namespace {

using comandos::app_handle;
using comandos::arg;
using comandos::estado;
using estado::AppState;

// Answers the reason to refuse, or nullopt when the mission may go on. The missions lock ends with
// this function, so its callers dispatch without holding it.
std::optional<std::string> final_acceptance_missing(AppState& st, std::int64_t mission) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(mission);
  if (found == missions->missions.end()) return mission_not_open_text();
  const auto& command = found->second.aceite_final;
  // A command made of whitespace alone counts as missing: "   " trims to nothing and is refused
  // like an unset one.
  if (!command || trim_unicode_whitespace(*command).empty()) {
    return std::string(tr(kFaltaAceiteFinal));
  }
  return std::nullopt;
}

// The acceptance check comes before the event, so a mission that is neither under review nor has a
// command hears about the command first. An id that is not open is also answered by that check.
Resultado<MissionView> consolidate(janela::App& app, AppState& st, std::int64_t id) {
  if (auto missing = final_acceptance_missing(st, id)) return falha(std::move(*missing));
  return dispatch_mission_event(st, mission_callbacks(app), id, maestro::ev::consolidate{},
                                std::string(tr("a missão não está em revisão", "the mission is not under review")),
                                true);
}

// Shares the check with consolidate, because the command can be absent here as well and there
// would be nothing to run.
Resultado<MissionView> run_final_acceptance(janela::App& app, AppState& st, std::int64_t id) {
  if (auto missing = final_acceptance_missing(st, id)) return falha(std::move(*missing));
  return dispatch_mission_event(st, mission_callbacks(app), id, maestro::ev::rerun_final_acceptance{},
                                std::string(tr("o aceite final só roda com a missão consolidada",
                                               "final acceptance only runs on a consolidated mission")),
                                true);
}

// Needs no acceptance command, so it goes straight to the event; an id that is not open is left to
// dispatch_mission_event.
Resultado<MissionView> back_to_review(janela::App& app, AppState& st, std::int64_t id) {
  return dispatch_mission_event(st, mission_callbacks(app), id, maestro::ev::back_to_review{},
                                std::string(tr("só dá para voltar à revisão com a missão integrada",
                                               "going back to review is only possible with an integrated mission")),
                                true);
}

Resultado<MissionView> cleanup(janela::App& app, AppState& st, std::int64_t id) {
  return dispatch_mission_event(st, mission_callbacks(app), id, maestro::ev::cleanup{},
                                std::string(tr("só dá para limpar uma missão concluída ou cancelada",
                                               "only a completed or canceled mission can be cleaned up")),
                                true);
}

// With the consolidation stopped short, the agent is told why it stopped.
std::string adjustment_text(AppState& st, std::int64_t id, std::string_view trimmed) {
  // Held just while the reason is read and the text built. The call is an argument of the dispatch
  // in adjust_consolidation, so the lock is released before the dispatch begins.
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(id);
  if (found != missions->missions.end()) {
    const auto& m = found->second.mission;
    // Both the consolidation and its reason are optional, so each is tested before it is read. The
    // state is tested too, so a reason still recorded in another state is not sent.
    if (m.estado == maestro::MissionState::consolidacao_incompleta && m.consolidacao && m.consolidacao->motivo) {
      // With the reason "tests failed" and the text "run them again", the agent gets "Motivo:
      // tests failed", a blank line, then "run them again". The label does not go through tr, so
      // it is the same in every UI language.
      return fmt::format("Motivo: {}\n\n{}", *m.consolidacao->motivo, trimmed);
    }
  }
  // A mission that is not open also ends here with the bare text; refusing it is not this
  // function's task.
  return std::string(trimmed);
}

Resultado<MissionView> adjust_consolidation(janela::App& app, AppState& st, std::int64_t id, const std::string& texto) {
  const auto trimmed = trim_unicode_whitespace(texto);
  // Blank text is refused before the mission is looked up, so an adjustment carries at least one
  // visible character from the user.
  if (trimmed.empty()) return falha(tr("escreva o que ajustar", "write what to adjust"));
  return dispatch_mission_event(st, mission_callbacks(app), id,
                                maestro::ev::adjust_consolidation{adjustment_text(st, id, trimmed)},
                                std::string(tr("só dá para pedir ajuste com a consolidação concluída ou incompleta",
                                               "changes can only be requested once consolidation is complete or "
                                               "incomplete")),
                                true);
}

}  // namespace

// The names given to arg are the keys the window sends, and they differ between commands: a
// mission's id travels as "id" in most, "missao" for the destination branches and "mission" for a
// task's diffs. Renaming one here breaks the pages that send it.
void registrar_comandos_de_consolidacao(comandos::Comandos& c) {
  const auto st = estado<AppState>();
  const auto id = arg<std::int64_t>("id");
  const auto missao = arg<std::int64_t>("missao");
  c.add("missao_consolidar", consolidate, app_handle, st, id);
  // A second name for the same function, so both names get the same acceptance check and the same
  // event.
  c.add("mission_integrate", consolidate, app_handle, st, id);
  c.add("missao_rodar_aceite_final", run_final_acceptance, app_handle, st, id);
  c.add("missao_consolidacao_ajuste", adjust_consolidation, app_handle, st, id, arg<std::string>("texto"));
  c.add("mission_back_to_review", back_to_review, app_handle, st, id);
  c.add("mission_cleanup", cleanup, app_handle, st, id);
  // Wrapped in a lambda because the function wants MissionCallbacks, which are built from the app
  // handle on each call. Functions that take the app itself are registered directly.
  c.add(
      "mission_remove_worktree",
      [](janela::App& app, AppState& s, std::int64_t m, const std::string& caminho) {
        return mission_remove_kept_worktree(s, mission_callbacks(app), m, caminho);
      },
      app_handle, st, id, arg<std::string>("caminho"));
  c.add(
      "mission_merge_final",
      [](janela::App& app, AppState& s, std::int64_t m) { return mission_merge_final(s, mission_callbacks(app), m); },
      app_handle, st, id);
  c.add("missao_branches_destino", missao_branches_destino, st, missao);
  c.add(
      "missao_destino_levar",
      [](janela::App& app, AppState& s, std::int64_t m, const std::string& branch) {
        return missao_destino_levar(s, mission_callbacks(app), m, branch);
      },
      app_handle, st, missao, arg<std::string>("branch"));
  c.add(
      "missao_destino_novo",
      [](janela::App& app, AppState& s, std::int64_t m, const std::string& nome) {
        return missao_destino_novo(s, mission_callbacks(app), m, nome);
      },
      app_handle, st, missao, arg<std::string>("nome"));
  c.add(
      "mission_conflict_continue",
      [](janela::App& app, AppState& s, std::int64_t m) {
        return mission_conflict_continue(s, mission_callbacks(app), m);
      },
      app_handle, st, id);
  c.add(
      "mission_conflict_abort",
      [](janela::App& app, AppState& s, std::int64_t m) {
        return mission_conflict_abort(s, mission_callbacks(app), m);
      },
      app_handle, st, id);
  // The diffs take the state and their keys but no app handle, so no callbacks are built for them.
  c.add("mission_diff", mission_diff, st, id);
  c.add("mission_diff_file", mission_diff_file, st, id, arg<std::string>("path"));
  // A task is addressed by its mission and its own number together.
  c.add("task_diff", task_diff, st, arg<std::int64_t>("mission"), arg<std::uint32_t>("task"));
  c.add("task_diff_file", task_diff_file, st, arg<std::int64_t>("mission"), arg<std::uint32_t>("task"),
        arg<std::string>("path"));
}

}  // namespace morvik::missoes
