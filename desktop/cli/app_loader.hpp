#pragma once

namespace morvik::cli {

// Loads the desktop library that sits beside the executable and runs the
// application; never returns.
[[noreturn]] void app_run(int argc, char** argv);

}  // namespace morvik::cli
