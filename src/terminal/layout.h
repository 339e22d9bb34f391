// The constraint layout: a rectangle split into rows or columns by exact
// lengths and minimum lengths.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "terminal/rect.h"

namespace terminal {

struct Constraint {
  enum class Kind { Length, Min };
  Kind kind = Kind::Length;
  int value = 0;
  static constexpr Constraint length(int n) { return {Kind::Length, n}; }
  static constexpr Constraint min(int n) { return {Kind::Min, n}; }
};

enum class Direction { Vertical, Horizontal };

// One rectangle per constraint, in order, together covering at most the
// area. Each part first gets its length (a minimum part its minimum); when
// the area is too small, the parts at the end are cut, down to nothing.
// Space left over is shared by the minimum parts (the earlier ones take the
// odd cells); without a minimum part it stays unused at the end.
std::vector<Rect> split(const Rect& area, Direction direction, std::span<const Constraint> constraints);
std::vector<Rect> split_rows(const Rect& area, std::initializer_list<Constraint> constraints);
std::vector<Rect> split_columns(const Rect& area, std::initializer_list<Constraint> constraints);

}  // namespace terminal
