// Names from the code graph written into Markdown that people read
// rendered (a pull-request comment, BOOK.md): a name must show as it is
// and never become markup, a link or an element of the page.
#pragma once

#include <string>
#include <string_view>

namespace reports {

// `text` as one inline code span: fenced by one backtick more than the
// longest run of backticks inside it, and padded with a space where it
// begins or ends with one; line breaks become spaces.
std::string code_span(std::string_view text);

// `text` as plain Markdown text inside a line: every character Markdown or
// its HTML reads as markup there (\ ` * _ [ ] < > | ~ &) behind a
// backslash; line breaks become spaces.
std::string markdown_escaped(std::string_view text);

}  // namespace reports
