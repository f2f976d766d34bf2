/*
 * Starts, ends and queries the one sharing the application state can hold, whose absence means
 * nothing is shared. Notices pile up in it through hold_waiting_notice until take_sharing hands
 * them over.
 */
#include "desktop/estado/compartilhar.hpp"

#include <utility>

namespace morvik::estado {

std::optional<std::int64_t> shared_project(AppState& st) {
  auto sharing = st.sharing.lock();
  if (!sharing->has_value()) return std::nullopt;
  return (*sharing)->projeto;
}

std::optional<Compartilhamento> begin_sharing(AppState& st, std::int64_t projeto) {
  auto sharing = st.sharing.lock();
  // Swapped under a single lock, so no other thread sees a moment without a sharing in between.
  return std::exchange(*sharing, Compartilhamento{{}, projeto});
}

void restore_sharing(AppState& st, std::optional<Compartilhamento> previous) {
  *st.sharing.lock() = std::move(previous);
}

std::vector<EstadoCompartilhamento> take_sharing(AppState& st) {
  auto taken = std::exchange(*st.sharing.lock(), std::nullopt);
  if (!taken) return {};
  return std::move(taken->avisos);
}

bool hold_waiting_notice(AppState& st, EstadoCompartilhamento notice) {
  auto sharing = st.sharing.lock();
  // While project 7 is shared, a notice of project 7 is refused and one of project 8 is held.
  if (!sharing->has_value() || (*sharing)->projeto == notice.projeto) return false;
  (*sharing)->avisos.push_back(std::move(notice));
  return true;
}

bool sharing_allowed_command(Janelas janelas, std::optional<std::int64_t> pane_project,
                             std::optional<std::int64_t> shared) {
  switch (janelas) {
    case Janelas::principal: return false;
    case Janelas::ambas: return true;
    case Janelas::ambas_compartilhando:
    case Janelas::so_compartilhando: return shared.has_value();
    // The first test matters: with nothing shared and a pane of no project, two empty optionals
    // would compare equal.
    case Janelas::paineis_compartilhados: return shared.has_value() && pane_project == shared;
  }
  return false;
}

}  // namespace morvik::estado
