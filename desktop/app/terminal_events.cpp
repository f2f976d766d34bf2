#include "desktop/app/terminal_events.hpp"

#include <chrono>
#include <cstddef>
#include <memory>

#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/missoes.hpp"
#include "desktop/paineis/saida.hpp"
#include "desktop/paineis/ui.hpp"

namespace morvik::app {
namespace {

// The page draws about once per 16 ms: output joined over that long costs it
// one event per frame and pane instead of one per piece the terminal read.
constexpr std::chrono::milliseconds kOutputWindow{16};
constexpr std::size_t kOutputLimit = 256 * 1024;

struct PaneEvents {
  explicit PaneEvents(janela::App& app) : ui(app), outputs(ui, kOutputWindow, kOutputLimit) {}
  paineis::AppUi ui;
  paineis::OutputCoalescer outputs;
};

}  // namespace

pty::PtyEventCallback pty_event_forwarder(janela::App& app) {
  return [&app, events = std::make_shared<PaneEvents>(app)](pty::PtyEvent event) {
    auto st = app.managed().get<estado::AppState>();
    paineis::AppUi& ui = events->ui;
    const auto* exit = std::get_if<pty::PtyExit>(&event);
    // The end without its scrollback, which the UI takes.
    const std::optional<pty::PtyExit> ended =
        exit ? std::optional(pty::PtyExit{exit->pane, {}, exit->code, exit->generation}) : std::nullopt;
    paineis::on_pty_event(st.get(), ui, events->outputs, std::move(event));
    // What the end means for a mission comes after the UI heard of it.
    if (st && ended) {
      const auto handle = missoes::app_mission_handle(app);
      missoes::on_task_pane_exit(handle, *st, ended->pane, ended->code, ended->generation);
      missoes::on_maestro_pane_exit(handle, *st, ended->pane);
    }
  };
}

pty::SequencerWriter sequencer_writer(janela::App& app) {
  return [&app](const std::string& pane, std::uint64_t generation, std::string_view bytes) {
    auto st = app.managed().get<estado::AppState>();
    if (!st) return false;
    auto wrote = st->pty.try_write_terminal(pane, generation, bytes);
    return wrote && *wrote;
  };
}

pty::SequencerUnread sequencer_unread(janela::App& app) {
  return [&app](const std::string& pane, std::uint64_t generation) -> std::optional<std::size_t> {
    auto st = app.managed().get<estado::AppState>();
    if (!st) return std::nullopt;
    return st->pty.unread_input(pane, generation);
  };
}

}  // namespace morvik::app
