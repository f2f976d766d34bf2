#pragma once
#include <cstdint>
#include <string>

#include "core/base/erro.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/paineis/ui.hpp"

// How text reaches a pane's child: the terminal view's keys straight away,
// whole texts from the UI or the program through the pane's typing
// sequencer once its agent is ready for them.
namespace morvik::paineis {

// Writes the bytes to the pane's terminal; typing into a waiting agent makes
// it working.
Resultado<void> pty_write(estado::AppState& st, Ui& ui, const std::string& pane, const std::string& data);

// A size of 0, or a pane without a terminal, changes nothing.
Resultado<void> pty_resize(estado::AppState& st, const std::string& pane, std::uint16_t cols, std::uint16_t rows);

// Ends the pane's terminal without an exit report and deletes its browser
// side files. Never fails.
void pty_kill(estado::AppState& st, const std::string& pane);

// The text (with a carriage return when `submit`) typed now ("sent"), or
// kept until the agent is ready ("queued").
Resultado<std::string> pane_send(estado::AppState& st, Ui& ui, const std::string& target, const std::string& text,
                                 bool submit);

// The program's own message to an agent, followed by Enter: typed when the
// agent is free, kept until it is, dropped when it has ended or the pane has
// no terminal. Records no typing and announces nothing.
void type_prompt_in_pane(estado::AppState& st, const std::string& pane, const std::string& text);

// The `agent_states` answer as JSON text.
std::string agent_states(estado::AppState& st);

}  // namespace morvik::paineis
