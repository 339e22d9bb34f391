#include "terminal/wrap.h"

#include <algorithm>
#include <string_view>

#include "terminal/cell_width.h"

namespace terminal {
namespace {

struct Piece {
  size_t span;
  size_t offset;  // in the span's text
  Grapheme g;
};

// The graphemes of the line; those that draw nothing are left out.
std::vector<Piece> pieces_of(const Line& line) {
  std::vector<Piece> pieces;
  for (size_t s = 0; s < line.spans.size(); ++s) {
    std::string_view text = line.spans[s].text;
    for (size_t at = 0; at < text.size();) {
      Grapheme g = next_grapheme(text, at);
      if (g.width > 0) pieces.push_back(Piece{s, at, g});
      at += g.length;
    }
  }
  return pieces;
}

struct RowRange {
  size_t begin, end;  // into the pieces
};

// The layout routine both the drawing and the counting use.
std::vector<RowRange> layout_rows(const std::vector<Piece>& p, int width) {
  width = std::max(width, 1);
  std::vector<RowRange> rows;
  const size_t n = p.size();
  size_t i = 0, row_begin = 0;
  int column = 0;
  bool first_row = true;
  auto end_row = [&](size_t end, size_t next_begin) {
    rows.push_back(RowRange{row_begin, end});
    row_begin = next_begin;
    column = 0;
    first_row = false;
  };
  while (i < n) {
    size_t j = i;
    if (p[i].g.is_space()) {
      while (j < n && p[j].g.is_space()) ++j;
      if (!first_row && column == 0) {  // spaces opening a continuation row
        i = row_begin = j;
        continue;
      }
      size_t k = i;
      while (k < j && column + p[k].g.width <= width) column += p[k++].g.width;
      if (k < j) end_row(k, j);  // the rest of the spaces fall at the break
      i = j;
      continue;
    }
    int word = 0;
    while (j < n && !p[j].g.is_space()) word += p[j++].g.width;
    if (column + word <= width) {
      column += word;
      i = j;
      continue;
    }
    if (column > 0 && word <= width) {
      // The row's trailing spaces are dropped with the break.
      size_t end = i;
      while (end > row_begin && p[end - 1].g.is_space()) --end;
      end_row(end == row_begin ? i : end, i);  // a row of leading spaces alone stays
      continue;
    }
    for (; i < j; ++i) {
      if (column > 0 && column + p[i].g.width > width) end_row(i, i);
      column += p[i].g.width;
    }
  }
  if (row_begin < n || rows.empty()) rows.push_back(RowRange{row_begin, n});
  return rows;
}

}  // namespace

std::vector<Line> wrap_line(const Line& line, int width) {
  std::vector<Piece> pieces = pieces_of(line);
  std::vector<Line> out;
  for (const RowRange& row : layout_rows(pieces, width)) {
    Line wrapped;
    wrapped.style = line.style;
    wrapped.alignment = line.alignment;
    for (size_t i = row.begin; i < row.end; ++i) {
      const Piece& piece = pieces[i];
      const Span& source = line.spans[piece.span];
      if (wrapped.spans.empty() || i == row.begin || pieces[i - 1].span != piece.span)
        wrapped.spans.push_back(Span{"", source.style});
      wrapped.spans.back().text += source.text.substr(piece.offset, piece.g.length);
    }
    out.push_back(std::move(wrapped));
  }
  return out;
}

int wrapped_row_count(const Line& line, int width) {
  return static_cast<int>(layout_rows(pieces_of(line), width).size());
}

int wrapped_row_count(const Text& text, int width) {
  int rows = 0;
  for (const Line& line : text.lines) rows += wrapped_row_count(line, width);
  return rows;
}

}  // namespace terminal
