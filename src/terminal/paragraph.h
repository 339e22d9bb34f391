// A paragraph: lines drawn into a rectangle, optionally word-wrapped (see
// wrap.h), scrolled down by a number of rows and aligned.
#pragma once

#include "terminal/cell_buffer.h"
#include "terminal/rect.h"
#include "terminal/text.h"

namespace terminal {

class Paragraph {
 public:
  explicit Paragraph(Text text) : text_(std::move(text)) {}
  Paragraph& wrap(bool on = true) {
    wrap_ = on;
    return *this;
  }
  // Rows skipped at the top (wrapped rows when wrapping).
  Paragraph& scroll(int rows) {
    scroll_ = rows;
    return *this;
  }
  Paragraph& alignment(Alignment a) {
    alignment_ = a;
    return *this;
  }
  // Laid over the whole area, under every line's style.
  Paragraph& style(Style s) {
    style_ = s;
    return *this;
  }

  // The rows the paragraph takes at this width.
  int line_count(int width) const;
  void render(CellBuffer& buffer, const Rect& area) const;

 private:
  Text text_;
  bool wrap_ = false;
  int scroll_ = 0;
  Alignment alignment_ = Alignment::Left;
  Style style_;
};

}  // namespace terminal
