// Styled text: spans (a piece of text in one style), lines of spans, and
// texts of lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "terminal/style.h"

namespace terminal {

enum class Alignment { Left, Center, Right };

struct Span {
  std::string text;
  Style style;
  bool operator==(const Span&) const = default;
};

struct Line {
  std::vector<Span> spans;
  Style style;                         // under every span's own style
  std::optional<Alignment> alignment;  // unset: the paragraph's
  Line() = default;
  Line(std::string text, Style s = {}) : spans{Span{std::move(text), s}} {}  // NOLINT: a text is a line
  Line(const char* text) : Line(std::string(text)) {}                          // NOLINT
  Line(std::vector<Span> s) : spans(std::move(s)) {}                          // NOLINT
  bool operator==(const Line&) const = default;

  // Cells the line takes unwrapped.
  int width() const;
  // The characters without styles.
  std::string plain() const;
};

struct Text {
  std::vector<Line> lines;
  Text() = default;
  Text(std::vector<Line> l) : lines(std::move(l)) {}  // NOLINT
  // One line per line of the text ("\n" ends a line; a final one opens none).
  static Text from_plain(std::string_view text, Style style = {});
};

}  // namespace terminal
