#pragma once

namespace morvik::plataforma {

// The headless command line runs against the terminal of whoever started it:
// a standard stream that is closed is reopened on /dev/tty, else on
// /dev/null. Failure is silent.
void attach_parent_console();

}  // namespace morvik::plataforma
