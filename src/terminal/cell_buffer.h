// A screen's worth of cells (one character each, with its style) and its
// rendering as terminal output with 24-bit colours: the whole frame, or
// only the cells that differ from the frame before.
//
// A wide character takes two cells: its own and a continuation cell of
// width 0 after it. Control characters are never stored (see
// `next_grapheme`), so no text drawn here can reach the terminal as an
// escape sequence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/rect.h"
#include "terminal/style.h"
#include "terminal/text.h"

namespace terminal {

struct Cell {
  std::string glyph = " ";
  Style style;
  std::uint8_t width = 1;  // 0: the right half of the wide character before it
  bool operator==(const Cell&) const = default;
};

class CellBuffer {
 public:
  CellBuffer(int columns, int rows);
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  Rect area() const { return Rect{0, 0, columns_, rows_}; }

  // Writes text from (x, y) on, cut at `max_columns` (and the right edge);
  // a wide character that does not fit whole is left out. Returns the
  // column after the last character written.
  int put_text(int x, int y, std::string_view text, const Style& style, int max_columns = 1 << 30);
  // The spans of a line, each in its style laid over `base`.
  int put_line(int x, int y, const Line& line, int max_columns = 1 << 30, const Style& base = {});
  void fill_row_style(int y, int x_from, int x_to, const Style& style);
  // Lays `style` over every cell of the area (see Style::patched).
  void set_style(const Rect& area, const Style& style);
  // Every cell of the area blank in `style`.
  void fill(const Rect& area, const Style& style = {});
  // A border on all four sides with the title over the top edge.
  void draw_box(int x, int y, int width, int height, std::string_view title, const Style& border = {});
  const Cell& at(int x, int y) const { return cells_[index(x, y)]; }
  Cell& at(int x, int y) { return cells_[index(x, y)]; }
  // All blank; a new size when asked.
  void reset();
  void resize(int columns, int rows);

  // The whole buffer from the top-left corner, style changes only where
  // the style changes.
  std::string render() const;
  // Only the cells that differ from `previous`, one cursor move per run of
  // changed cells; the whole frame when the sizes differ; "" when nothing
  // changed.
  std::string render_changes(const CellBuffer& previous) const;
  // The characters of one row without styles (tests).
  std::string row_text(int y) const;

 private:
  size_t index(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(columns_) + static_cast<size_t>(x); }
  // Clears the other half of a wide character about to be overwritten.
  void break_wide(int x, int y);
  int columns_;
  int rows_;
  std::vector<Cell> cells_;
};

}  // namespace terminal
