/*
 * Keeps a row-major grid of styled cells, draws text and boxes into it, and turns it into escape
 * sequences. Lines and boxes are written through `put_text`, which cuts at the edges and pairs a
 * wide character with its continuation cell. A full rendering writes every cell, while the
 * differential one compares with an earlier buffer of the same size.
 */
#include "terminal/cell_buffer.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "terminal/cell_width.h"

namespace terminal {

// At least one column and one row, so the grid is never empty. `cells_` is sized from the other
// two members, which must stay declared before it.
CellBuffer::CellBuffer(int columns, int rows)
    : columns_(std::max(columns, 1)), rows_(std::max(rows, 1)), cells_(static_cast<size_t>(columns_) * rows_) {}

void CellBuffer::reset() { std::fill(cells_.begin(), cells_.end(), Cell{}); }

void CellBuffer::resize(int columns, int rows) {
  columns_ = std::max(columns, 1);
  rows_ = std::max(rows, 1);
  cells_.assign(static_cast<size_t>(columns_) * rows_, Cell{});
}

void CellBuffer::break_wide(int x, int y) {
  Cell& cell = at(x, y);
  // The cell at x itself is left for the caller to overwrite; only its partner turns into a blank,
  // in the style it had.
  if (cell.width == 0 && x > 0) at(x - 1, y) = Cell{" ", at(x - 1, y).style, 1};
  if (cell.width == 2 && x + 1 < columns_) at(x + 1, y) = Cell{" ", at(x + 1, y).style, 1};
}

int CellBuffer::put_text(int x, int y, std::string_view text, const Style& style, int max_columns) {
  if (y < 0 || y >= rows_) return x;
  // Summed in 64 bits, since the default `max_columns` of 1 << 30 added to a large x could
  // overflow an int.
  const long long wanted_limit = static_cast<long long>(x) + max_columns;
  const int limit = static_cast<int>(std::min<long long>(columns_, wanted_limit));
  int last = -1;  // the cell the last character went to, for combining marks
  for (size_t at_byte = 0; at_byte < text.size() && x < limit;) {
    Grapheme g = next_grapheme(text, at_byte);
    at_byte += g.length;
    if (g.width == 0) {
      // A mark with no character drawn before it in this call is dropped.
      if (!g.shown.empty() && last >= 0) at(last, y).glyph += g.shown;
      continue;
    }
    // With x = 79 and a limit of 80, a wide character ends the text: column 79 stays untouched and
    // 79 is returned.
    if (x + g.width > limit) break;
    if (x >= 0) {
      break_wide(x, y);
      // The second cell may be the left half of another wide character, whose right half at x + 2
      // would be left alone.
      if (g.width == 2) break_wide(x + 1, y);
      at(x, y) = Cell{std::string(g.shown), style, static_cast<std::uint8_t>(g.width)};
      if (g.width == 2) at(x + 1, y) = Cell{"", style, 0};
      last = x;
    } else if (x + g.width > 0) {
      // The left half of a wide character off the edge: its right half blank.
      at(0, y) = Cell{" ", style, 1};
    }
    x += g.width;
  }
  return x;
}

int CellBuffer::put_line(int x, int y, const Line& line, int max_columns, const Style& base) {
  const int end = static_cast<int>(std::min<long long>(columns_, static_cast<long long>(x) + max_columns));
  Style line_style = base.patched(line.style);
  for (const Span& span : line.spans) {
    if (x >= end) break;
    // Each span starts where the one before stopped and may use only the columns still left.
    x = put_text(x, y, span.text, line_style.patched(span.style), end - x);
  }
  return x;
}

void CellBuffer::fill_row_style(int y, int x_from, int x_to, const Style& style) {
  if (y < 0 || y >= rows_) return;
  for (int x = std::max(0, x_from); x < std::min(columns_, x_to); ++x) at(x, y).style = style;
}

void CellBuffer::set_style(const Rect& area, const Style& style) {
  Rect r = area.intersection(this->area());
  for (int y = r.y; y < r.bottom(); ++y)
    for (int x = r.x; x < r.right(); ++x) at(x, y).style = at(x, y).style.patched(style);
}

void CellBuffer::fill(const Rect& area, const Style& style) {
  Rect r = area.intersection(this->area());
  for (int y = r.y; y < r.bottom(); ++y) {
    // A wide character straddling an edge of the area loses its inner half to the fill, so its
    // outer half is blanked here and on the next line.
    if (r.x > 0 && at(r.x, y).width == 0) at(r.x - 1, y) = Cell{" ", at(r.x - 1, y).style, 1};
    if (r.right() < columns_ && at(r.right(), y).width == 0) at(r.right(), y) = Cell{" ", at(r.right(), y).style, 1};
    for (int x = r.x; x < r.right(); ++x) at(x, y) = Cell{" ", style, 1};
  }
}

void CellBuffer::draw_box(int x, int y, int width, int height, std::string_view title, const Style& border) {
  if (width < 2 || height < 2) return;
  for (int i = 1; i < width - 1; ++i) {
    put_text(x + i, y, "─", border);
    put_text(x + i, y + height - 1, "─", border);
  }
  for (int j = 1; j < height - 1; ++j) {
    put_text(x, y + j, "│", border);
    put_text(x + width - 1, y + j, "│", border);
  }
  put_text(x, y, "┌", border);
  put_text(x + width - 1, y, "┐", border);
  put_text(x, y + height - 1, "└", border);
  put_text(x + width - 1, y + height - 1, "┘", border);
  // Drawn last, so it replaces the edge only where it has characters; `width - 2` keeps it off the
  // corners.
  put_text(x + 1, y, title, border, width - 2);
}

namespace {

void append_cell(std::string& out, const Cell& cell, std::optional<Style>& current) {
  // An empty `current` means the style is not known yet, which makes the first cell write its
  // style.
  if (!current || !(*current == cell.style)) {
    out += sgr(cell.style);
    current = cell.style;
  }
  out += cell.glyph;
}

}  // namespace

std::string CellBuffer::render() const {
  std::string out = "\x1b[H";
  for (int y = 0; y < rows_; ++y) {
    out += fmt::format("\x1b[{};1H", y + 1);
    // Starts empty on each row, so every row states its style anew.
    std::optional<Style> current;
    for (int x = 0; x < columns_; ++x) append_cell(out, at(x, y), current);
  }
  return out + "\x1b[0m";
}

std::string CellBuffer::render_changes(const CellBuffer& previous) const {
  if (previous.columns_ != columns_ || previous.rows_ != rows_) return render();
  std::string out;
  // Kept across runs and rows, as moving the cursor does not change the terminal's style.
  std::optional<Style> current;
  for (int y = 0; y < rows_; ++y) {
    int x = 0;
    while (x < columns_) {
      if (at(x, y) == previous.at(x, y)) {
        ++x;
        continue;
      }
      // A run starts on a whole character and takes every changed cell
      // after it (the continuation of a wide character included).
      int start = x;
      // A continuation cell has an empty glyph and would print nothing by itself.
      if (at(start, y).width == 0 && start > 0) --start;
      int end = x;
      while (end < columns_ && (!(at(end, y) == previous.at(end, y)) || at(end, y).width == 0)) ++end;
      // Terminal positions count from 1: row 2, column 4 is sent as "3;5H".
      out += fmt::format("\x1b[{};{}H", y + 1, start + 1);
      for (int c = start; c < end; ++c) append_cell(out, at(c, y), current);
      x = end;
    }
  }
  if (!out.empty()) out += "\x1b[0m";
  return out;
}

std::string CellBuffer::row_text(int y) const {
  std::string out;
  for (int x = 0; x < columns_; ++x) out += at(x, y).glyph;
  return out;
}

}  // namespace terminal
