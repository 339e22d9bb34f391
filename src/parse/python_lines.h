// Line-level facts about Python source read without a parser: which lines
// start inside a triple-quoted string, and how deep a line is indented.
// For the text scans that follow Python's layout by indentation (class
// extents, class-level attributes), where a docstring's unindented line
// must not read as code.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace parser {

// One flag per line: true when the line starts inside a string opened by
// """ or ''' on an earlier line. Quotes inside comments and one-line
// strings open nothing.
std::vector<bool> python_lines_in_strings(const std::vector<std::string_view>& lines);

// The number of leading spaces and tabs.
std::size_t python_indentation(std::string_view line);

// True for a line with no code: blank or only a comment.
bool python_line_holds_no_code(std::string_view line);

}  // namespace parser
