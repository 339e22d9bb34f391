// Short spellings of the toolkit's styled text that the dashboard's drawing
// and loads use everywhere: spans in a colour, bold spans, lines of spans.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal/style.h"
#include "terminal/text.h"

namespace squad_tui {

using StyledLine = terminal::Line;
using StyledSpan = terminal::Span;
using Colour = terminal::Color;

inline StyledSpan plain_span(std::string text) { return StyledSpan{std::move(text), {}}; }
inline StyledSpan colour_span(std::string text, Colour colour) {
  terminal::Style style;
  style.foreground = colour;
  return StyledSpan{std::move(text), style};
}
inline StyledSpan bold_span(std::string text, Colour colour) {
  auto span = colour_span(std::move(text), colour);
  span.style.bold = true;
  return span;
}
inline StyledLine line_of(std::vector<StyledSpan> spans) { return StyledLine(std::move(spans)); }
inline std::string line_text(const StyledLine& line) { return line.plain(); }

// The first `count` characters (Unicode scalar values) of the text.
std::string first_characters(std::string_view text, std::size_t count);

}  // namespace squad_tui
