// A screen's worth of cells (one character each, with its style) and its
// rendering as terminal output: 24-bit colours, bold and reversed video.
// Characters are taken as one column wide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Style {
  std::optional<Rgb> foreground;
  bool bold = false;
  bool reversed = false;
  bool operator==(const Style&) const = default;
};

struct Cell {
  std::string glyph = " ";
  Style style;
};

class CellBuffer {
 public:
  CellBuffer(int columns, int rows);
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // Writes text from (x, y) on, cut at `max_columns` (and the right edge);
  // returns the column after the last character written.
  int put_text(int x, int y, std::string_view text, const Style& style, int max_columns = 1 << 30);
  void fill_row_style(int y, int x_from, int x_to, const Style& style);
  // A border on all four sides with the title over the top edge.
  void draw_box(int x, int y, int width, int height, std::string_view title);
  const Cell& at(int x, int y) const { return cells_[static_cast<size_t>(y * columns_ + x)]; }

  // The whole buffer from the top-left corner, style changes only where
  // the style changes.
  std::string render() const;
  // The characters of one row without styles (tests).
  std::string row_text(int y) const;

 private:
  int columns_;
  int rows_;
  std::vector<Cell> cells_;
};

}  // namespace terminal
