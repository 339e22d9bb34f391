#include "terminal/cell_buffer.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"

namespace terminal {
namespace {

std::string sgr(const Style& style) {
  std::string out = "\x1b[0";
  if (style.bold) out += ";1";
  if (style.reversed) out += ";7";
  if (style.foreground) out += fmt::format(";38;2;{};{};{}", style.foreground->r, style.foreground->g, style.foreground->b);
  return out + "m";
}

}  // namespace

CellBuffer::CellBuffer(int columns, int rows)
    : columns_(std::max(columns, 1)), rows_(std::max(rows, 1)), cells_(static_cast<size_t>(columns_ * rows_)) {}

int CellBuffer::put_text(int x, int y, std::string_view text, const Style& style, int max_columns) {
  if (y < 0 || y >= rows_) return x;
  int limit = std::min(columns_, x + max_columns);
  for (size_t at = 0; at < text.size() && x < limit;) {
    size_t length = base::utf8_sequence_length(text, at);
    if (length == 0) length = 1;
    std::string glyph(text.substr(at, length));
    at += length;
    if (glyph == "\n" || glyph == "\r" || glyph == "\t") glyph = " ";
    if (x >= 0) cells_[static_cast<size_t>(y * columns_ + x)] = Cell{std::move(glyph), style};
    ++x;
  }
  return x;
}

void CellBuffer::fill_row_style(int y, int x_from, int x_to, const Style& style) {
  if (y < 0 || y >= rows_) return;
  for (int x = std::max(0, x_from); x < std::min(columns_, x_to); ++x) cells_[static_cast<size_t>(y * columns_ + x)].style = style;
}

void CellBuffer::draw_box(int x, int y, int width, int height, std::string_view title) {
  if (width < 2 || height < 2) return;
  Style plain;
  for (int i = 1; i < width - 1; ++i) {
    put_text(x + i, y, "─", plain);
    put_text(x + i, y + height - 1, "─", plain);
  }
  for (int j = 1; j < height - 1; ++j) {
    put_text(x, y + j, "│", plain);
    put_text(x + width - 1, y + j, "│", plain);
  }
  put_text(x, y, "┌", plain);
  put_text(x + width - 1, y, "┐", plain);
  put_text(x, y + height - 1, "└", plain);
  put_text(x + width - 1, y + height - 1, "┘", plain);
  put_text(x + 1, y, title, plain, width - 2);
}

std::string CellBuffer::render() const {
  std::string out = "\x1b[H";
  for (int y = 0; y < rows_; ++y) {
    out += fmt::format("\x1b[{};1H", y + 1);
    std::optional<Style> current;
    for (int x = 0; x < columns_; ++x) {
      const Cell& cell = at(x, y);
      if (!current || !(*current == cell.style)) {
        out += sgr(cell.style);
        current = cell.style;
      }
      out += cell.glyph;
    }
  }
  return out + "\x1b[0m";
}

std::string CellBuffer::row_text(int y) const {
  std::string out;
  for (int x = 0; x < columns_; ++x) out += at(x, y).glyph;
  return out;
}

}  // namespace terminal
