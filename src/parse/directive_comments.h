// Comments inside a C directive that the directive goes on after.
//
// The grammar ends a directive's text at a `/*`; after the comment it wants
// the line's end and nothing else. `#define PKT_FLAGS \` whose continued
// lines each carry a `/* what the flag means */` before their backslash
// (pktgen's flag list) is cut at its first comment: the lines after it are
// read as code at file level, a function `pf` is invented from them and the
// enum the list fills is lost. So is `#define X a /* note */ b`. Blanks keep
// every byte offset, row and column.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parser {

// The source with each `/* ... */` comment that lies on one line inside a
// directive and has more of the directive after it (a continuation
// backslash or more text on its line) turned into spaces. A comment that
// ends its directive's line, one over several lines and anything outside a
// directive stay. None when nothing is blanked.
std::optional<std::string> blank_comments_inside_directives(std::string_view source);

}  // namespace parser
