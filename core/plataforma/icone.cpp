/*
 * Joins the icon's path from text alone: size 48 gives a "48x48" folder, with neither the size nor
 * the file checked.
 */
#include "core/plataforma/icone.hpp"

#include <string>

namespace morvik::plataforma {

std::filesystem::path application_icon_file(const std::filesystem::path& executable, int size) {
  const std::string side = std::to_string(size);
  return executable.parent_path() / "icons" / "hicolor" / (side + "x" + side) / "apps" / "com.morvik.app.png";
}

}  // namespace morvik::plataforma
