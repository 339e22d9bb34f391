// Lines of a source file with their own terminators, so that the book
// commands that cut or shorten lines (rollback, strip-markers) write back
// every untouched byte as it was, "\r\n" files included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ops {

struct SourceLine {
  std::string text;        // without its terminator
  std::string terminator;  // "\n", "\r\n", or "" for a last line without one
};

std::vector<SourceLine> split_source_lines(std::string_view content);
// The file's own line terminator: that of its first line, "\n" by default.
std::string dominant_terminator(const std::vector<SourceLine>& lines);
std::string join_source_lines(const std::vector<SourceLine>& lines);

}  // namespace ops
