#pragma once

namespace morvik::estado {

// Which windows may call a command. The main window calls everything but what
// exists only for the sharing window; the sharing window calls only what is
// named for it, some of it only while a project is shared.
enum class Janelas {
  principal,               // the main window alone
  ambas,                   // both windows, always
  ambas_compartilhando,    // the main window; the sharing window while a project is shared
  so_compartilhando,       // the sharing window alone, while a project is shared
  paineis_compartilhados,  // the main window; the sharing window on the shared project's panes
};

}  // namespace morvik::estado
