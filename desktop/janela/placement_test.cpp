/*
 * Checks place_window with a table of work areas, all for a wanted size of 1920x1080.
 */
#include "desktop/janela/placement.hpp"

#include <gtest/gtest.h>

namespace morvik::janela {
namespace {

TEST(PlaceWindow, KeepsTheSizeOnLargeScreensAndClampsToSmallOnes) {
  struct Case {
    const char* name;
    Rect work_area;
    bool center;
    Rect placed;
  };
  // In the too narrow case only the width is cut, from 1920 to 1366, so x stays at the area's 100,
  // while the height still fits and y becomes (1400 - 1080) / 2 = 160.
  const Case cases[] = {
      {"a larger screen keeps 1920x1080, centred", {0, 0, 2560, 1440}, true, {320, 180, 1920, 1080}},
      {"an exact fit", {0, 0, 1920, 1080}, true, {0, 0, 1920, 1080}},
      {"a smaller screen below a panel", {0, 27, 1600, 873}, true, {0, 27, 1600, 873}},
      {"only too narrow", {100, 0, 1366, 1400}, true, {100, 160, 1366, 1080}},
      {"a second monitor's area, not centred", {1920, 0, 1280, 1024}, false, {1920, 0, 1280, 1024}},
      {"an unknown work area leaves the size", {0, 0, 0, 0}, true, {0, 0, 1920, 1080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(place_window(1920, 1080, c.center, c.work_area), c.placed);
  }
}

}  // namespace
}  // namespace morvik::janela
