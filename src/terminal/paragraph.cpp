/*
 * Draws styled lines into a cell buffer and counts the rows they take. line_count fills a per-line
 * row cache for one width, and render uses that cache when its clipped area has the same width,
 * else it counts afresh. Rows above the scroll offset are used up before the first row is drawn.
 */
#include "terminal/paragraph.h"

#include <algorithm>

#include "terminal/wrap.h"

namespace terminal {

int Paragraph::line_count(int width) const {
  if (!wrap_) return static_cast<int>(text_->lines.size());
  if (counted_width_ != width) {
    rows_per_line_.clear();
    rows_per_line_.reserve(text_->lines.size());
    for (const Line& line : text_->lines) rows_per_line_.push_back(wrapped_row_count(line, width));
    counted_width_ = width;
  }
  int rows = 0;
  for (int r : rows_per_line_) rows += r;
  return rows;
}

void Paragraph::render(CellBuffer& buffer, const Rect& area_in) const {
  Rect area = area_in.intersection(buffer.area());
  if (area.empty()) return;
  if (!(style_ == Style{})) buffer.set_style(area, style_);
  int skip = std::max(0, scroll_);
  int y = area.y;
  auto draw = [&](const Line& row) {
    int width = row.width();
    int x = area.x;
    switch (row.alignment.value_or(alignment_)) {
      case Alignment::Left: break;
      // A 10-cell row in a 20-cell area starts 5 cells in; a row wider than the area stays at its
      // left edge.
      case Alignment::Center: x += std::max(0, (area.width - width) / 2); break;
      case Alignment::Right: x += std::max(0, area.width - width); break;
    }
    buffer.put_line(x, y, row, area.right() - x, buffer.at(x < area.right() ? x : area.x, y).style);
    ++y;
  };
  const bool counted = wrap_ && counted_width_ == area.width;
  for (size_t index = 0; index < text_->lines.size(); ++index) {
    const Line& line = text_->lines[index];
    if (y >= area.bottom()) break;
    if (!wrap_) {
      if (skip > 0) {
        --skip;
        continue;
      }
      draw(line);
      continue;
    }
    // Lines wholly above the scroll offset are only counted.
    if (skip > 0) {
      int rows = counted ? rows_per_line_[index] : wrapped_row_count(line, area.width);
      // With skip at 5, a 3-row line is passed whole and leaves 2; a 4-row line after it is
      // wrapped and loses its first 2 rows.
      if (rows <= skip) {
        skip -= rows;
        continue;
      }
    }
    for (const Line& row : wrap_line(line, area.width)) {
      if (skip > 0) {
        --skip;
        continue;
      }
      if (y >= area.bottom()) break;
      draw(row);
    }
  }
}

}  // namespace terminal
