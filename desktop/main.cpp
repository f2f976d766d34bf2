#include <cstdlib>
#include <string>
#include <vector>

#include "core/store/sqlite_processo.hpp"
#include "desktop/cli/app_loader.hpp"
#include "desktop/cli/dispatch.hpp"

int main(int argc, char** argv) {
  morvik::store::configure_sqlite_process();
  // Arguments are bytes here: a command run under a turn gets them exactly as
  // given; what keeps text in JSON decodes it there.
  const std::vector<std::string> args(argv, argv + argc);

  if (const auto code = morvik::cli::cli_dispatch(args)) std::exit(*code);
  morvik::cli::app_run(argc, argv);
}
