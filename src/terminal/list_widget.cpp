/*
 * Draws one item per row, starting at the item that first_shown works out from the selection and
 * the clipped height.
 */
#include "terminal/list_widget.h"

#include <algorithm>

#include "terminal/cell_width.h"

namespace terminal {

size_t ListWidget::first_shown(int height) const {
  if (!selected_ || height <= 0) return 0;
  size_t rows = static_cast<size_t>(height);
  // With 5 rows and item 7 selected this gives 3, so items 3 to 7 show and the selection is on the
  // last row.
  return *selected_ >= rows ? *selected_ - rows + 1 : 0;
}

void ListWidget::render(CellBuffer& buffer, const Rect& area_in) const {
  Rect area = area_in.intersection(buffer.area());
  if (area.empty()) return;
  const int symbol_width = text_width(symbol_);
  const std::string gap(static_cast<size_t>(symbol_width), ' ');
  size_t item = first_shown(area.height);
  for (int y = area.y; y < area.bottom() && item < items_.size(); ++y, ++item) {
    bool selected = selected_ && *selected_ == item;
    int x = area.x;
    const Style& under = buffer.at(area.x, y).style;
    if (symbol_width > 0) x = buffer.put_text(x, y, selected ? symbol_ : gap, under.patched(items_[item].style), area.width);
    buffer.put_line(x, y, items_[item], area.right() - x, under);
    // Done last, so the highlight also covers the symbol and the cells after the text.
    if (selected) buffer.set_style(Rect{area.x, y, area.width, 1}, highlight_);
  }
}

}  // namespace terminal
