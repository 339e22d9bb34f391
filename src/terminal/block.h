// A bordered block with a title, and the widget that blanks a rectangle
// (drawn under pop-ups so the frame behind them does not show through).
#pragma once

#include "terminal/cell_buffer.h"
#include "terminal/rect.h"
#include "terminal/text.h"

namespace terminal {

class Block {
 public:
  Block& bordered(bool on = true) {
    bordered_ = on;
    return *this;
  }
  Block& title(Line t) {
    title_ = std::move(t);
    return *this;
  }
  Block& border_style(Style s) {
    border_style_ = s;
    return *this;
  }
  // Laid over the whole block, border and inside.
  Block& style(Style s) {
    style_ = s;
    return *this;
  }
  // The area inside the border.
  Rect inner(const Rect& area) const { return bordered_ ? area.inner(1) : area; }
  void render(CellBuffer& buffer, const Rect& area) const;

 private:
  bool bordered_ = true;
  Line title_;
  Style border_style_;
  Style style_;
};

struct Blank {
  Style style;
  void render(CellBuffer& buffer, const Rect& area) const { buffer.fill(area, style); }
};

}  // namespace terminal
