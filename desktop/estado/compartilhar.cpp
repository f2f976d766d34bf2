#include "desktop/estado/compartilhar.hpp"

#include <array>
#include <utility>

namespace morvik::estado {

std::optional<std::int64_t> shared_project(AppState& st) {
  auto sharing = st.sharing.lock();
  if (!sharing->has_value()) return std::nullopt;
  return (*sharing)->projeto;
}

std::optional<Compartilhamento> begin_sharing(AppState& st, std::int64_t projeto) {
  auto sharing = st.sharing.lock();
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
  if (!sharing->has_value() || (*sharing)->projeto == notice.projeto) return false;
  (*sharing)->avisos.push_back(std::move(notice));
  return true;
}

bool sharing_allowed_command(std::string_view command, std::optional<std::int64_t> pane_project,
                             std::optional<std::int64_t> shared) {
  // `settings_get` only reads, and the sharing window needs it to show the
  // user's language.
  constexpr std::array<std::string_view, 4> kAlways{"recursos", "plataforma", "modo_teste", "settings_get"};
  constexpr std::array<std::string_view, 3> kWhileShared{"agent_states", "compartilhar_fechar",
                                                         "compartilhar_paineis"};
  constexpr std::array<std::string_view, 3> kSharedPanes{"pty_spawn", "pty_write", "pty_resize"};
  const auto among = [&](const auto& names) {
    for (const auto name : names) {
      if (name == command) return true;
    }
    return false;
  };
  if (among(kAlways)) return true;
  if (!shared) return false;
  if (among(kWhileShared)) return true;
  return among(kSharedPanes) && pane_project == shared;
}

}  // namespace morvik::estado
