/*
 * Converts the C arguments to strings and gives app_run a factory for the GTK window system, so
 * the toolkit is chosen here and app_run receives it through the general interface.
 */
#include <string>
#include <vector>

#include "core/base/utf8.hpp"
#include "desktop/app/app_run.hpp"
#include "desktop/janela/gtk/gtk_window_system.hpp"

// The desktop library's one entry, looked up by the executable with dlsym.
extern "C" __attribute__((visibility("default"))) int morvik_app_run(int argc, char** argv) {
  std::vector<std::string> args;
  // Arguments can hold arbitrary bytes, so invalid UTF-8 is replaced rather than passed on.
  for (int i = 0; i < argc; ++i) args.push_back(morvik::utf8_lossy(argv[i]));
  const auto make_windows = [](const morvik::app::WindowSystemRequest& request) {
    morvik::janela::GtkWindowSystemOptions options;
    options.application_name = request.info.identifier;
    options.application_version = request.info.version;
    // Storage and cache get separate subfolders of the one data folder.
    options.data_folder = request.data_folder / "dados";
    options.cache_folder = request.data_folder / "cache";
    options.automation = request.automation;
    options.automation_label = request.automation_label;
    options.icon = request.icon;
    options.icon_files = request.icon_files;
    options.page_origin = request.page_origin;
    return morvik::janela::make_gtk_window_system(options);
  };
  return morvik::app::app_run(args, make_windows, morvik::app::default_hooks());
}
