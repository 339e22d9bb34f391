/*
 * Cuts a rectangle into strips along one axis: sizes are handed out in order, the rest is shared
 * among the Min parts, and a last loop turns sizes into positions.
 */
#include "terminal/layout.h"

#include <algorithm>

namespace terminal {

std::vector<Rect> split(const Rect& area, Direction direction, std::span<const Constraint> constraints) {
  const int total = std::max(0, direction == Direction::Vertical ? area.height : area.width);
  std::vector<int> sizes;
  int left = total;
  int flexible = 0;
  for (const Constraint& c : constraints) {
    int wanted = std::max(0, c.value);
    // left never drops below zero, so parts after the space runs out get size 0 but still yield a
    // rectangle.
    int given = std::min(wanted, left);
    sizes.push_back(given);
    left -= given;
    if (c.kind == Constraint::Kind::Min) ++flexible;
  }
  if (left > 0 && flexible > 0) {
    // With 11 cells left and 3 minimum parts, share is 3 and odd is 2, so they grow by 4, 4 and 3.
    int share = left / flexible, odd = left % flexible;
    for (size_t i = 0; i < constraints.size(); ++i) {
      if (constraints[i].kind != Constraint::Kind::Min) continue;
      sizes[i] += share + (odd > 0 ? 1 : 0);
      if (odd > 0) --odd;
    }
  }
  std::vector<Rect> parts;
  int at = direction == Direction::Vertical ? area.y : area.x;
  for (int size : sizes) {
    if (direction == Direction::Vertical) parts.push_back(Rect{area.x, at, area.width, size});
    else parts.push_back(Rect{at, area.y, size, area.height});
    at += size;
  }
  return parts;
}

std::vector<Rect> split_rows(const Rect& area, std::initializer_list<Constraint> constraints) {
  return split(area, Direction::Vertical, std::span<const Constraint>(constraints.begin(), constraints.size()));
}

std::vector<Rect> split_columns(const Rect& area, std::initializer_list<Constraint> constraints) {
  return split(area, Direction::Horizontal, std::span<const Constraint>(constraints.begin(), constraints.size()));
}

}  // namespace terminal
