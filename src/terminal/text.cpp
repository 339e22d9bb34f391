/*
 * Measures and flattens lines by walking their spans in order, and builds a text from a plain
 * string with one single-span line per line, all in the given style.
 */
#include "terminal/text.h"

#include "base/text.h"
#include "terminal/cell_width.h"

namespace terminal {

int Line::width() const {
  int width = 0;
  for (const Span& span : spans) width += text_width(span.text);
  return width;
}

std::string Line::plain() const {
  std::string out;
  for (const Span& span : spans) out += span.text;
  return out;
}

Text Text::from_plain(std::string_view text, Style style) {
  Text out;
  for (std::string_view line : base::split_lines(text)) out.lines.emplace_back(std::string(line), style);
  return out;
}

}  // namespace terminal
