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
  // The application's icon, given to every window: the image, which needs
  // no file, and the files of other sizes; a file that does not load is
  // left out.
  RgbaImage icon;
  std::vector<std::filesystem::path> icon_files;
  // Where the windows' pages are loaded from: the application's origin, whose
  // files the host serves, or a development server (ending in "/").
  std::string page_origin = "morvik://localhost/";
};

// GTK 3 windows, each holding one WebKitGTK view, with the application's
// origin and the asset protocol served from custom schemes.
Resultado<std::unique_ptr<WindowSystem>> make_gtk_window_system(const GtkWindowSystemOptions& options);

}  // namespace morvik::janela
