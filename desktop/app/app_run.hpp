#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "desktop/app/window_events.hpp"
#include "desktop/janela/app.hpp"
#include "desktop/janela/window_system.hpp"

namespace morvik::app {

struct WindowSystemRequest {
  janela::AppInfo info;
  std::filesystem::path data_folder;  // the web views' storage and cache
  bool automation = false;            // a WebDriver session may drive the main window
  std::string automation_label;
  janela::RgbaImage icon;                         // the application's icon, needing no file
  std::vector<std::filesystem::path> icon_files;  // the application's icon, one image per size
  std::string page_origin;                        // where the pages are loaded from
};

using WindowSystemFactory = std::function<Resultado<std::unique_ptr<janela::WindowSystem>>(const WindowSystemRequest&)>;

// The application's icon images installed beside the running executable,
// smallest first; those missing are left out.
std::vector<std::filesystem::path> installed_icon_files();

// Automation is allowed only when MORVIK_WEBDRIVER is exactly "1".
bool automation_requested();

// The desktop start: the single-instance guard, the generated context on its
// own 8 MiB thread, the main window, the set-up step and the event loop.
// Returns the process's exit code (0 also for a launch handed to the running
// instance, 101 when the start fails).
int app_run(const std::vector<std::string>& args, const WindowSystemFactory& make_windows, AppHooks hooks);

}  // namespace morvik::app
