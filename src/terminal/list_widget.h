// A list of one-line items with an optional selected item, scrolled so the
// selection stays in view.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "terminal/cell_buffer.h"
#include "terminal/rect.h"
#include "terminal/text.h"

namespace terminal {

class ListWidget {
 public:
  explicit ListWidget(std::vector<Line> items) : items_(std::move(items)) {}
  ListWidget& select(std::optional<size_t> index) {
    selected_ = index;
    return *this;
  }
  // Laid over the selected row, its whole width.
  ListWidget& highlight_style(Style s) {
    highlight_ = s;
    return *this;
  }
  // Drawn before the selected item; other items get as many blanks.
  ListWidget& highlight_symbol(std::string symbol) {
    symbol_ = std::move(symbol);
    return *this;
  }
  // The first item shown: the selection pulls it down when below the area.
  size_t first_shown(int height) const;
  void render(CellBuffer& buffer, const Rect& area) const;

 private:
  std::vector<Line> items_;
  std::optional<size_t> selected_;
  Style highlight_;
  std::string symbol_;
};

}  // namespace terminal
