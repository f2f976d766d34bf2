#pragma once

namespace morvik::cli {

// Loads the desktop library that sits beside the executable and runs the
// application; never returns.
[[noreturn]] void app_run(int argc, char** argv);

// Loads the desktop library beside the executable and finds its entry
// without running it: 0, or 101 with the reason on stderr. An update runs a
// newly installed build this way before the running one lets anything go.
int check_desktop_start();

}  // namespace morvik::cli
