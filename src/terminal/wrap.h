// The one word wrapper. Drawing a wrapped paragraph and counting its rows
// (for scrolling and jumping to a search match) both go through the same
// layout routine, so a count always equals the rows drawn.
//
// Rules: words move whole to the next row when they do not fit; a word
// longer than the width is cut at the width; leading spaces of a line are
// kept (alone on the first row when the first word does not fit after
// them), spaces where a row breaks are dropped; a wide character that does
// not fit at the end of a row starts the next one; an empty line is one
// empty row. A width below 1 counts as 1.
#pragma once

#include <vector>

#include "terminal/text.h"

namespace terminal {

std::vector<Line> wrap_line(const Line& line, int width);
int wrapped_row_count(const Line& line, int width);
int wrapped_row_count(const Text& text, int width);

}  // namespace terminal
