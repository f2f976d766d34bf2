#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/utf8.hpp"
#include "core/store/sqlite_processo.hpp"
#include "desktop/cli/app_loader.hpp"
#include "desktop/cli/dispatch.hpp"

int main(int argc, char** argv) {
  morvik::store::configure_sqlite_process();
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(morvik::utf8_lossy(argv[i]));

  if (const auto code = morvik::cli::cli_dispatch(args)) std::exit(*code);
  morvik::cli::app_run(argc, argv);
}
