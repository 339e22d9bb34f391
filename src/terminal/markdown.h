// Markdown to styled lines for the terminal: libcmark-gfm parses, this
// renders headings, emphasis, strong text, inline code, code blocks, links
// with their address, quotes, nested lists, rules and pipe tables (read
// here, row by row: the parser's table extension is not available).
// The lines are unwrapped: a paragraph widget wraps them to its width.
//
// Quotes and lists nested deeper than kMaxNesting are drawn flat at that
// depth, so no reply can push its text off the screen.
#pragma once

#include <string_view>
#include <vector>

#include "terminal/style.h"
#include "terminal/text.h"

namespace terminal {

struct MarkdownStyles {
  Style heading{.foreground = colors::cyan, .bold = true};
  Style emphasis{.italic = true};
  Style strong{.bold = true};
  Style code{.foreground = colors::yellow};
  Style code_block{.foreground = colors::yellow};
  Style link{.foreground = colors::blue, .underline = true};
  Style address{.foreground = colors::dark_gray};
  Style quote_bar{.foreground = colors::dark_gray};
  Style rule{.foreground = colors::dark_gray};
  Style table_border{.foreground = colors::dark_gray};
  Style table_header{.bold = true};
};

struct MarkdownOptions {
  int rule_width = 40;
  MarkdownStyles styles;
};

inline constexpr int kMaxNesting = 48;

std::vector<Line> render_markdown(std::string_view markdown, const MarkdownOptions& options = {});

}  // namespace terminal
