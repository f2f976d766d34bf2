#pragma once
#include "core/pty/manager.hpp"
#include "core/pty/sequencer.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::app {

// Where the terminal manager hands every terminal's output and exit: the
// UI's terminal events and the panes' agent states.
pty::PtyEventCallback pty_event_forwarder(janela::App& app);

// Types bytes into a pane's terminal of one generation through the terminal
// manager of the application state; false when the pane has no terminal of
// that generation or the write failed.
pty::SequencerWriter sequencer_writer(janela::App& app);
pty::SequencerUnread sequencer_unread(janela::App& app);

}  // namespace morvik::app
