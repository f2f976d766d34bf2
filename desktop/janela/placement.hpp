#pragma once

namespace morvik::janela {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// Where a window of the wanted logical size goes: never larger than the
// monitor's work area, so an undecorated window keeps its own buttons on
// screen; centred in that area when asked, else at the area's origin. An unknown
// (empty) work area leaves the size alone.
Rect place_window(double width, double height, bool center, const Rect& work_area);

}  // namespace morvik::janela
