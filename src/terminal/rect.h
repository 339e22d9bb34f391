// A rectangle of cells on the screen.
#pragma once

#include <algorithm>

namespace terminal {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
  bool empty() const { return width <= 0 || height <= 0; }
  int right() const { return x + width; }    // first column past the rectangle
  int bottom() const { return y + height; }  // first row past the rectangle
  // The rectangle shrunk by `margin` on every side (never below zero size).
  Rect inner(int margin) const {
    return Rect{x + margin, y + margin, std::max(0, width - 2 * margin), std::max(0, height - 2 * margin)};
  }
  Rect intersection(const Rect& other) const {
    int left = std::max(x, other.x), top = std::max(y, other.y);
    int r = std::min(right(), other.right()), b = std::min(bottom(), other.bottom());
    return Rect{left, top, std::max(0, r - left), std::max(0, b - top)};
  }
};

}  // namespace terminal
