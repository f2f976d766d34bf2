/*
 * Rounds the wanted size to whole pixels, limits it to the work area and derives the corner from
 * the limited size.
 */
#include "desktop/janela/placement.hpp"

#include <algorithm>
#include <cmath>

namespace morvik::janela {

Rect place_window(double width, double height, bool center, const Rect& work_area) {
  Rect placed;
  if (work_area.width <= 0 || work_area.height <= 0) {
    placed.width = static_cast<int>(std::lround(width));
    placed.height = static_cast<int>(std::lround(height));
    return placed;
  }
  placed.width = std::max(1, std::min(static_cast<int>(std::lround(width)), work_area.width));
  placed.height = std::max(1, std::min(static_cast<int>(std::lround(height)), work_area.height));
  // A 1920 wide window in a 2560 wide area sits (2560 - 1920) / 2 = 320 past the area's x.
  placed.x = work_area.x + (center ? (work_area.width - placed.width) / 2 : 0);
  placed.y = work_area.y + (center ? (work_area.height - placed.height) / 2 : 0);
  return placed;
}

}  // namespace morvik::janela
