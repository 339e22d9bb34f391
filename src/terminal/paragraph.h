// A paragraph: lines drawn into a rectangle, optionally word-wrapped (see
// wrap.h), scrolled down by a number of rows and aligned.
#pragma once

#include <memory>
#include <vector>

#include "terminal/cell_buffer.h"
#include "terminal/rect.h"
#include "terminal/text.h"

namespace terminal {

class Paragraph {
 public:
  explicit Paragraph(Text text) : text_(std::make_shared<const Text>(std::move(text))) {}
  // Draws `text` without copying it; the text must outlive the paragraph
  // (a long transcript drawn every frame).
  static Paragraph borrowing(const Text& text) {
    return Paragraph(std::shared_ptr<const Text>(std::shared_ptr<const Text>(), &text));
  }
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

  // The rows the paragraph takes at this width. The rows of each line are
  // kept, so drawing the same paragraph at that width right after (the
  // usual: count for the scroll bound, then draw) does not count again.
  int line_count(int width) const;
  void render(CellBuffer& buffer, const Rect& area) const;

 private:
  explicit Paragraph(std::shared_ptr<const Text> text) : text_(std::move(text)) {}
  std::shared_ptr<const Text> text_;
  bool wrap_ = false;
  int scroll_ = 0;
  Alignment alignment_ = Alignment::Left;
  Style style_;
  mutable std::vector<int> rows_per_line_;
  mutable int counted_width_ = -1;
};

}  // namespace terminal
