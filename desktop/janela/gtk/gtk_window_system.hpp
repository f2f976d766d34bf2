#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "desktop/janela/window_system.hpp"

namespace morvik::janela {

struct GtkWindowSystemOptions {
  std::string application_name;        // notifications, automation
  std::string application_version;     // automation
  std::filesystem::path data_folder;   // the web views' storage
  std::filesystem::path cache_folder;  // the web views' cache
  // Lets a WebDriver session drive the window labelled `automation_label`.
  bool automation = false;
  std::string automation_label;
  // The application's icon in several sizes, given to every window; a file
  // that does not load is left out.
  std::vector<std::filesystem::path> icon_files;
};

// GTK 3 windows, each holding one WebKitGTK view, with the application's
// origin and the asset protocol served from custom schemes.
Resultado<std::unique_ptr<WindowSystem>> make_gtk_window_system(const GtkWindowSystemOptions& options);

}  // namespace morvik::janela
