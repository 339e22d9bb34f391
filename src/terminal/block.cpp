/*
 * Lays the block's own style down first, so that the border can pick it up from the corner cell
 * before the border style goes over it.
 */
#include "terminal/block.h"

#include <algorithm>

namespace terminal {

void Block::render(CellBuffer& buffer, const Rect& area) const {
  if (area.empty()) return;
  if (!(style_ == Style{})) buffer.set_style(area, style_);
  if (bordered_ && area.width >= 2 && area.height >= 2) {
    Style border = buffer.at(std::max(0, area.x), std::max(0, area.y)).style.patched(border_style_);
    buffer.draw_box(area.x, area.y, area.width, area.height, "", border);
    // Kept between the corners: a width of 10 leaves 8 columns.
    buffer.put_line(area.x + 1, area.y, title_, area.width - 2, border);
  } else if (!title_.spans.empty()) {
    buffer.put_line(area.x, area.y, title_, area.width);
  }
}

}  // namespace terminal
