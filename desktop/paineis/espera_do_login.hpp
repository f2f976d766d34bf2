#pragma once
#include <cstdint>
#include <string>

#include "desktop/comandos/resposta.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/janela/app.hpp"
#include "desktop/paineis/lancamento.hpp"

namespace morvik::paineis {

// Whether the pane's start must wait for the login shell: its agent's program
// is on no folder known so far while the shell has yet to give its first
// answer, and the folders a profile adds (nvm's, ~/.local/bin) are where
// agents are usually installed.
// Thread: UI.
bool start_waits_for_login_shell(estado::AppState& st, const std::string& pane);

// Whether the pane's start must wait for the model probe: its agent is
// OpenCode and the probe's OpenCode is running, and two of its starts over
// one database at once can fail.
// Thread: UI.
bool start_waits_for_opencode_probe(estado::AppState& st, const std::string& pane);

// `pty_spawn` once neither of those holds it, without holding the window
// meanwhile: the pane shows its agent starting (and, while the login shell
// holds it, "pty-waiting" says why), and the start runs on the window's
// thread when the login shell's answer is in, however long a slow profile
// takes within the shell's limit, and the probe has ended, so a program
// still missing then is reported missing. The terminal starts at the size
// the page gave last, through `pty_resize` while the start waited.
// Thread: UI.
comandos::Depois<Resultado<PtySpawnResult>> pty_spawn_when_free(janela::App& app, const std::string& pane,
                                                                std::uint16_t cols, std::uint16_t rows, PaneView view);

}  // namespace morvik::paineis
